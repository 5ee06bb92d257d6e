// SPDX-License-Identifier: GPL-3.0-or-later
// What an application launched to open a document is given so that the
// desktop lets its window come to the front (startup notification). On X11
// that is an id carrying the time of the user's last click or key press
// ("_TIME" at its end), which the window manager compares with the time of
// the window in front; the time is followed by a filter on every event of
// the program, recording only presses. For an application whose desktop
// entry says it takes part (StartupNotify=true) the launch is also
// announced on the X display ("new:"), so that the desktop shows it
// starting, and ended ("remove:") once the wait for it is over, should the
// application not have done so. On Wayland it would be a token the
// compositor hands out (xdg-activation), which Qt 6.4 gives a program no
// way to ask for: there is none there, and none that is stale is passed on.
#pragma once

#include <QObject>
#include <QPointer>
#include <string>

class QWidget;

class StartupToken : public QObject {
public:
    // pWindow: the window the announcements come from (the display's root
    // window sees them); none: the first top-level window.
    explicit StartupToken(QWidget* pWindow = nullptr, QObject* pParent = nullptr);

    // DESKTOP_STARTUP_ID for a launch now, unique to it; "" when there is
    // none to give (Wayland, or no press yet to take the time from).
    std::string ForLaunch();
    // The time of the last press, as the windowing system stamped it; 0
    // before the first.
    unsigned long LastUserTime() const { return m_ulTime; }

    // The launch of strId begins (the application's name and program) or
    // has ended; nothing for an empty id.
    void Announce(const std::string& strId, const std::string& strName,
                  const std::string& strProgram);
    void Remove(const std::string& strId);

    // One startup-notification message as the display carries it, in
    // pieces of 20 bytes, the string's nul included; for the tests.
    static constexpr int kPieceBytes = 20;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void Send(const std::string& strMessage);

    QPointer<QWidget> m_pWindow;
    unsigned long m_ulTime = 0;
    int m_iLaunches = 0;
};
