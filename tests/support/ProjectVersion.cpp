// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProjectVersion.h"

#include <regex>

#include "TempDir.h"

namespace parvane::test {

std::string ProjectVersion() {
    const std::string strLists = ReadFile(std::string(PARVANE_SOURCE_DIR) + "/CMakeLists.txt");
    static const std::regex project(R"(project\(Parvane\s+VERSION\s+([0-9][0-9.]*))");
    std::smatch match;
    if (!std::regex_search(strLists, match, project)) return "";
    return match[1].str();
}

}  // namespace parvane::test
