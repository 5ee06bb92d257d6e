// SPDX-License-Identifier: GPL-3.0-or-later
#include "StartAhead.h"

#include <QDBusConnection>

#include "net/CurlLibrary.h"

void StartAhead() {
    // A thread cannot start while a library is being loaded: glibc makes it
    // wait for the loader. The window's first list view starts Qt's D-Bus
    // thread (the accessibility bridge asks for the session bus), so that
    // thread is started first: disconnecting a name never connected does
    // nothing else. The bridge's wait for the bus, and the rest of the
    // window, then pass while libcurl loads.
    QDBusConnection::disconnectFromBus(QStringLiteral("parvane-none"));
    parvane::curllib::LoadAhead();
}
