// SPDX-License-Identifier: GPL-3.0-or-later
// WebDAV write locks on single files: every lock is exclusive and ends at
// UNLOCK or when its timeout runs out (a client that went away). A PUT to a
// locked file goes through only with the lock's token in its If header.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace parvane::devserver {

class Locks {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kDefaultSeconds = 60;
    static constexpr int kMaxSeconds = 3600;

    // The token of a new lock, or "" when another lock holds the file.
    std::string Lock(const std::filesystem::path& path, std::chrono::seconds timeout);
    // Extends the lock named in an If header; its token, or "" when the
    // file holds no lock of that token.
    std::string Refresh(const std::filesystem::path& path, const std::string& strIfHeader,
                        std::chrono::seconds timeout);
    // False when the file holds no lock of that token.
    bool Unlock(const std::filesystem::path& path, const std::string& strToken);
    // Whether a write with that If header may change the file.
    bool MayWrite(const std::filesystem::path& path, const std::string& strIfHeader);

    // The time a Timeout header asks for ("Second-N", else the default;
    // never beyond the maximum).
    static std::chrono::seconds TimeoutOf(const std::string& strHeader);
    // The token of a Lock-Token header ("<token>"); "" when malformed.
    static std::string TokenOf(const std::string& strHeader);

private:
    struct Held {
        std::string strToken;
        Clock::time_point expires;
    };
    // Under m_mutex: the lock on path, expired ones dropped.
    Held* Find(const std::string& strPath);

    std::mutex m_mutex;
    std::map<std::string, Held> m_held;
};

}  // namespace parvane::devserver
