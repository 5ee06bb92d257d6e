// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on its own X display with trayer as the notification
// area, against the development server: start-up, the tray icon and its tip,
// a document sent by another client, a tray restart and Exit from the menu.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DevServer.h"
#include "PrivateDisplay.h"
#include "TempDir.h"
#include "TrayHost.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using parvane::test::DevServer;
using parvane::test::EndProcess;
using parvane::test::PrivateDisplay;
using parvane::test::Spawn;
using parvane::test::TempDir;
using parvane::test::TrayHost;
using parvane::test::WaitForExit;
using parvane::test::WriteFile;

namespace {

class EndToEnd : public testing::Test {
protected:
    // Runs a shell command on the private display; its stdout.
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

    std::vector<std::string> Lines(const std::string& strText) {
        std::vector<std::string> lines;
        size_t iStart = 0;
        while (iStart < strText.size()) {
            size_t iEnd = strText.find('\n', iStart);
            if (iEnd == std::string::npos) iEnd = strText.size();
            if (iEnd > iStart) lines.push_back(strText.substr(iStart, iEnd - iStart));
            iStart = iEnd + 1;
        }
        return lines;
    }

    // The program's visible windows of one _NET_WM_WINDOW_TYPE.
    std::vector<std::string> VisibleWindowsOfType(const std::string& strType) {
        std::vector<std::string> found;
        for (const std::string& strId : Lines(Sh("xdotool search --onlyvisible --class Parvane")))
            if (Sh("xprop -id " + strId + " _NET_WM_WINDOW_TYPE").find(strType) !=
                std::string::npos)
                found.push_back(strId);
        return found;
    }

    // Hovers over the docked icon and measures the width of the tip that
    // Qt shows; the text itself cannot be read from outside.
    std::optional<int> TipWidth(std::uint32_t iconWindow) {
        Sh("xdotool mousemove 300 300");
        std::this_thread::sleep_for(300ms);
        Sh("xdotool mousemove --window " + std::to_string(iconWindow) + " 6 6");
        std::optional<int> width;
        WaitFor(
            [&] {
                for (const std::string& strId :
                     VisibleWindowsOfType("_NET_WM_WINDOW_TYPE_TOOLTIP")) {
                    const std::string strInfo = Sh("xwininfo -id " + strId);
                    const size_t iPos = strInfo.find("Width: ");
                    if (iPos != std::string::npos) width = std::stoi(strInfo.substr(iPos + 7));
                }
                return width.has_value();
            },
            3000ms);
        Sh("xdotool mousemove 300 300");
        return width;
    }

    std::string Fingerprint(const std::string& strCommand) { return Sh(strCommand + " | md5sum"); }

    TempDir m_temp;
    PrivateDisplay m_display{m_temp.Path() / "xvfb.log"};
};

const char* const kBox = R"(<?xml version="1.0"?>
<box><box_list><boxname>bob</boxname></box_list><documents><document new="no">minutes.txt</document></documents></box>
)";
const char* const kBoxWithPlan = R"(<?xml version="1.0"?>
<box><box_list><boxname>bob</boxname></box_list><documents><document new="no">minutes.txt</document><document new="yes">plan.doc</document></documents></box>
)";

}  // namespace

