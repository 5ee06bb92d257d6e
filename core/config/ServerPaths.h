// SPDX-License-Identifier: GPL-3.0-or-later
// Where a server root keeps its files: the box files under "boxes/", the
// documents and their information files under "documents/".
#pragma once

#include <string>

namespace parvane {

// On a web root the last segment of a server path is percent-encoded, so a
// name read from a box file or typed by a user cannot step out of its folder
// or turn into a query or fragment.
std::string LastSegment(const std::string& strServerRoot, const std::string& strName);

// The server path of a box file under a server root.
std::string BoxConfigPath(const std::string& strServerRoot, const std::string& strBoxName);

}  // namespace parvane
