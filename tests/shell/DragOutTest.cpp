// SPDX-License-Identifier: GPL-3.0-or-later
// Real drags with the pointer on a display of the test's own, with openbox
// and pcmanfm: a document dragged out of the list onto a file manager's
// folder lands there as a copy, and in the details view a document dragged
// onto a box is moved there, as in the icons view.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DevServer.h"
#include "PrivateDisplay.h"
#include "TempDir.h"

// Xlib last: its macros name words the fixtures use.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using parvane::test::DevServer;
using parvane::test::EndProcess;
using parvane::test::PrivateDisplay;
using parvane::test::ReadFile;
using parvane::test::Spawn;
using parvane::test::TempDir;
using parvane::test::WriteFile;

namespace {

class DragOut : public testing::Test {
protected:
    std::string Sh(const std::string& strCommand) {
        const std::string strFull =
            "DISPLAY=" + m_display.Name() + " " + strCommand + " 2>/dev/null";
        std::string strOut;
        if (FILE* pPipe = popen(strFull.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, pPipe)) > 0) strOut.append(buffer, n);
            pclose(pPipe);
        }
        return strOut;
    }
    static bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (!cond()) {
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }
    std::string FirstWindow(const std::string& strSearch) {
        const std::string strIds = Sh("xdotool search --onlyvisible " + strSearch);
        return strIds.substr(0, strIds.find('\n'));
    }
    // Whether a drag is under way on the display: its source owns the
    // drag-and-drop selection for as long as it lasts.
    bool Dragging() {
        xcb_connection_t* pConn = xcb_connect(m_display.Name().c_str(), nullptr);
        if (xcb_connection_has_error(pConn)) {
            xcb_disconnect(pConn);
            return false;
        }
        static constexpr char kName[] = "XdndSelection";
        xcb_intern_atom_reply_t* pAtom = xcb_intern_atom_reply(
            pConn, xcb_intern_atom(pConn, 0, sizeof kName - 1, kName), nullptr);
        bool fOwned = false;
        if (pAtom) {
            xcb_get_selection_owner_reply_t* pOwner = xcb_get_selection_owner_reply(
                pConn, xcb_get_selection_owner(pConn, pAtom->atom), nullptr);
            fOwned = pOwner && pOwner->owner != XCB_NONE;
            free(pOwner);
            free(pAtom);
        }
        xcb_disconnect(pConn);
        return fOwned;
    }
    // The pointer's shape now, as its pixels: a drag's source shows by it
    // whether the window under the pointer takes the drop.
    std::vector<unsigned long> Cursor() {
        std::vector<unsigned long> pixels;
        Display* pDisplay = XOpenDisplay(m_display.Name().c_str());
        if (!pDisplay) return pixels;
        if (XFixesCursorImage* pImage = XFixesGetCursorImage(pDisplay)) {
            pixels.push_back(pImage->width);
            pixels.push_back(pImage->height);
            pixels.insert(pixels.end(), pImage->pixels,
                          pImage->pixels + std::size_t(pImage->width) * pImage->height);
            XFree(pImage);
        }
        XCloseDisplay(pDisplay);
        return pixels;
    }
    // Presses at (x, y) of window strFrom, moves the pointer in steps to
    // (x, y) of strTo and lets go there, as a hand does. The press is made
    // again only when no drag began from it (the list not drawn yet, or
    // the press lost on a busy display); a drag that began is never
    // repeated, so nothing is dropped twice. It lets go once the pointer's
    // shape says the window under it takes the drop: the target answers in
    // its own time, and a drop let go before that answer is refused.
    void Drag(const std::string& strFrom, int x0, int y0, const std::string& strTo, int x1,
              int y1) {
        Sh("xdotool mousemove --window " + strFrom + " " + std::to_string(x0) + " " +
           std::to_string(y0));
        const std::vector<unsigned long> idle = Cursor();
        bool fStarted = false;
        for (int iTry = 0; iTry < 5 && !fStarted; ++iTry) {
            if (iTry > 0) {
                std::fprintf(stderr, "no drag began from the press; pressing again (%d)\n", iTry);
            }
            Sh("xdotool mousemove --window " + strFrom + " " + std::to_string(x0) + " " +
               std::to_string(y0) + " sleep 0.2 mousedown 1 sleep 0.2 mousemove --window " +
               strFrom + " " + std::to_string(x0 + 15) + " " + std::to_string(y0 + 5));
            int iStep = 0;
            fStarted = WaitFor(
                [&] {
                    if (Dragging()) return true;
                    // Still moving, as a hand does, until the drag begins.
                    ++iStep;
                    Sh("xdotool mousemove --window " + strFrom + " " +
                       std::to_string(x0 + 15 + iStep % 5) + " " + std::to_string(y0 + 5));
                    return false;
                },
                20s);
            if (!fStarted) Sh("xdotool mouseup 1");
        }
        ASSERT_TRUE(fStarted) << "no drag began from the list";
        // The shape of a refused drop: over the bare screen, where no window
        // takes one, in the corner both windows leave free.
        int iStep = 0;
        std::vector<unsigned long> refused;
        ASSERT_TRUE(WaitFor(
            [&] {
                ++iStep;
                Sh("xdotool mousemove " + std::to_string(1010 + iStep % 5) + " 760");
                const std::vector<unsigned long> now = Cursor();
                const bool fSettled = !now.empty() && now != idle && now == refused;
                refused = now;
                return fSettled;
            },
            60s))
            << "the drag's pointer never showed over the bare screen";
        // Over the target, moving a little, until it takes the drop.
        iStep = 0;
        const bool fTaken = WaitFor(
            [&] {
                ++iStep;
                Sh("xdotool mousemove --window " + strTo + " " + std::to_string(x1 + iStep % 3) +
                   " " + std::to_string(y1 + iStep % 3));
                const std::vector<unsigned long> now = Cursor();
                return !now.empty() && now != refused && now != idle;
            },
            60s);
        Sh("xdotool mouseup 1");
        ASSERT_TRUE(fTaken) << "the window under the pointer never took the drop";
    }
    // The window's place on the screen, as "x,y".
    std::string Place(const std::string& strWindow) {
        const std::string strShell = Sh("xdotool getwindowgeometry --shell " + strWindow);
        auto value = [&](const std::string& strKey) {
            const auto iPos = strShell.find(strKey + "=");
            return iPos == std::string::npos
                       ? -1
                       : std::atoi(strShell.c_str() + iPos + strKey.size() + 1);
        };
        return std::to_string(value("X")) + "," + std::to_string(value("Y"));
    }

    TempDir m_temp;
    PrivateDisplay m_display{m_temp.Path() / "xvfb.log"};
};

