// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a change written into a box file's text as read is sound: the
// file made as an update makes it (ChangedBoxText on the reading parse),
// beside the whole rewrite of the same change on the file read whole.
// Shared by the unit tests and the fuzz target, so it needs no test library.
#pragma once

#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace parvane::test {

// One ApplyStatus: take out the entries of that name and, unless only
// removing, append one marked new or read.
struct BoxEditStep {
    std::string strDocName;
    bool fRemove = false;
    bool fNew = false;
};

struct BoxEditOutcome {
    bool fRead = false;    // the text is a box file with a documents list, both ways
    bool fEdited = false;  // the text to write came from the edits
    std::string strWritten;
    std::string strRewritten;  // the whole rewrite
    // Each property broken, said for a person: none when sound.
    std::vector<std::string> faults;
};

// One to three steps on names the file lists (as any element's text) or a
// few it does not, each a removal or a mark drawn from rng; and a spare
// capacity for the text as read, none or some.
std::vector<BoxEditStep> DrawSteps(const std::string& strText, std::minstd_rand& rng);
std::size_t DrawRoom(std::minstd_rand& rng);

// Makes the change of steps (one update, as a removal of several names is)
// both ways and checks: the written text reads as the rewrite does (the
// same box and documents lists, names and attributes; the same tree once
// written again); where it came from the edits, the bytes before the
// documents list's content and from its end tag on are as read, and every
// node of the list that stays keeps its bytes and its order; where it did
// not, it is the rewrite. iRoom: spare capacity of the text as read.
BoxEditOutcome CheckBoxEdit(const std::string& strText, const std::vector<BoxEditStep>& steps,
                            std::size_t iRoom = 0);

}  // namespace parvane::test
