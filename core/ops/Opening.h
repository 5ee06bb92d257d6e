// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a document: download into the cache, hand it to its application,
// and mark it read once the user is done with it.
#pragma once

#include <string>

namespace parvane {

class Inbox;
struct ListItem;
struct OpenResult;

// The double-click on lvDocs (Inbox::DocsDblClick): pSelected is the item
// the window has selected, nullptr when none is.
OpenResult OpenSelected(Inbox& inbox, const ListItem* pSelected);

// Downloads strKey into the cache (or to strOutputPath) through a temporary
// file beside it, opens it with its application when fLaunch, and marks it
// read when fMarkRead. A failure is told the user, or kept in *pstrUntold
// when given (Inbox::OpenDocument, Inbox::SaveCopy).
OpenResult DownloadDocument(Inbox& inbox, const std::string& strKey,
                            const std::string& strOutputPath, bool fLaunch, bool fMarkRead,
                            std::string* pstrUntold);

}  // namespace parvane