TEST_F(DragOut, ToAFolderOfTheFileManagerAndOntoABoxInTheDetailsView) {
    ASSERT_FALSE(m_display.Name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(m_display.StartWindowManager(m_temp.Path() / "openbox.log"));
    DevServer server({.fSeed = true});
    const fs::path appDir = m_temp.Path() / "app";
    fs::create_directories(appDir);
    WriteFile(appDir / "ParvaneConfig.xml",
              "<?xml version=\"1.0\"?>\n<config><server_root>" + server.BaseURL() +
                  "</server_root><boxname>alice</boxname></config>\n");
    fs::copy_file(fs::path(PARVANE_BIN_DIR) / "parvane", appDir / "parvane");
    const fs::path folder = m_temp.Path() / "folder";
    fs::create_directories(folder);
    const fs::path home = m_temp.Path() / "home";
    fs::create_directories(home);

    // A session bus of the test's own (the file manager wants one): one
    // started on demand for the display would outlive the test.
    const std::string strBusAddress = "unix:path=" + (m_temp.Path() / "bus").string();
    pid_t bus =
        Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + strBusAddress},
              {}, m_temp.Path() / "bus.log");
    ASSERT_GT(bus, 0);
    struct BusGuard {
        pid_t& pid;
        ~BusGuard() { EndProcess(pid); }
    } busGuard{bus};
    ASSERT_TRUE(WaitFor([&] { return fs::exists(m_temp.Path() / "bus"); }, 30s));
    const std::string strBus = "DBUS_SESSION_BUS_ADDRESS=" + strBusAddress;
    pid_t app = Spawn({(appDir / "parvane").string()}, {"DISPLAY=" + m_display.Name(), strBus},
                      m_temp.Path() / "parvane.log");
    pid_t files = Spawn({"pcmanfm", "--no-desktop", folder.string()},
                        {"DISPLAY=" + m_display.Name(), "HOME=" + home.string(),
                         "XDG_CONFIG_HOME=" + (home / ".config").string(), strBus},
                        m_temp.Path() / "pcmanfm.log");
    ASSERT_GT(app, 0);
    ASSERT_GT(files, 0);
    struct Guard {
        pid_t& a;
        pid_t& b;
        ~Guard() {
            EndProcess(a);
            EndProcess(b);
        }
    } guard{app, files};

    std::string strApp, strFiles;
    ASSERT_TRUE(
        WaitFor([&] { return !(strApp = FirstWindow("--name '^Parvane - alice$'")).empty(); }, 60s))
        << ReadFile(m_temp.Path() / "parvane.log");
    ASSERT_TRUE(WaitFor([&] { return !(strFiles = FirstWindow("--class pcmanfm")).empty(); }, 60s))
        << ReadFile(m_temp.Path() / "pcmanfm.log");
    // Side by side, the file manager showing the folder (named in its title).
    Sh("xdotool windowmove " + strApp + " 0 0 windowmove " + strFiles + " 500 0 windowsize " +
       strFiles + " 500 500");
    ASSERT_TRUE(WaitFor(
        [&] { return Sh("xdotool getwindowname " + strFiles).rfind("folder", 0) == 0; }, 60s))
        << Sh("xdotool getwindowname " + strFiles);
    // Both where they were sent (the window manager moves them in its own
    // time), and the file manager's window taking drops.
    auto placed = [&](const std::string& strWindow, int xMin, int xMax) {
        const std::string strPlace = Place(strWindow);
        const int x = std::atoi(strPlace.c_str());
        const int y = std::atoi(strPlace.c_str() + strPlace.find(',') + 1);
        return x >= xMin && x < xMax && y >= 0 && y < 100;
    };
    ASSERT_TRUE(WaitFor([&] { return placed(strApp, 0, 100) && placed(strFiles, 500, 600); }, 60s))
        << Place(strApp) << " " << Place(strFiles);
    const std::string strAware = "xprop -id " + strFiles + " XdndAware";
    ASSERT_TRUE(WaitFor([&] { return Sh(strAware).find("XdndAware(ATOM)") == 0; }, 60s))
        << Sh(strAware);

    // The icons view: welcome.txt, the first icon of the documents (below
    // the boxes), dropped in the folder's empty area.
    ASSERT_NO_FATAL_FAILURE(Drag(strApp, 56, 152 + 30, strFiles, 250, 300));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(folder / "welcome.txt"); }, 60s))
        << "the file manager got no file";
    EXPECT_EQ(ReadFile(folder / "welcome.txt"), ReadFile(server.Root() / "documents/welcome.txt"));
    // A copy: the document stays in the box, as it was.
    EXPECT_NE(ReadFile(server.Root() / "boxes/alice.box").find("welcome.txt"), std::string::npos);

    // The details view, by the keyboard: a click on the list, its menu,
    // View, Details.
    Sh("xdotool mousemove --window " + strApp +
       " 300 280 click 1 sleep 0.2 key shift+F10 sleep 0.3 "
       "key v sleep 0.2 key d sleep 0.3");
    ASSERT_TRUE(WaitFor(
        [&] { return ReadFile(appDir / "ParvaneView.ini").find("Details") != std::string::npos; },
        30s))
        << "the view did not change";
    // The second row, minutes.2024-05.txt, onto bob's box.
    const auto rowY = 152 + 24 + 18 + 9;
    ASSERT_NO_FATAL_FAILURE(Drag(strApp, 60, rowY, strApp, 56, 34));
    ASSERT_TRUE(WaitFor(
        [&] {
            return ReadFile(server.Root() / "boxes/bob.box").find("minutes.2024-05.txt") !=
                   std::string::npos;
        },
        60s))
        << ReadFile(server.Root() / "boxes/bob.box");
    // Moved: the entry leaves alice's box once bob's has it, a write later.
    auto inAlice = [&] {
        return ReadFile(server.Root() / "boxes/alice.box").find("minutes.2024-05.txt") !=
               std::string::npos;
    };
    WaitFor([&] { return !inAlice(); }, 60s);
    EXPECT_FALSE(inAlice()) << ReadFile(server.Root() / "boxes/alice.box");
    const fs::path artifacts = fs::path(PARVANE_BIN_DIR).parent_path() / "test-artifacts";
    fs::create_directories(artifacts);
    Sh("import -window root '" + (artifacts / "drag-out.png").string() + "'");
}

}  // namespace
