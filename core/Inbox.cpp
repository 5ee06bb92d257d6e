// SPDX-License-Identifier: GPL-3.0-or-later
#include "Inbox.h"

#include "OperationGuard.h"
#include "inetUtils.h"

namespace parvane {

Inbox::Inbox(DesktopServices desktop, std::string strAppPath)
    : m_inet(desktop.pump), m_desktop(desktop), strAppPath(std::move(strAppPath)) {}

Inbox::~Inbox() = default;

bool Inbox::IsBusy() const { return nOperationDepth > 0 || IsTransferBusy(); }

OperationGuard::OperationGuard(Inbox& inbox) : m_inbox(inbox) { ++m_inbox.nOperationDepth; }

OperationGuard::~OperationGuard() { --m_inbox.nOperationDepth; }

}  // namespace parvane
