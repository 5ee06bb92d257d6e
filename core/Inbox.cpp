#include "Inbox.h"

#include "inetUtils.h"

namespace parvane {

Inbox::Inbox(DesktopServices desktop, std::string strAppPath)
    : inet(desktop.pump), m_desktop(desktop), strAppPath(std::move(strAppPath)) {}

Inbox::~Inbox() = default;

bool Inbox::IsBusy() const { return nOperationDepth > 0 || IsTransferBusy(); }

}  // namespace parvane
