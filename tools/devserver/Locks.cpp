// SPDX-License-Identifier: GPL-3.0-or-later
#include "Locks.h"

#include <cstdio>
#include <random>

namespace parvane::devserver {

namespace {

std::string NewToken() {
    static std::mutex mutex;
    static std::random_device device;
    std::lock_guard lock(mutex);
    unsigned a = device(), b = device(), c = device(), d = device();
    char sz[64];
    std::snprintf(sz, sizeof sz, "opaquelocktoken:%08x-%04x-%04x-%04x-%04x%08x", a, b >> 16,
                  (b & 0xfff) | 0x4000, ((c >> 16) & 0x3fff) | 0x8000, c & 0xffff, d);
    return sz;
}

}  // namespace

Locks::Held* Locks::Find(const std::string& strPath) {
    auto it = m_held.find(strPath);
    if (it == m_held.end()) return nullptr;
    if (Clock::now() >= it->second.expires) {
        m_held.erase(it);
        return nullptr;
    }
    return &it->second;
}

std::string Locks::Lock(const std::filesystem::path& path, std::chrono::seconds timeout) {
    std::lock_guard lock(m_mutex);
    if (Find(path.string())) return {};
    Held& held = m_held[path.string()];
    held.strToken = NewToken();
    held.expires = Clock::now() + timeout;
    return held.strToken;
}

std::string Locks::Refresh(const std::filesystem::path& path, const std::string& strIfHeader,
                           std::chrono::seconds timeout) {
    std::lock_guard lock(m_mutex);
    Held* pHeld = Find(path.string());
    if (!pHeld || strIfHeader.find("<" + pHeld->strToken + ">") == std::string::npos) return {};
    pHeld->expires = Clock::now() + timeout;
    return pHeld->strToken;
}

bool Locks::Unlock(const std::filesystem::path& path, const std::string& strToken) {
    std::lock_guard lock(m_mutex);
    Held* pHeld = Find(path.string());
    if (!pHeld || strToken.empty() || pHeld->strToken != strToken) return false;
    m_held.erase(path.string());
    return true;
}

bool Locks::MayWrite(const std::filesystem::path& path, const std::string& strIfHeader) {
    std::lock_guard lock(m_mutex);
    Held* pHeld = Find(path.string());
    return !pHeld || strIfHeader.find("<" + pHeld->strToken + ">") != std::string::npos;
}

std::chrono::seconds Locks::TimeoutOf(const std::string& strHeader) {
    const auto iPos = strHeader.find("Second-");
    if (iPos == std::string::npos) return std::chrono::seconds(kDefaultSeconds);
    long iSeconds = 0;
    bool fDigits = false;
    for (std::size_t i = iPos + 7;
         i < strHeader.size() && strHeader[i] >= '0' && strHeader[i] <= '9'; ++i) {
        fDigits = true;
        iSeconds = std::min<long>(iSeconds * 10 + (strHeader[i] - '0'), kMaxSeconds);
    }
    if (!fDigits || iSeconds == 0) return std::chrono::seconds(kDefaultSeconds);
    return std::chrono::seconds(iSeconds);
}

std::string Locks::TokenOf(const std::string& strHeader) {
    const auto iOpen = strHeader.find('<');
    const auto iClose = strHeader.find('>', iOpen == std::string::npos ? 0 : iOpen);
    if (iOpen == std::string::npos || iClose == std::string::npos || iClose == iOpen + 1) return {};
    return strHeader.substr(iOpen + 1, iClose - iOpen - 1);
}

}  // namespace parvane::devserver
