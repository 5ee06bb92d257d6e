// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartupToken.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputEvent>

StartupToken::StartupToken(QObject* pParent) : QObject(pParent) {
    if (QCoreApplication* pApp = QCoreApplication::instance()) pApp->installEventFilter(this);
}

bool StartupToken::eventFilter(QObject*, QEvent* pEvent) {
    switch (pEvent->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::TouchBegin:
            m_ulTime = static_cast<QInputEvent*>(pEvent)->timestamp();
            break;
        default:
            break;
    }
    return false;
}

std::string StartupToken::ForLaunch() {
    // The X11 form only: an id of this program's, unique to the launch, its
    // last part the user's time.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || m_ulTime == 0) return {};
    char szHost[256] = {};
    if (::gethostname(szHost, sizeof szHost - 1) != 0) szHost[0] = 0;
    return "parvane-" + std::to_string(::getpid()) + "-" + std::to_string(++m_iLaunches) + "-" +
           szHost + "_TIME" + std::to_string(m_ulTime);
}
