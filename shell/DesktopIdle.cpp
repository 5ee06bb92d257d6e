// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopIdle.h"

#include <QApplication>
#include <QThread>

bool IsDesktopIdle(const parvane::Activity& activity) {
    return activity.IsIdle() && !QApplication::activeModalWidget() &&
           !QApplication::activePopupWidget() && QThread::currentThread()->loopLevel() <= 1;
}
