// SPDX-License-Identifier: GPL-3.0-or-later
// Sample data for a fresh server root: the boxes alice, bob and carol, each
// allowed to send to the two others, and a few documents in them.
#pragma once

#include <filesystem>
#include <string>

namespace parvane::devserver {

// Creates the "boxes" and "documents" folders and the sample files that are
// missing; an existing file is never overwritten. False on a write error.
bool SeedRoot(const std::filesystem::path& root, std::string& strError);

}  // namespace parvane::devserver
