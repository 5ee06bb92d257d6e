// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/ServerPaths.h"

#include "Utils.h"

namespace parvane {

std::string LastSegment(const std::string& strServerRoot, const std::string& strName) {
    return IsWebRoot(strServerRoot) ? EncodePathSegment(strName) : strName;
}

std::string BoxConfigPath(const std::string& strServerRoot, const std::string& strBoxName) {
    return JoinPath(JoinPath(strServerRoot, "boxes"),
                    LastSegment(strServerRoot, strBoxName + ".box"));
}

}  // namespace parvane
