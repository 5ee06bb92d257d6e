// SPDX-License-Identifier: GPL-3.0-or-later
// The inbox's operations, as the window and the command line call them:
// each is a unit of ops/ that takes the inbox and its lists.
#include "Inbox.h"
#include "box/BoxFileStore.h"
#include "ops/Moving.h"
#include "ops/Opening.h"
#include "ops/Sending.h"

namespace parvane {

UpdateResult Inbox::UpdateDocStatus(const std::string& strBoxName, const std::string& strDocName,
                                    bool fRemove, bool fNew) {
    return BoxFileStore(*this).Update(strBoxName, changes::Status(strDocName, fRemove, fNew));
}

SendResult Inbox::CreateDocument(const std::string& strBox, const std::string& strFName) {
    return SendDocument(*this, strBox, strFName);
}

OpenResult Inbox::DocsDblClick(const ListItem* pSelected) { return OpenSelected(*this, pSelected); }

OpenResult Inbox::OpenDocument(const std::string& strKey, const std::string& strOutputPath,
                               bool fLaunch) {
    return DownloadDocument(*this, strKey, strOutputPath, fLaunch, true, nullptr);
}

OpenResult Inbox::SaveCopy(const std::string& strKey, const std::string& strOutputPath,
                           std::string* pstrUntold) {
    return DownloadDocument(*this, strKey, strOutputPath, false, false, pstrUntold);
}

UpdateResult Inbox::MoveDocument(const std::string& strDocName, const std::string& strTargetBox,
                                 std::string* pstrUntold) {
    return MoveDocumentTo(*this, strDocName, strTargetBox, pstrUntold);
}

RefreshResult Inbox::RefreshBox(const std::string& strPath) {
    return m_refresh.Run(*this, strPath);
}

}  // namespace parvane
