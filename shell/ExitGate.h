// SPDX-License-Identifier: GPL-3.0-or-later
// Exit, decided in one place. Chosen while the inbox works (a send with its
// questions, a transfer), it waits until that work has ended: the questions
// are still asked and answered by the user, and the tray's tip says the
// program will exit. A quit never reaches an event loop nested in the work
// (each modal dialog after it would close at once, answering for the user):
// a quit from elsewhere (the session's end) is held back the same way.
#pragma once

#include <QObject>
#include <functional>

#include "Activity.h"

// The tray's tip says so while an exit waits.
constexpr const char kExitWaitingTip[] =
    QT_TRANSLATE_NOOP("ExitGate", "Exiting after the current operation");

class ExitGate : public QObject {
    Q_OBJECT
public:
    // fnWorkWaiting: work accepted but not started yet (queued drops), which
    // the exit waits for too. exitNow ends the program; onWaiting runs when
    // an exit starts to wait (the window updates its tip).
    ExitGate(parvane::Activity& activity, std::function<bool()> fnWorkWaiting,
             std::function<void()> exitNow, std::function<void()> onWaiting,
             QObject* pParent = nullptr);
    ~ExitGate() override;

    // The user's Exit, or the session's end: now when nothing runs, else as
    // soon as nothing does.
    void Request();
    // An exit is waiting for the work to end.
    bool IsWaiting() const { return m_fWaiting; }
    // Whether the program may end right now.
    bool MayExitNow() const;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void TryNow();

    parvane::Activity& m_activity;
    std::function<bool()> m_fnWorkWaiting;
    std::function<void()> m_exitNow;
    std::function<void()> m_onWaiting;
    int m_iIdleCallback = 0;
    bool m_fWaiting = false;
    bool m_fExited = false;
};
