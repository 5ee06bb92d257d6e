// SPDX-License-Identifier: GPL-3.0-or-later
// Processes for tests that need an X display of their own (so no other
// test's windows, tray or window manager get in): spawning with a chosen
// DISPLAY, waiting for the end, and the display itself, optionally with the
// openbox window manager on it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace parvane::test {

// Starts args[0] (looked up in PATH) with the environment minus DISPLAY plus
// extraEnv; stdout to iStdoutFd when given, else with stderr to logFile.
// The pid, or -1.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            const std::filesystem::path& logFile, int iStdoutFd = -1);
// The exit status once the process ended within the time, else nullopt.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds timeout);
// SIGTERM, then SIGKILL after 3 s; pid becomes -1.
void EndProcess(pid_t& pid);

class PrivateDisplay {
public:
    explicit PrivateDisplay(const std::filesystem::path& logFile,
                            const std::string& strScreen = "1024x768x24");
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    // ":N", or empty when Xvfb did not start.
    const std::string& Name() const { return m_strName; }

    // Runs openbox on the display and waits until it manages it.
    bool StartWindowManager(const std::filesystem::path& logFile, int iTimeoutMs = 5000);

private:
    pid_t m_pid = -1;
    pid_t m_wmPid = -1;
    std::string m_strName;
};

}  // namespace parvane::test
