// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExitGate.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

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
    if (!m_fWaiting) return;
    Request();
    // The inbox is done, and only a loop of the desktop's own is still
    // running or closing (a drag; a dialog's loop just after it hid): its end
    // calls nobody, so look again shortly. An open dialog or menu wakes the
    // gate when it hides.
    if (m_fWaiting && m_activity.IsIdle() && !(m_fnWorkWaiting && m_fnWorkWaiting()) &&
        !QApplication::activeModalWidget() && !QApplication::activePopupWidget())
        QTimer::singleShot(50, this, &ExitGate::TryNow);
}

bool ExitGate::eventFilter(QObject* pWatched, QEvent* pEvent) {
    // A dialog or menu of the window's own closing: no work of the inbox
    // ended, so its call does not come; look again once it has gone.
    if (m_fWaiting && pEvent->type() == QEvent::Hide &&
        (pWatched->isWindowType() ||
         (pWatched->isWidgetType() && static_cast<QWidget*>(pWatched)->isWindow())))
        QTimer::singleShot(0, this, &ExitGate::TryNow);
    // A quit asked while work runs would end every event loop nested in it.
    if (pWatched == qApp && pEvent->type() == QEvent::Quit && !m_fExited && !MayExitNow()) {
        pEvent->ignore();
        Request();
        return true;
    }
    return QObject::eventFilter(pWatched, pEvent);
}
