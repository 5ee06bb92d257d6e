// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/Removing.h"

#include "Inbox.h"
#include "OperationGuard.h"
#include "Translation.h"
#include "box/BoxFile.h"

namespace parvane {

UpdateResult RemoveFromMyBox(Inbox& inbox, const std::string& strDocName) {
    OperationGuard guard(inbox);
    BoxChange change;
    // Decided on the file as the store reads it, not on the list: another
    // client may have moved the document away since the last refresh.
    change.apply = [strDocName](XmlElement& documents, std::string& strWhy, XmlTextEdits& edits) {
        if (!ListsDocument(documents, strDocName)) {
            strWhy = Tr("'%1' is no longer in your box.", {strDocName});
            return ChangeVerdict::Refuse;
        }
        ApplyStatus(documents, strDocName, true, false, &edits);
        return ChangeVerdict::Write;
    };
    change.holds = [strDocName](const XmlElement& documents) {
        return !ListsDocument(documents, strDocName);
    };
    return BoxFileStore(inbox).Update(inbox.strMyBox(), change);
}

}  // namespace parvane
