// SPDX-License-Identifier: GPL-3.0-or-later
// A notification area for tests: runs `trayer` on an X display and waits
// until it owns the system-tray selection. Hosts on the same display take
// turns (a lock file), since two tray managers would fight over it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace parvane::test {

class TrayHost {
public:
    // strDisplay empty: the display of $DISPLAY.
    explicit TrayHost(std::string strDisplay = "");
    ~TrayHost();
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    // Takes this display's turn (waits while another host holds it) without
    // starting trayer: for tests that need the display to have no tray.
    bool Reserve();
    // Starts trayer and waits until it manages the tray; false on time-out.
    bool Start(int iTimeoutMs = 5000);
    // Ends trayer and waits until the selection is free again; the turn
    // stays taken until the host goes.
    void Stop(int iTimeoutMs = 5000);
    bool Running() const { return m_pid > 0; }

    // Whether some client owns the system-tray selection of the display.
    bool TrayOwned() const;
    // The window of a docked icon: a mapped window of that WM_CLASS (instance
    // or class) that the tray has reparented, i.e. not a child of the root.
    std::optional<std::uint32_t> FindDockedIcon(const std::string& strWmClass) const;
    // Whether that window is mapped inside some other window (the tray's).
    bool IsDockedWindow(std::uint32_t window) const;
    // Polls FindDockedIcon; fWanted false waits for the icon to be gone.
    bool WaitForDockedIcon(const std::string& strWmClass, bool fWanted, int iTimeoutMs) const;

    const std::string& Display() const { return m_strDisplay; }

private:
    std::string m_strDisplay;
    pid_t m_pid = -1;
    int m_lockFd = -1;
};

}  // namespace parvane::test
