// SPDX-License-Identifier: GPL-3.0-or-later
#include "XdgSandbox.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace parvane::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDesktopId = "parvane-test-viewer.desktop";
constexpr const char* kOtherDesktopId = "parvane-test-other-viewer.desktop";

void Write(const fs::path& path, const std::string& strText) {
    fs::create_directories(path.parent_path());
    WriteFile(path, strText);
}

}  // namespace

XdgSandbox& XdgSandbox::Get() {
    static XdgSandbox sandbox;
    return sandbox;
}

XdgSandbox::XdgSandbox() {
    const fs::path dir = m_dir.Path();
    const std::string strDir = dir.string();

    // The viewer: records its launch, then waits while the sandbox holds.
    const fs::path script = dir / "viewer.sh";
    Write(script,
          "#!/bin/sh\n"
          "dir='" +
              strDir +
              "'\n"
              "echo \"$1\" >> \"$dir/apps\"\n"
              "shift\n"
              "echo \"$$ $1\" >> \"$dir/launched\"\n"
              "echo \"DESKTOP_STARTUP_ID=${DESKTOP_STARTUP_ID-} "
              "XDG_ACTIVATION_TOKEN=${XDG_ACTIVATION_TOKEN-}\" >> \"$dir/startup\"\n"
              "stat -c %a \"$1\" >> \"$dir/modes\"\n"
              // An editor told to save over a read-only file all the same.
              "if [ -e \"$dir/edit\" ]; then chmod u+w \"$1\"; cat \"$dir/edit\" > \"$1\"; fi\n"
              "if [ -e \"$dir/hold\" ]; then\n"
              "  while [ ! -e \"$dir/release\" ]; do sleep 0.02; done\n"
              "fi\n");
    fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);

    Write(dir / "data" / "applications" / kDesktopId,
          "[Desktop Entry]\n"
          "Type=Application\n"
          "Name=Test viewer\n"
          "Exec=" +
              script.string() +
              " first %f\n"
              "MimeType=text/plain;application/octet-stream;\n"
              "StartupNotify=true\n");
    // Another application for text, never the default: "Open with…" chooses it.
    Write(dir / "data" / "applications" / kOtherDesktopId,
          "[Desktop Entry]\n"
          "Type=Application\n"
          "Name=Other test viewer\n"
          "Exec=" +
              script.string() +
              " second %f\n"
              "MimeType=text/plain;\n");
    // GIO lists the applications for a type from this cache alone, as
    // update-desktop-database writes it.
    Write(dir / "data" / "applications" / "mimeinfo.cache",
          std::string("[MIME Cache]\n") + "text/plain=" + kDesktopId + ";" + kOtherDesktopId +
              ";\n" + "application/octet-stream=" + kDesktopId + ";\n");
    Write(dir / "config" / "mimeapps.list", std::string("[Default Applications]\n") +
                                                "text/plain=" + kDesktopId + "\n" +
                                                "application/octet-stream=" + kDesktopId + "\n");

    // The system's MIME database, but none of its applications or settings.
    fs::create_directories(dir / "sys");
    fs::create_directories(dir / "etc");
    fs::create_directory_symlink("/usr/share/mime", dir / "sys" / "mime");

    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_DIRS", (dir / "sys").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (dir / "etc").c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");
}

std::vector<XdgSandbox::Launch> XdgSandbox::Launches() const {
    std::vector<Launch> launches;
    std::istringstream in(ReadFile(Path() / "launched"));
    std::string strLine;
    while (std::getline(in, strLine)) {
        const auto iSpace = strLine.find(' ');
        if (iSpace == std::string::npos) continue;
        launches.push_back({static_cast<pid_t>(std::atoi(strLine.substr(0, iSpace).c_str())),
                            strLine.substr(iSpace + 1)});
    }
    return launches;
}

void XdgSandbox::Reset(bool fHold) {
    std::error_code ec;
    fs::remove(Path() / "launched", ec);
    fs::remove(Path() / "apps", ec);
    fs::remove(Path() / "release", ec);
    fs::remove(Path() / "modes", ec);
    fs::remove(Path() / "startup", ec);
    fs::remove(Path() / "edit", ec);
    if (fHold) {
        WriteFile(Path() / "hold", "");
    } else {
        fs::remove(Path() / "hold", ec);
    }
}

void XdgSandbox::EditOnOpen(const std::string& strText) { WriteFile(Path() / "edit", strText); }

std::vector<std::string> XdgSandbox::Modes() const {
    std::vector<std::string> modes;
    std::istringstream in(ReadFile(Path() / "modes"));
    for (std::string strLine; std::getline(in, strLine);) modes.push_back(strLine);
    return modes;
}

std::vector<std::string> XdgSandbox::Apps() const {
    std::vector<std::string> apps;
    std::istringstream in(ReadFile(Path() / "apps"));
    for (std::string strLine; std::getline(in, strLine);) apps.push_back(strLine);
    return apps;
}

std::vector<std::string> XdgSandbox::StartupEnvironments() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(Path() / "startup"));
    for (std::string strLine; std::getline(in, strLine);) lines.push_back(strLine);
    return lines;
}

void XdgSandbox::Release() { WriteFile(Path() / "release", ""); }

char ProcessState(pid_t pid) {
    // /proc/<pid>/stat: "pid (comm) S ...": the state follows the last ')'.
    const std::string strStat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const auto iParen = strStat.rfind(')');
    if (iParen == std::string::npos || iParen + 2 >= strStat.size()) return 0;
    return strStat[iParen + 2];
}

bool WaitUntilGone(pid_t pid, int iTimeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(iTimeoutMs);
    while (ProcessState(pid) != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace parvane::test
