// SPDX-License-Identifier: GPL-3.0-or-later
// Moving a document of the own box into another box: listed there first, then
// taken out of the own box, so that a failure never leaves it in no box.
#pragma once

#include <string>

namespace parvane {

class Inbox;
struct UpdateResult;

// Inbox::MoveDocument. Onto the own box, the document is listed again as new.
// What went wrong is told the user, or kept in *pstrUntold when given.
UpdateResult MoveDocumentTo(Inbox& inbox, const std::string& strDocName,
                            const std::string& strTargetBox, std::string* pstrUntold);

}  // namespace parvane
