// SPDX-License-Identifier: GPL-3.0-or-later
// Refreshing the lists from the own box file: a poll that costs a 304 while
// nothing changed, the lists reconciled in place when it did, and every
// failure leaving them as they were.
#pragma once

#include <string>
#include <unordered_map>

#include "lists/RefreshResult.h"

namespace parvane {

class Inbox;

class BoxRefresh {
public:
    // Inbox::RefreshBox: reads the box file at strPath and reconciles the
    // inbox's lists with it; nothing while a refresh or a login dialog is
    // under way.
    RefreshResult Run(Inbox& inbox, const std::string& strPath);

private:
    // The tag of the last box file read per path, for If-None-Match.
    std::unordered_map<std::string, std::string> m_lastTags;
};

}  // namespace parvane
