// SPDX-License-Identifier: GPL-3.0-or-later
// The version as the top CMakeLists.txt sets it in project(), read from the
// source, so that a test compares each program's answer with the one place
// the version is written.
#pragma once

#include <string>

namespace parvane::test {

// "" when CMakeLists.txt has no project(Parvane VERSION ...).
std::string ProjectVersion();

}  // namespace parvane::test
