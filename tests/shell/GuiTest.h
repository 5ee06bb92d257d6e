// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for driving real windows on the test display.
#pragma once

#include <xcb/xcb.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace guitest {

// Handles events until pred holds or the time is up; returns pred's value.
inline bool WaitFor(const std::function<bool()>& pred, int iTimeoutMs = 2000) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > iTimeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(2);
    }
    return true;
}

// Makes the window the active one. Other test programs share the display and
// may take the activation in between, so this asks again until it holds;
// the bound only ends a run that is stuck, so a busy display gets long.
inline bool Activate(QWidget* pWindow, int iTimeoutMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    do {
        pWindow->activateWindow();
        if (QTest::qWaitForWindowActive(pWindow, 250)) return true;
    } while (timer.elapsed() < iTimeoutMs);
    return false;
}

// Presses an access key (Alt+key) in a window, as the user would: in the
// window's focus widget, the window made active first, since Qt takes
// access keys only in the active window.
inline void PressAccessKey(QWidget* pWindow, Qt::Key key) {
    (void)Activate(pWindow);
    QTest::keyClick(pWindow->focusWidget() ? pWindow->focusWidget() : pWindow, key,
                    Qt::AltModifier);
}

// Answers a dialog by an access key: pressed again while the dialog stays
// up, since another test program on the same display may take the focus
// between the activation and the key, and Qt then drops the key.
inline void AnswerByAccessKey(QWidget* pDialog, Qt::Key key) {
    QPointer<QWidget> pGuard(pDialog);
    for (int i = 0; i < 20 && pGuard && pGuard->isVisible(); ++i) {
        PressAccessKey(pGuard, key);
        if (pGuard && pGuard->isVisible()) QTest::qWait(50);
    }
}

inline xcb_atom_t Atom(xcb_connection_t* pConn, const char* pszName) {
    xcb_intern_atom_reply_t* pReply = xcb_intern_atom_reply(
        pConn, xcb_intern_atom(pConn, 0, static_cast<uint16_t>(strlen(pszName)), pszName), nullptr);
    const xcb_atom_t atom = pReply ? pReply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(pReply);
    return atom;
}

// Asks a window to close the way a window manager does for the close box:
// a WM_DELETE_WINDOW message from the X server.
inline void SendCloseRequest(QWidget* pWindow) {
    auto* pX11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* pConn = pX11->connection();
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = static_cast<xcb_window_t>(pWindow->winId());
    ev.type = Atom(pConn, "WM_PROTOCOLS");
    ev.data.data32[0] = Atom(pConn, "WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(pConn, 0, ev.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(pConn);
}

// Runs action on the next modal dialog (with fEvery, on each one, once per
// showing: a dialog that comes back on top when a nested one closes is not
// handled again) once it is up and active, from inside that dialog's own event loop. Any modal
// dialog still open after the time limit is rejected, so a test that goes wrong fails instead of
// hanging.
class ModalDriver {
public:
    explicit ModalDriver(std::function<void(QWidget*)> action, int iTimeoutMs = 3000,
                         bool fEvery = false)
        : m_action(std::move(action)), m_fEvery(fEvery) {
        m_elapsed.start();
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, iTimeoutMs] { Poll(iTimeoutMs); });
        m_timer.start();
    }
    bool Ran() const { return m_iRuns > 0; }
    int Runs() const { return m_iRuns; }
    bool TimedOut() const { return m_fTimedOut; }

private:
    void Poll(int iTimeoutMs) {
        QWidget* pModal = QApplication::activeModalWidget();
        std::erase_if(m_handled, [](const QPointer<QWidget>& p) { return !p || !p->isVisible(); });
        const bool fWanted =
            m_fEvery ? std::find(m_handled.begin(), m_handled.end(), pModal) == m_handled.end()
                     : m_iRuns == 0;
        if (fWanted && pModal && pModal->isVisible() && pModal->windowHandle() &&
            pModal->windowHandle()->isExposed()) {
            ++m_iRuns;
            m_handled.emplace_back(pModal);
            m_elapsed.restart();
            // Keys and access keys need the dialog active; a test whose
            // dialog never becomes active fails on what it then checks.
            (void)Activate(pModal, 1000);
            m_action(pModal);
            // The time an action takes (activating under load, a nested
            // dialog it opens) is not the next dialog's time to come up.
            m_elapsed.restart();
            return;
        }
        if (m_elapsed.elapsed() > iTimeoutMs && pModal) {
            m_fTimedOut = true;
            if (auto* pDialog = qobject_cast<QDialog*>(pModal)) pDialog->reject();
        }
    }

    std::function<void(QWidget*)> m_action;
    bool m_fEvery;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    std::vector<QPointer<QWidget>> m_handled;  // shown and handled, still up
    int m_iRuns = 0;
    bool m_fTimedOut = false;
};

}  // namespace guitest