TEST_F(EndToEnd, TrayFollowsTheBoxAndExitEndsTheProgram) {
    ASSERT_FALSE(m_display.Name().empty()) << "Xvfb did not start";
    const fs::path artifacts = fs::path(PARVANE_BIN_DIR).parent_path() / "test-artifacts";
    fs::create_directories(artifacts);

    // The server: alice's box with one opened document.
    const fs::path serverRoot = m_temp.Path() / "server";
    fs::create_directories(serverRoot / "boxes");
    fs::create_directories(serverRoot / "documents");
    WriteFile(serverRoot / "boxes" / "alice.box", kBox);
    WriteFile(serverRoot / "documents" / "minutes.txt", "minutes\n");
    parvane::test::DevServerOptions options;
    options.root = serverRoot;
    DevServer server(options);

    // The program in a folder of its own, its configuration beside it.
    const fs::path appDir = m_temp.Path() / "app";
    fs::create_directories(appDir);
    fs::copy_file(fs::path(PARVANE_BIN_DIR) / "parvane", appDir / "parvane");
    WriteFile(appDir / "ParvaneConfig.xml",
              "<?xml version=\"1.0\"?>\n<config><server_root>" + server.BaseURL() +
                  "</server_root><boxname>alice</boxname></config>\n");

    TrayHost host(m_display.Name());
    ASSERT_TRUE(host.Start()) << "trayer did not take the tray";

    const fs::path appLog = m_temp.Path() / "parvane.log";
    const auto tStart = Clock::now();
    pid_t pid = Spawn({(appDir / "parvane").string()}, {"DISPLAY=" + m_display.Name()}, appLog);
    ASSERT_GT(pid, 0);
    struct Guard {
        pid_t& pid;
        ~Guard() { EndProcess(pid); }
    } guard{pid};

    // The first refresh names the box in the caption.
    std::string strWindow;
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto ids = Lines(Sh("xdotool search --name '^Parvane - alice$'"));
            if (!ids.empty()) strWindow = ids.front();
            return !strWindow.empty();
        },
        10s))
        << parvane::test::ReadFile(appLog);
    EXPECT_NE(Sh("xprop -id " + strWindow + " WM_CLASS").find("\"parvane\", \"Parvane\""),
              std::string::npos);
    // The box file was read once for it.
    const std::string strFirstLog = server.Log();
    std::size_t iBoxReads = 0;
    for (std::size_t pos = 0;
         (pos = strFirstLog.find("GET /boxes/alice.box ", pos)) != std::string::npos; ++pos)
        ++iBoxReads;
    EXPECT_EQ(iBoxReads, 1u) << strFirstLog;

    // The icon docks in the tray with the box's title as its tip from the
    // first refresh on (seen as the tip's width), and keeps it at the ticks.
    ASSERT_TRUE(host.WaitForDockedIcon("parvane", true, 5000));
    const std::uint32_t iconWindow = *host.FindDockedIcon("parvane");
    const std::optional<int> startTip = TipWidth(iconWindow);
    std::this_thread::sleep_until(tStart + 6s);
    const std::optional<int> boxTip = TipWidth(iconWindow);
    ASSERT_TRUE(startTip && boxTip) << "no tip appeared over the icon";
    EXPECT_EQ(*startTip, *boxTip) << "the tip should say \"Parvane - alice\" from the start";

    // Another client sends plan.doc into alice's box: the window icon turns
    // to the full folder within two ticks, the tray icon with it.
    ASSERT_TRUE(
        WaitFor([&] { return VisibleWindowsOfType("_NET_WM_WINDOW_TYPE_TOOLTIP").empty(); }, 2s));
    const std::string strEmptyIcon =
        Fingerprint("xprop -id " + strWindow + " -notype _NET_WM_ICON");
    const std::string strEmptyTray =
        Fingerprint("import -window " + std::to_string(iconWindow) + " rgb:-");
    WriteFile(serverRoot / "documents" / "plan.doc", "the plan\n");
    WriteFile(serverRoot / "boxes" / "alice.box.tmp", kBoxWithPlan);
    fs::rename(serverRoot / "boxes" / "alice.box.tmp", serverRoot / "boxes" / "alice.box");
    ASSERT_TRUE(WaitFor(
        [&] {
            return Fingerprint("xprop -id " + strWindow + " -notype _NET_WM_ICON") != strEmptyIcon;
        },
        11s))
        << "the window icon did not show the unread document";

    // The same refresh puts up a message at the icon; a click takes it away.
    std::vector<std::string> messages;
    EXPECT_TRUE(WaitFor(
        [&] {
            messages = VisibleWindowsOfType("_NET_WM_WINDOW_TYPE_TOOLTIP");
            return !messages.empty();
        },
        2s))
        << "no message about the new document";
    Sh("import -window root '" + (artifacts / "end-to-end-tray.png").string() + "'");
    for (const std::string& strId : messages)
        Sh("xdotool mousemove --window " + strId + " 30 20 click 1 mousemove 300 300");
    EXPECT_TRUE(
        WaitFor([&] { return VisibleWindowsOfType("_NET_WM_WINDOW_TYPE_TOOLTIP").empty(); }, 2s));

    // The tray icon follows with the same refresh.
    EXPECT_TRUE(WaitFor(
        [&] {
            return Fingerprint("import -window " + std::to_string(iconWindow) + " rgb:-") !=
                   strEmptyTray;
        },
        2s))
        << "the tray icon did not follow the window icon";

    // The tray host restarts: the icon comes back.
    host.Stop();
    ASSERT_TRUE(host.WaitForDockedIcon("parvane", false, 3000));
    ASSERT_TRUE(host.Start());
    ASSERT_TRUE(host.WaitForDockedIcon("parvane", true, 7000)) << "the icon did not come back";

    // Exit from the icon's right-click menu ends the program.
    const std::uint32_t newIcon = *host.FindDockedIcon("parvane");
    const std::vector<std::string> before =
        Lines(Sh("xdotool search --onlyvisible --class Parvane"));
    Sh("xdotool mousemove --window " + std::to_string(newIcon) + " 6 6 click 3");
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const std::string& strId :
                 Lines(Sh("xdotool search --onlyvisible --class Parvane")))
                if (std::find(before.begin(), before.end(), strId) == before.end())
                    return true;  // the pop-up menu
            return false;
        },
        3s))
        << "no menu opened on the right click";
    std::this_thread::sleep_for(200ms);
    Sh("xdotool key x");
    const std::optional<int> status = WaitForExit(pid, 5000ms);
    ASSERT_TRUE(status.has_value()) << "still running after Exit";
    pid = -1;
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(host.WaitForDockedIcon("parvane", false, 2000));
}
