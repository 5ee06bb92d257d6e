// SPDX-License-Identifier: GPL-3.0-or-later
// The first-run set-up's "Check": reads a box file under a server root that
// is not configured yet, with the login prompt as usual, and says what it
// found.
#pragma once

#include <string>

#include "box/BoxSession.h"

namespace parvane {

// Why the two values cannot be used, or "" when they can: the root must be
// a web address and the box name a plain file name.
std::string CheckSetupValues(const std::string& strServerRoot, const std::string& strBoxName);

struct BoxProbeResult {
    bool fFound = false;     // a box file was read
    std::string strSummary;  // what was found, or why nothing was, for the user
};

// The session's own server root is left as it was; credentials typed at the
// prompt stay with it, as after any read.
BoxProbeResult ProbeBox(BoxSession& session, const std::string& strServerRoot,
                        const std::string& strBoxName);

}  // namespace parvane
