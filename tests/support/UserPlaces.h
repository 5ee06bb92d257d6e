// SPDX-License-Identifier: GPL-3.0-or-later
// The user's XDG config and cache folders pointed at a fresh temporary
// folder for as long as the object lives; the old values come back after.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "TempDir.h"

namespace parvane::test {

class ScopedUserPlaces {
public:
    ScopedUserPlaces();
    ~ScopedUserPlaces();
    ScopedUserPlaces(const ScopedUserPlaces&) = delete;
    ScopedUserPlaces& operator=(const ScopedUserPlaces&) = delete;

    std::filesystem::path ConfigHome() const { return m_dir.Path() / "config"; }
    std::filesystem::path CacheHome() const { return m_dir.Path() / "cache-home"; }
    // Where the program keeps its own configuration and cache there.
    std::filesystem::path ConfigFile() const {
        return ConfigHome() / "parvane" / "ParvaneConfig.xml";
    }
    std::filesystem::path CacheFolder() const { return CacheHome() / "parvane"; }

private:
    TempDir m_dir;
    std::optional<std::string> m_oldConfig;
    std::optional<std::string> m_oldCache;
};

}  // namespace parvane::test
