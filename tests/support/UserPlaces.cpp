// SPDX-License-Identifier: GPL-3.0-or-later
#include "UserPlaces.h"

#include <cstdlib>

namespace parvane::test {

namespace {

std::optional<std::string> Get(const char* pszName) {
    const char* psz = std::getenv(pszName);
    return psz ? std::optional<std::string>(psz) : std::nullopt;
}

void Restore(const char* pszName, const std::optional<std::string>& value) {
    if (value)
        setenv(pszName, value->c_str(), 1);
    else
        unsetenv(pszName);
}

}  // namespace

ScopedUserPlaces::ScopedUserPlaces()
    : m_oldConfig(Get("XDG_CONFIG_HOME")), m_oldCache(Get("XDG_CACHE_HOME")) {
    // The folders themselves are not made: the program must cope with
    // user places that do not exist yet, as on a new account.
    setenv("XDG_CONFIG_HOME", ConfigHome().c_str(), 1);
    setenv("XDG_CACHE_HOME", CacheHome().c_str(), 1);
}

ScopedUserPlaces::~ScopedUserPlaces() {
    Restore("XDG_CONFIG_HOME", m_oldConfig);
    Restore("XDG_CACHE_HOME", m_oldCache);
}

}  // namespace parvane::test
