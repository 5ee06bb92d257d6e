// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExitGate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include "DesktopIdle.h"

ExitGate::ExitGate(parvane::Activity& activity, std::function<bool()> fnWorkWaiting,
                   std::function<void()> exitNow, std::function<void()> onWaiting, QObject* pParent)
    : QObject(pParent),
      m_activity(activity),
      m_fnWorkWaiting(std::move(fnWorkWaiting)),
      m_exitNow(std::move(exitNow)),
      m_onWaiting(std::move(onWaiting)) {
    // Posted, never from inside the end of the work's last step.
    m_iIdleCallback = m_activity.AddIdleCallback([this] {
        if (m_fWaiting) QTimer::singleShot(0, this, &ExitGate::TryNow);
    });
    qApp->installEventFilter(this);
}

ExitGate::~ExitGate() {
    if (qApp) qApp->removeEventFilter(this);
    m_activity.RemoveIdleCallback(m_iIdleCallback);
}

bool ExitGate::MayExitNow() const {
    return IsDesktopIdle(m_activity) && !(m_fnWorkWaiting && m_fnWorkWaiting());
}

void ExitGate::Request() {
    if (m_fExited) return;
    if (MayExitNow()) {
        m_fWaiting = false;
        m_fExited = true;
        m_exitNow();
        return;
    }
    if (m_fWaiting) return;
    m_fWaiting = true;
    if (m_onWaiting) m_onWaiting();
}

void ExitGate::TryNow() {
    if (m_fWaiting) Request();
}

bool ExitGate::eventFilter(QObject* pWatched, QEvent* pEvent) {
    // A quit asked while work runs would end every event loop nested in it.
    if (pWatched == qApp && pEvent->type() == QEvent::Quit && !m_fExited && !MayExitNow()) {
        pEvent->ignore();
        Request();
        return true;
    }
    return QObject::eventFilter(pWatched, pEvent);
}
