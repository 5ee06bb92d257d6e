// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the configuration file that the first-run set-up asks for.
#pragma once

#include <string>

namespace parvane {

// Writes strServerRoot and strBoxName into the configuration file: into the
// file as it stands when fReplace and it reads as XML (everything else in it
// is kept), or into a new one. The text goes to a temporary file in the same
// folder that is renamed over the target only when whole, so the file is
// either the old one or the new one. Without fReplace an existing file is
// never touched (another program may have written one meanwhile). False,
// with a sentence for the user naming the folder, when it cannot be written.
bool SaveConfig(const std::string& strConfigFile, const std::string& strServerRoot,
                const std::string& strBoxName, bool fReplace, std::string* pstrWhy);

}  // namespace parvane
