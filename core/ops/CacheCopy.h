// SPDX-License-Identifier: GPL-3.0-or-later
// The cache copy of a document, as the person may have changed it. A copy
// is stamped when it is downloaded (the nanoseconds of its modification
// time follow from its size); any program that writes it later sets a time
// of its own. A copy that lost its stamp and differs from a fresh download
// was changed on this computer: it is set aside, never overwritten. A
// stamped copy that differs is an older document under a name used again
// (a withdrawn send frees its name) and is simply replaced.
#pragma once

#include <string>

namespace parvane {

// "plan (edited).doc" for "plan.doc"; iNumber 2 and up give
// "plan (edited 2).doc". A leading dot is no extension (".profile").
std::string EditedCopyName(const std::string& strName, int iNumber = 1);

// Whether two local files hold the same bytes; false when either cannot be read.
bool SameFileContent(const std::string& strPathA, const std::string& strPathB);

// Marks a just-downloaded file as such; false when its time cannot be set.
bool StampAsDownloaded(const std::string& strPath);
// Whether the file still carries the stamp of its download.
bool IsAsDownloaded(const std::string& strPath);

struct KeptCopy {
    std::string strKeptAs;  // where the changed copy now is; "" when nothing was kept
    std::string strWhy;     // "" or why a changed copy could not be set aside
};

// Before strFresh (a complete download of the document) replaces the cache
// copy at strTarget: a copy that is there, not empty, no longer as it was
// downloaded and different from the download is moved beside it under
// EditedCopyName (writable by its owner, never executable), never replacing
// another file (an earlier kept copy with the same bytes is reused).
KeptCopy KeepChangedCopy(const std::string& strTarget, const std::string& strFresh);

}  // namespace parvane
