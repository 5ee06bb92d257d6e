// SPDX-License-Identifier: GPL-3.0-or-later
// Looking for a secret where it must never be: files, process arguments,
// and the forms it takes on the wire.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace parvane::test {

// Base64 as a Basic Authorization header carries "user:password".
std::string Base64(const std::string& str);
// A fresh password that no file holds by chance.
std::string RandomSecret();
// The command lines of every process on the machine.
std::vector<std::string> AllCommandLines();
// Files under root that hold any of the secrets (files changed since
// `since` only, and none larger than 64 MB).
std::vector<std::string> FilesHolding(const std::filesystem::path& root,
                                      const std::vector<std::string>& secrets,
                                      std::filesystem::file_time_type since);

}  // namespace parvane::test
