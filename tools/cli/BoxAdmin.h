// SPDX-License-Identifier: GPL-3.0-or-later
// Box administration: the one place that writes box files whole. Creating a
// box writes a new file, only where the server has none (read first, then a
// conditional write, under the file's lock where the server offers locks); allowing and denying
// change its box list through the box-file store (conditional write, retries, read-back), passing
// everything else in the file through; show prints it.
#pragma once

#include <string>
#include <vector>

#include "Inbox.h"

namespace parvane::cli {

class BoxAdmin {
public:
    explicit BoxAdmin(Inbox& inbox) : m_inbox(inbox) {}

    // Each returns the program's exit status.
    int Create(const std::string& strName, const std::vector<std::string>& sendTo);
    int Allow(const std::string& strName, const std::vector<std::string>& others);
    int Deny(const std::string& strName, const std::vector<std::string>& others);
    int Show(const std::string& strName);

private:
    int ChangeBoxList(const std::string& strName, const std::vector<std::string>& others,
                      bool fAllow);
    // Says which of the boxes a box list now names are not on the server
    // (documents cannot be sent to them; the window would offer them).
    void WarnOfMissingBoxes(const std::string& strName, const std::vector<std::string>& others);

    Inbox& m_inbox;
};

// The text of a new box file that may send to the boxes given.
std::string NewBoxFile(const std::vector<std::string>& sendTo);

// Puts the names into (fAllow) or takes them out of the box list of the box
// file holding documents; false when the list already is as wanted.
bool ApplyBoxList(XmlElement& documents, const std::vector<std::string>& names, bool fAllow);
// Whether the box list of that file is as wanted.
bool HoldsBoxList(const XmlElement& documents, const std::vector<std::string>& names, bool fAllow);

}  // namespace parvane::cli
