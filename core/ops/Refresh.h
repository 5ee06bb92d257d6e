// SPDX-License-Identifier: GPL-3.0-or-later
// Refreshing the lists from the own box file: a poll that costs a 304 while
// nothing changed, the lists reconciled in place when it did, and every
// failure leaving them as they were.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "box/BoxFileStore.h"
#include "lists/RefreshResult.h"

namespace parvane {

class Inbox;

class BoxRefresh {
public:
    // Inbox::RefreshBox: reads the box file at strPath and reconciles the
    // inbox's lists with it; nothing while a refresh or a login dialog is
    // under way.
    RefreshResult Run(Inbox& inbox, const std::string& strPath);

    // From now on the own box file's text as a refresh read it is kept
    // (a copy: the lists are made from a parse that takes the text apart),
    // for a change that follows at once to start from instead of reading
    // the file again (the command line's open, whose mark comes moments
    // later). The desktop keeps none: its refreshes are minutes apart.
    void KeepOwnBoxRead() { m_fKeepOwnBoxRead = true; }
    // The own box file the last refresh read, kept once; nothing when
    // none was kept or it was taken.
    std::optional<KnownBoxFile> TakeOwnBoxRead() { return std::exchange(m_ownBoxRead, {}); }

private:
    // The tag of the last box file read per path, for If-None-Match.
    std::unordered_map<std::string, std::string> m_lastTags;
    bool m_fKeepOwnBoxRead = false;
    std::optional<KnownBoxFile> m_ownBoxRead;
};

}  // namespace parvane
