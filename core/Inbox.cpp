// SPDX-License-Identifier: GPL-3.0-or-later
#include "Inbox.h"

#include "OperationGuard.h"

namespace parvane {

Inbox::Inbox(DesktopServices desktop, std::string strAppPath)
    : m_inet(desktop.pump),
      m_countedPrompts(desktop.prompts, m_activity),
      m_desktop{m_countedPrompts, desktop.face, desktop.pump, desktop.launcher, desktop.pProgress},
      strAppPath(std::move(strAppPath)) {}

Inbox::~Inbox() = default;

OperationGuard::OperationGuard(Inbox& inbox)
    : m_scope(inbox.activity(), Activity::Kind::Operation) {}

}  // namespace parvane
