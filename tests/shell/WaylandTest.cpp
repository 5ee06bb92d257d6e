// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a Wayland compositor (weston, headless) with no X
// display at all, against the development server behind a login: the login
// dialog, cancelled and asked again from the window, the window with both
// lists filled by the first refresh, all read and worked through the
// accessibility bus (it shows the windows of any platform, and the headless
// compositor has no input), and the notice of that refresh, whose sound
// stands in for the beep Wayland does not have.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "ApacheServer.h"
#include "DevServer.h"
#include "NotificationRecorder.h"
#include "PrivateDisplay.h"
#include "SessionBus.h"
#include "TempDir.h"
#include "WaylandCompositor.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using parvane::test::DevServer;
using parvane::test::NotificationRecorder;
using parvane::test::ReadFile;
using parvane::test::SessionBus;
using parvane::test::TempDir;
using parvane::test::WaylandCompositor;
using parvane::test::WriteFile;

namespace {

bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

std::string Output(const std::string& strCommand) {
    std::string strOut;
    if (FILE* pPipe = popen(strCommand.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pPipe)) > 0) strOut.append(buffer, n);
        pclose(pPipe);
    }
    return strOut;
}

class OnWayland : public testing::Test {
protected:
    void SetUp() override {
        std::string strWhy;
        ASSERT_TRUE(compositor.Start(&strWhy)) << strWhy;
        // The accessibility bus comes with the session bus, as on a desktop;
        // its own socket goes into the compositor's runtime folder.
        bus.SetEnvironment(DesktopEnvironment());
        ASSERT_TRUE(bus.AddService("/usr/share/dbus-1/services/org.a11y.Bus.service"));
        ASSERT_TRUE(bus.Start());
        ASSERT_NE(bus.Send({"--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                            "org.a11y.Bus.GetAddress"})
                      .find("unix:"),
                  std::string::npos)
            << "no accessibility bus: " << ReadFile(bus.Folder() / "bus.log");
    }

    // The system's data and configuration folders, as on a desktop (this
    // test program's own are a sandbox's, for the opening tests), and the
    // compositor's runtime folder.
    std::vector<std::string> DesktopEnvironment() const {
        return {"XDG_RUNTIME_DIR=" + compositor.RuntimeDir().string(),
                "XDG_DATA_DIRS=/usr/local/share:/usr/share", "XDG_CONFIG_DIRS=/etc/xdg"};
    }

    // The program's windows as the accessibility bus shows them.
    std::string Tree() const {
        return Output("DBUS_SESSION_BUS_ADDRESS='" + bus.Address() + "' XDG_RUNTIME_DIR='" +
                      compositor.RuntimeDir().string() +
                      "' XDG_DATA_DIRS=/usr/local/share:/usr/share /usr/bin/python3 '" +
                      PARVANE_SOURCE_DIR + "/tests/support/accessibility/tree.py' Parvane 2>&1");
    }

    // Does what a person does in one of the program's windows: args are
    // WINDOW ROLE NAME, then "press" or "set-text" TEXT.
    bool Act(const std::vector<std::string>& args) const {
        std::string strCommand = "DBUS_SESSION_BUS_ADDRESS='" + bus.Address() +
                                 "' XDG_DATA_DIRS=/usr/local/share:/usr/share /usr/bin/python3 '" +
                                 PARVANE_SOURCE_DIR +
                                 "/tests/support/accessibility/act.py' Parvane";
        for (const std::string& strArg : args) strCommand += " '" + strArg + "'";
        return std::system((strCommand + " 2>/dev/null").c_str()) == 0;
    }

    // Starts the program from a folder of its own, its configuration beside
    // it, on the compositor and the session bus only.
    pid_t StartProgram(const std::string& strServer) {
        fs::create_directories(appDir);
        fs::copy_file(fs::path(PARVANE_BIN_DIR) / "parvane", appDir / "parvane",
                      fs::copy_options::overwrite_existing);
        WriteFile(appDir / "ParvaneConfig.xml",
                  "<?xml version=\"1.0\"?>\n<config><server_root>" + strServer +
                      "</server_root><boxname>alice</boxname></config>\n");
        std::vector<std::string> env = DesktopEnvironment();
        for (const std::string& str : compositor.Environment()) env.push_back(str);
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.Address());
        env.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        // weston's headless backend has no seat, and Qt 6.4's Wayland text
        // input then reads the missing seat when a field draws its cursor:
        // a desktop always has one. Compose is the input context without it.
        env.push_back("QT_IM_MODULE=compose");
        return parvane::test::Spawn({(appDir / "parvane").string()}, env, appLog);
    }

    TempDir temp;
    WaylandCompositor compositor;
    SessionBus bus;
    fs::path appDir = temp.Path() / "app";
    fs::path appLog = temp.Path() / "parvane.log";
};

}  // namespace

