// SPDX-License-Identifier: GPL-3.0-or-later
// Where the configuration and the cache folder lie. A configuration beside
// the program keeps both there (a portable folder); otherwise they are the
// user's own: the XDG config and cache folders, under "parvane".
#pragma once

#include <string>

namespace parvane {

constexpr const char kConfigFileName[] = "ParvaneConfig.xml";

struct ConfigLocation {
    std::string strConfigFile = {};
    std::string strCachePath = {};
    bool fBesideProgram = false;
};

// The user's base folders as the environment gives them; empty values or
// relative paths are not valid (as the XDG base directory rules say).
struct UserPlaces {
    std::string strHome;
    std::string strConfigHome;  // XDG_CONFIG_HOME
    std::string strCacheHome;   // XDG_CACHE_HOME
    static UserPlaces FromEnvironment();
};

// The user's own configuration folder: $XDG_CONFIG_HOME, or ~/.config.
std::string UserConfigHome(const UserPlaces& places = UserPlaces::FromEnvironment());

// The portable rule first: a configuration file (any entry of that name)
// beside the program; otherwise the user's places.
ConfigLocation LocateConfig(const std::string& strAppPath,
                            const UserPlaces& places = UserPlaces::FromEnvironment());

// A configuration named by the user (the command line's --config): its cache
// lies beside it.
ConfigLocation ConfigBesideFile(const std::string& strConfigFile);

}  // namespace parvane
