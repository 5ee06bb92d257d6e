// SPDX-License-Identifier: GPL-3.0-or-later
// What an application launched to open a document is given so that the
// desktop lets its window come to the front (startup notification). On X11
// that is an id carrying the time of the user's last click or key press
// ("_TIME" at its end), which the window manager compares with the time of
// the window in front; the time is followed by a filter on every event of
// the program, recording only presses. On Wayland it would be a token the
// compositor hands out (xdg-activation), which Qt 6.4 gives a program no
// way to ask for: there is none there, and none that is stale is passed on.
#pragma once

#include <QObject>
#include <string>

class StartupToken : public QObject {
public:
    explicit StartupToken(QObject* pParent = nullptr);

    // DESKTOP_STARTUP_ID for a launch now, unique to it; "" when there is
    // none to give (Wayland, or no press yet to take the time from).
    std::string ForLaunch();
    // The time of the last press, as the windowing system stamped it; 0
    // before the first.
    unsigned long LastUserTime() const { return m_ulTime; }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    unsigned long m_ulTime = 0;
    int m_iLaunches = 0;
};