TEST_F(OnWayland, TheLoginTheWindowAndTheNoticeOfTheFirstRefresh) {
    NotificationRecorder recorder(bus, {"actions", "body", "body-markup", "sound"});
    std::string strWhy;
    ASSERT_TRUE(recorder.Start(&strWhy)) << strWhy;
    // alice's box behind a login, with one document she has not opened.
    TempDir serverFiles;
    parvane::test::RunWithInput(
        {"htpasswd", "-ciB", (serverFiles.Path() / "users").string(), "alice"}, "secret\n");
    const fs::path root = serverFiles.Path() / "root";
    fs::create_directories(root / "boxes");
    fs::create_directories(root / "documents");
    WriteFile(root / "boxes/alice.box",
              "<?xml version=\"1.0\"?>\n<box><box_list><boxname>bob</boxname></box_list>"
              "<documents><document new=\"no\">minutes.txt</document>"
              "<document new=\"yes\">plan.doc</document></documents></box>\n");
    WriteFile(root / "documents/minutes.txt", "minutes\n");
    WriteFile(root / "documents/plan.doc", "the plan\n");
    DevServer server({.root = root, .usersFile = serverFiles.Path() / "users"});

    pid_t pid = StartProgram(server.BaseURL());
    ASSERT_GT(pid, 0);
    struct Guard {
        pid_t& pid;
        ~Guard() { parvane::test::EndProcess(pid); }
    } guard{pid};

    // The login dialog, shown by the compositor where it places it, naming
    // the server. Cancelled first: the window shows, with its "Log in…".
    std::string strTree;
    const auto shows = [&](std::initializer_list<const char*> lines) {
        return WaitFor(
            [&] {
                strTree = Tree();
                for (const char* pszLine : lines)
                    if (strTree.find(pszLine) == std::string::npos) return false;
                return true;
            },
            30s);
    };
    ASSERT_TRUE(shows({"dialog: Login", "push button: OK", "label: 127.0.0.1:"}))
        << strTree << "\n"
        << ReadFile(appLog) << compositor.Log();
    ASSERT_TRUE(Act({"Login", "push button", "Cancel", "press"}));
    ASSERT_TRUE(shows({"push button: Log in\u2026"})) << strTree << ReadFile(appLog);
    EXPECT_EQ(strTree.find("dialog: Login"), std::string::npos) << strTree;

    // Asked again from the window, and answered.
    // (The caption names the box only once it has been read.)
    ASSERT_TRUE(Act({"Form1", "push button", "Log in\u2026", "press"})) << Tree();
    ASSERT_TRUE(shows({"dialog: Login"})) << strTree;
    ASSERT_TRUE(Act({"Login", "text", "User Name:", "set-text", "alice"}));
    ASSERT_TRUE(Act({"Login", "password text", "Password:", "set-text", "secret"}));
    ASSERT_TRUE(Act({"Login", "push button", "OK", "press"}));

    // The window on the compositor, its caption and both lists from the
    // refresh that logged in.
    EXPECT_TRUE(shows(
        {"Parvane - alice", "list item: plan.doc", "list item: minutes.txt", "list item: bob"}))
        << strTree << "\n"
        << ReadFile(appLog);
    EXPECT_NE(server.Log().find("GET /boxes/alice.box 200"), std::string::npos) << server.Log();

    // The refresh's notice, and with it the sound of the beep: Wayland has
    // no beep of its own.
    std::vector<std::string> calls;
    ASSERT_TRUE(WaitFor(
        [&] {
            calls = recorder.Calls();
            return !calls.empty();
        },
        10s))
        << ReadFile(appLog);
    ASSERT_EQ(calls.size(), 1u);
    const QJsonObject call = QJsonDocument::fromJson(QByteArray::fromStdString(calls[0])).object();
    EXPECT_EQ(call["body"].toString(), "Unread document: plan.doc");
    EXPECT_EQ(call["hints"].toObject()["sound-name"].toString(), "message-new-instant");

    // Nothing on the way asked for an X display, none being there.
    const std::string strLog = ReadFile(appLog);
    EXPECT_EQ(strLog.find("could not connect to display"), std::string::npos) << strLog;
    EXPECT_EQ(strLog.find("xcb"), std::string::npos) << strLog;
}
