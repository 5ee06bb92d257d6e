// SPDX-License-Identifier: GPL-3.0-or-later
// A D-Bus session bus of the test's own: dbus-daemon on a socket in a fresh
// folder, with only the services a test names activatable (none of the
// machine's: no accessibility bus, no notification daemon comes by itself).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"

namespace parvane::test {

class SessionBus {
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Entries ("NAME=value") for the daemon's environment, and so for every
    // service it starts; before Start.
    void SetEnvironment(std::vector<std::string> extraEnv) { m_extraEnv = std::move(extraEnv); }
    // Makes the service of strServiceFile (a .service file of the machine's)
    // activatable on this bus; before Start.
    bool AddService(const std::filesystem::path& strServiceFile);
    // Starts the daemon and waits until it answers; false on failure.
    bool Start();
    void Stop();

    // For DBUS_SESSION_BUS_ADDRESS.
    const std::string& Address() const { return m_strAddress; }
    const std::filesystem::path& Folder() const { return m_dir.Path(); }
    // Whether strName has an owner on the bus (asked with dbus-send).
    bool HasOwner(const std::string& strName) const;
    // Runs dbus-send on this bus with args; its standard output.
    std::string Send(const std::vector<std::string>& args) const;

private:
    TempDir m_dir;
    std::vector<std::string> m_extraEnv;
    std::string m_strAddress;
    pid_t m_pid = -1;
};

}  // namespace parvane::test
