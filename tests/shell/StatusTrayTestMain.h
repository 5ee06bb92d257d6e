// SPDX-License-Identifier: GPL-3.0-or-later
// The StatusNotifierItem host the tray tests of this program run against:
// started by main before QApplication, on an X display and a session bus of
// the program's own, which this process then uses.
#pragma once

#include "StatusTrayHost.h"

parvane::test::StatusTrayHost& StatusTray();
