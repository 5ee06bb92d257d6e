// SPDX-License-Identifier: GPL-3.0-or-later
// Changes to several entries of the own box file at once, in one box-file
// update: marking documents read or new, and taking them out.
#pragma once

#include <string>
#include <vector>

#include "box/BoxFileStore.h"

namespace parvane {

class Inbox;

struct ManyResult {
    UpdateResult update;
    // The names the file as last read no longer listed: left alone.
    std::vector<std::string> notListed;
};

// Sets the mark of every listed entry of those names to new (fNew) or read,
// in place: the entries keep their order. Nothing to write when every one
// already has that mark; refused when none of the names is listed.
ManyResult MarkInMyBox(Inbox& inbox, const std::vector<std::string>& names, bool fNew);

// Takes the entries of those names out of the own box file; refused when
// none of them is listed.
ManyResult RemoveManyFromMyBox(Inbox& inbox, const std::vector<std::string>& names);

}  // namespace parvane
