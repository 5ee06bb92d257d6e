// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopPlatform.h"

#include <QGuiApplication>

namespace parvane {

bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

bool CanPlaceOwnWindows() { return !OnWayland(); }

}  // namespace parvane
