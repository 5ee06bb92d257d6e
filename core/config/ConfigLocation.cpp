// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/ConfigLocation.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace parvane {

namespace fs = std::filesystem;

namespace {

std::string Env(const char* pszName) {
    // The program never changes its environment, so reading it races nothing.
    const char* psz = std::getenv(pszName);  // NOLINT(concurrency-mt-unsafe)
    return psz ? std::string(psz) : std::string();
}

bool IsAbsolute(const std::string& str) { return !str.empty() && str[0] == '/'; }

std::string HomeFolder(const UserPlaces& places) {
    if (IsAbsolute(places.strHome)) return places.strHome;
    // No usable HOME: the password database's entry for this user.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* pResult = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &pResult) == 0 && pResult &&
        IsAbsolute(pResult->pw_dir ? pResult->pw_dir : ""))
        return pResult->pw_dir;
    return "/";
}

std::string BaseFolder(const std::string& strXdg, const UserPlaces& places,
                       const char* pszDefault) {
    if (IsAbsolute(strXdg)) return strXdg;
    return (fs::path(HomeFolder(places)) / pszDefault).string();
}

}  // namespace

std::string UserConfigHome(const UserPlaces& places) {
    return BaseFolder(places.strConfigHome, places, ".config");
}

UserPlaces UserPlaces::FromEnvironment() {
    return UserPlaces{Env("HOME"), Env("XDG_CONFIG_HOME"), Env("XDG_CACHE_HOME")};
}

ConfigLocation LocateConfig(const std::string& strAppPath, const UserPlaces& places) {
    ConfigLocation location;
    const std::string strBeside = strAppPath + "/" + kConfigFileName;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(strBeside, ec))) {
        location.strConfigFile = strBeside;
        location.strCachePath = strAppPath + "/cache";
        location.fBesideProgram = true;
        return location;
    }
    location.strConfigFile =
        (fs::path(UserConfigHome(places)) / "parvane" / kConfigFileName).string();
    location.strCachePath =
        (fs::path(BaseFolder(places.strCacheHome, places, ".cache")) / "parvane").string();
    return location;
}

ConfigLocation ConfigBesideFile(const std::string& strConfigFile) {
    ConfigLocation location;
    location.strConfigFile = strConfigFile;
    location.strCachePath = (fs::path(strConfigFile).parent_path() / "cache").string();
    location.fBesideProgram = true;
    return location;
}

}  // namespace parvane
