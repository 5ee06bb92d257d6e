// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the tray tests on a StatusNotifierItem host: a display of its own
// (Xvfb with openbox), a session bus of its own, and xfce4-panel's Status
// Tray on both, all started before QApplication, so that Qt's tray takes the
// D-Bus way (it chooses once per process) and talks to that host alone.
#include "StatusTrayTestMain.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "PrivateDisplay.h"
#include "TempDir.h"

namespace {
parvane::test::StatusTrayHost* g_pHost = nullptr;
}

parvane::test::StatusTrayHost& StatusTray() { return *g_pHost; }

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

    parvane::test::TempDir logs;
    parvane::test::PrivateDisplay display(logs.Path() / "xvfb.log", "1024x768x24");
    if (display.Name().empty() || !display.StartWindowManager(logs.Path() / "openbox.log")) {
        std::fprintf(stderr, "status tray tests: no display with a window manager\n%s\n",
                     parvane::test::ReadFile(logs.Path() / "xvfb.log").c_str());
        return 1;
    }
    auto pHost = std::make_unique<parvane::test::StatusTrayHost>(display.Name());
    std::string strWhy;
    if (!pHost->Start(&strWhy)) {
        std::fprintf(stderr, "status tray tests: %s\n", strWhy.c_str());
        return 1;
    }
    g_pHost = pHost.get();
    ::setenv("DISPLAY", display.Name().c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", pHost->Bus().Address().c_str(), 1);
    int iResult = 0;
    {
        QApplication app(argc, argv);
        iResult = RUN_ALL_TESTS();
    }
    pHost.reset();
    return iResult;
}
