// SPDX-License-Identifier: GPL-3.0-or-later
// A StatusNotifierItem host for tests: xfce4-panel with its Status Tray
// alone, on a given X display and a session bus of its own. The tray owns
// org.kde.StatusNotifierWatcher there and shows the items as a desktop
// does. dbus-monitor counts the items' registrations with the watcher and
// the panel's calls to their menus.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "SessionBus.h"

namespace parvane::test {

class StatusTrayHost {
public:
    explicit StatusTrayHost(std::string strDisplay);
    ~StatusTrayHost();
    StatusTrayHost(const StatusTrayHost&) = delete;
    StatusTrayHost& operator=(const StatusTrayHost&) = delete;

    // Starts the bus, the monitor and the panel, and waits until the tray
    // has registered as a host with its watcher. False, with *pstrWhy.
    bool Start(std::string* pstrWhy);
    void Stop();
    // The panel alone, as when the desktop's panel restarts; the bus stays.
    void StopPanel();
    bool StartPanel(std::string* pstrWhy);

    const SessionBus& Bus() const { return m_bus; }
    // RegisterStatusNotifierItem calls sent to the watcher since Start.
    int Registrations() const;
    // Calls of the panel to an item's menu (com.canonical.dbusmenu) since
    // Start: "GetLayout", "AboutToShow", "Event"...
    int MenuCalls(const std::string& strMethod) const;
    std::string MonitorLog() const;
    // The items the watcher holds (its RegisteredStatusNotifierItems).
    std::vector<std::string> RegisteredItems() const;
    // What the panel and the monitor wrote, for a failing test's message.
    std::string Log() const;

private:
    std::string m_strDisplay;
    SessionBus m_bus;
    pid_t m_panelPid = -1;
    pid_t m_monitorPid = -1;
};

}  // namespace parvane::test
