// SPDX-License-Identifier: GPL-3.0-or-later
#include "SecretScan.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "TempDir.h"

namespace parvane::test {

namespace fs = std::filesystem;

std::string Base64(const std::string& str) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string strOut;
    std::size_t i = 0;
    // Three bytes form 24 bits, cut into four 6-bit digits from the top: "Man" is 0x4D616E, digits
    // 19, 22, 5 and 46, so "TWFu". The unsigned char casts keep bytes from 0x80 up from being
    // sign-extended over their neighbours.
    for (; i + 2 < str.size(); i += 3) {
        const unsigned n = (unsigned char)str[i] << 16 | (unsigned char)str[i + 1] << 8 |
                           (unsigned char)str[i + 2];
        for (int s = 18; s >= 0; s -= 6) strOut += kDigits[(n >> s) & 63];
    }
    // One or two bytes are left; missing ones count as zero bits and '=' fills up to four
    // characters: "M" gives "TQ==", "Ma" gives "TWE=".
    if (i < str.size()) {
        unsigned n = (unsigned char)str[i] << 16;
        if (i + 1 < str.size()) n |= (unsigned char)str[i + 1] << 8;
        strOut += kDigits[(n >> 18) & 63];
        strOut += kDigits[(n >> 12) & 63];
        strOut += i + 1 < str.size() ? kDigits[(n >> 6) & 63] : '=';
        strOut += '=';
    }
    return strOut;
}

std::string RandomSecret() {
    std::random_device rd;
    char sz[32];
    // Two 32-bit values as 8 hex digits each make 18 characters with the prefix, well within sz.
    std::snprintf(sz, sizeof sz, "pw%08x%08x", rd(), rd());
    return sz;
}

std::vector<std::string> AllCommandLines() {
    std::vector<std::string> lines;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string strName = entry.path().filename().string();
        // Only the all-digit names in /proc are processes.
        if (strName.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code ec;
        const int fd = ::open((entry.path() / "cmdline").c_str(), O_RDONLY);
        // A process may end between the listing and this open, which is no error.
        if (fd < 0) continue;
        std::string strLine;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            strLine.append(buf, static_cast<std::size_t>(n));
        ::close(fd);
        // The arguments stay separated by NUL bytes, as the kernel gives them, so search the whole
        // string by its length.
        lines.push_back(strName + ": " + strLine);
    }
    return lines;
}

std::vector<std::string> FilesHolding(const fs::path& root, const std::vector<std::string>& secrets,
                                      fs::file_time_type since) {
    std::vector<std::string> hits;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(
             root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        // A file that vanishes meanwhile is skipped too: on failure file_size returns the largest
        // value, which is over the limit of 64 << 20 = 67108864 bytes.
        if (!it->is_regular_file(ec) || it->last_write_time(ec) < since ||
            it->file_size(ec) > (64u << 20))
            continue;
        const std::string strBody = ReadFile(it->path());
        for (const std::string& strSecret : secrets) {
            // A file holding two of the secrets is listed twice.
            if (strBody.find(strSecret) != std::string::npos) hits.push_back(it->path().string());
        }
    }
    return hits;
}

}  // namespace parvane::test
