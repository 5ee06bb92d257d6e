// SPDX-License-Identifier: GPL-3.0-or-later
#include "TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace parvane::test {

TempDir::TempDir() {
    std::string strTemplate =
        (std::filesystem::temp_directory_path() / "parvane-test-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so strTemplate holds the real name
    // afterwards.
    if (!mkdtemp(strTemplate.data())) throw std::runtime_error("mkdtemp failed");
    m_path = strTemplate;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave folders without rights behind; give them back first.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Done before the iterator moves on, since that step opens the folder and needs the
        // rights.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ec);
}

// A file that can't be opened gives "", the same as an empty one.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& strBytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(strBytes.data(), static_cast<std::streamsize>(strBytes.size()));
}

}  // namespace parvane::test
