// SPDX-License-Identifier: GPL-3.0-or-later
// The cache copy of a document, as the person may have changed it. A
// document on the server never changes under its name (a name is written
// once), so a cache copy whose bytes differ from a fresh download was
// changed on this computer: it is set aside, never overwritten.
#pragma once

#include <string>

namespace parvane {

// "plan (edited).doc" for "plan.doc"; iNumber 2 and up give
// "plan (edited 2).doc". A leading dot is no extension (".profile").
std::string EditedCopyName(const std::string& strName, int iNumber = 1);

// Whether two local files hold the same bytes; false when either cannot be read.
bool SameFileContent(const std::string& strPathA, const std::string& strPathB);

struct KeptCopy {
    std::string strKeptAs;  // where the changed copy now is; "" when nothing was kept
    std::string strWhy;     // "" or why a changed copy could not be set aside
};

// Before strFresh (a complete download of the document) replaces the cache
// copy at strTarget: a copy that is there, not empty and different from the
// download is moved beside it under EditedCopyName, never replacing another
// file (an earlier kept copy with the same bytes is reused).
KeptCopy KeepChangedCopy(const std::string& strTarget, const std::string& strFresh);

}  // namespace parvane
