// SPDX-License-Identifier: GPL-3.0-or-later
// One copy per configuration: the names a configuration claims, the claim
// on a session bus of the test's own, and the real program started twice,
// with a bus and without one, the first time in the tray (--hidden).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDBusConnection>
#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Autostart.h"
#include "DevServer.h"
#include "GuiTest.h"
#include "PrivateDisplay.h"
#include "SessionBus.h"
#include "SingleInstance.h"
#include "TempDir.h"
#include "TrayHost.h"
#include "UserPlaces.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using parvane::test::EndProcess;
using parvane::test::PrivateDisplay;
using parvane::test::SessionBus;
using parvane::test::Spawn;
using parvane::test::TempDir;
using parvane::test::TrayHost;
using parvane::test::WaitForExit;
using parvane::test::WriteFile;

namespace {

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

TEST(SingleInstance, NamesFollowTheConfigurationsPath) {
    TempDir dir;
    fs::create_directories(dir.Path() / "real");
    fs::create_directory_symlink(dir.Path() / "real", dir.Path() / "link");
    const QString strConfig = Q(dir.Path() / "real/ParvaneConfig.xml");  // need not exist
    struct Case {
        const char* pszWhat;
        QString strOther;
        bool fSame;
    } cases[] = {
        {"the same path", strConfig, true},
        {"through a link to its folder", Q(dir.Path() / "link/ParvaneConfig.xml"), true},
        {"with a dot in the path", Q(dir.Path() / "real/./ParvaneConfig.xml"), true},
        {"another file", Q(dir.Path() / "real/Other.xml"), false},
        {"another folder", Q(dir.Path() / "ParvaneConfig.xml"), false},
    };
    const QRegularExpression busName(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)+$"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        EXPECT_EQ(SingleInstance::BusName(c.strOther) == SingleInstance::BusName(strConfig),
                  c.fSame);
        EXPECT_EQ(SingleInstance::SocketPath(c.strOther, "/run/user/1") ==
                      SingleInstance::SocketPath(strConfig, "/run/user/1"),
                  c.fSame);
        EXPECT_TRUE(busName.match(SingleInstance::BusName(c.strOther)).hasMatch())
            << SingleInstance::BusName(c.strOther).toStdString();
        EXPECT_LE(SingleInstance::BusName(c.strOther).size(), 255);
    }
}

TEST(SingleInstance, ASecondClaimOnTheBusAsksTheFirstToShow) {
    SessionBus bus;
    ASSERT_TRUE(bus.Start());
    TempDir dir;
    const QString strAddress = QString::fromStdString(bus.Address());
    auto connection = [&](const char* pszName) {
        return QDBusConnection::connectToBus(strAddress, QString::fromLatin1(pszName));
    };
    const QString strConfig = Q(dir.Path() / "ParvaneConfig.xml");
    {
        SingleInstance first(strConfig, connection("first"), Q(dir.Path()));
        QSignalSpy asked(&first, &SingleInstance::ShowRequested);
        ASSERT_EQ(first.Take(), SingleInstance::Claim::First);
        EXPECT_TRUE(bus.HasOwner(SingleInstance::BusName(strConfig).toStdString()));

        SingleInstance second(strConfig, connection("second"), Q(dir.Path()));
        EXPECT_EQ(second.Take(), SingleInstance::Claim::ShownThere);
        EXPECT_EQ(asked.count(), 1);

        // Another configuration is another copy's.
        SingleInstance other(Q(dir.Path() / "Other.xml"), connection("other"), Q(dir.Path()));
        EXPECT_EQ(other.Take(), SingleInstance::Claim::First);
        EXPECT_EQ(asked.count(), 1);
    }
    for (const char* pszName : {"first", "second", "other"})
        QDBusConnection::disconnectFromBus(QString::fromLatin1(pszName));
}

namespace {

const char kBoxWithPlan[] =
    "<?xml version=\"1.0\"?>\n<box><box_list><boxname>bob</boxname></box_list><documents>"
    "<document new=\"yes\">plan.doc</document></documents></box>\n";

// The real program on a display of its own with trayer as its tray,
// against the development server.
class SecondStart : public testing::Test {
protected:
    SecondStart() {
        fs::create_directories(m_temp.Path() / "server/boxes");
        fs::create_directories(m_temp.Path() / "server/documents");
        WriteFile(m_temp.Path() / "server/boxes/alice.box", kBoxWithPlan);
        WriteFile(m_temp.Path() / "server/documents/plan.doc", "the plan\n");
        parvane::test::DevServerOptions options;
        options.root = m_temp.Path() / "server";
        m_server = std::make_unique<parvane::test::DevServer>(options);
        fs::create_directories(m_appDir);
        fs::copy_file(fs::path(PARVANE_BIN_DIR) / "parvane", m_appDir / "parvane");
        WriteFile(m_appDir / "ParvaneConfig.xml",
                  "<?xml version=\"1.0\"?>\n<config><server_root>" + m_server->BaseURL() +
                      "</server_root><boxname>alice</boxname></config>\n");
        fs::create_directories(m_temp.Path() / "run");
        ::chmod((m_temp.Path() / "run").c_str(), 0700);
    }

    std::string Sh(const std::string& strCommand) {
        std::string strOut;
        const std::string strFull =
            "DISPLAY=" + m_display.Name() + " " + strCommand + " 2>/dev/null";
        if (FILE* pPipe = popen(strFull.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, pPipe)) > 0) strOut.append(buffer, n);
            pclose(pPipe);
        }
        return strOut;
    }
    bool WindowShown() {
        return !Sh("xdotool search --onlyvisible --name '^Parvane - alice$'").empty();
    }
    // Windows of the program of the tooltip type: Qt's message at the icon.
    bool MessageShown() {
        for (std::size_t i = 0;;) {
            const std::string strIds = Sh("xdotool search --onlyvisible --class Parvane");
            std::size_t iEnd = strIds.find('\n', i);
            if (iEnd == std::string::npos) return false;
            if (Sh("xprop -id " + strIds.substr(i, iEnd - i) + " _NET_WM_WINDOW_TYPE")
                    .find("_NET_WM_WINDOW_TYPE_TOOLTIP") != std::string::npos)
                return true;
            i = iEnd + 1;
        }
    }
    static bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!cond()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }
    std::size_t BoxReads() const {
        const std::string strLog = m_server->Log();
        std::size_t n = 0;
        for (std::size_t i = strLog.find("GET /boxes/alice.box "); i != std::string::npos;
             i = strLog.find("GET /boxes/alice.box ", i + 1))
            ++n;
        return n;
    }
    pid_t Start(const std::vector<std::string>& args, const std::string& strBus,
                const std::string& strLog) {
        std::vector<std::string> argv = {(m_appDir / "parvane").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return Spawn(argv,
                     {"DISPLAY=" + m_display.Name(), "DBUS_SESSION_BUS_ADDRESS=" + strBus,
                      "XDG_RUNTIME_DIR=" + (m_temp.Path() / "run").string(),
                      "XDG_CONFIG_HOME=" + (m_temp.Path() / "config").string()},
                     m_temp.Path() / strLog);
    }

    TempDir m_temp;
    PrivateDisplay m_display{m_temp.Path() / "xvfb.log"};
    fs::path m_appDir = m_temp.Path() / "app";
    std::unique_ptr<parvane::test::DevServer> m_server;
};

}  // namespace

namespace {

// The command of the autostart entry written for strExecutable: Exec's
// quoted program and its arguments.
std::vector<std::string> AutostartCommand(const fs::path& executable) {
    parvane::test::ScopedUserPlaces places;
    QString strWhy;
    const QString strExe = Q(executable);
    if (!Autostart::Enable(Autostart::SourceEntryFor(strExe), strExe, &strWhy)) return {};
    const std::string strEntry = parvane::test::ReadFile(Autostart::EntryPath().toStdString());
    const std::size_t iExec = strEntry.find("\nExec=\"");
    if (iExec == std::string::npos) return {};
    const std::size_t iStart = iExec + 7, iEnd = strEntry.find('"', iStart);
    const std::size_t iLineEnd = strEntry.find('\n', iEnd);
    std::vector<std::string> command = {strEntry.substr(iStart, iEnd - iStart)};
    std::string strRest = strEntry.substr(iEnd + 1, iLineEnd - iEnd - 1);
    for (std::size_t i = 0; i < strRest.size();) {
        const std::size_t iSpace = strRest.find(' ', i);
        const std::string strWord =
            strRest.substr(i, iSpace == std::string::npos ? std::string::npos : iSpace - i);
        if (!strWord.empty()) command.push_back(strWord);
        if (iSpace == std::string::npos) break;
        i = iSpace + 1;
    }
    return command;
}

}  // namespace

TEST_F(SecondStart, ShowsTheFirstOnesWindowAndEndsAndTheAutostartEntryStartsInTheTray) {
    ASSERT_FALSE(m_display.Name().empty()) << "Xvfb did not start";
    TrayHost host(m_display.Name());
    ASSERT_TRUE(host.Start()) << "trayer did not take the tray";
    SessionBus bus;
    ASSERT_TRUE(bus.Start());
    struct Way {
        const char* pszWhat;
        std::string strBus;
    } ways[] = {
        {"on a session bus", bus.Address()},
        // A bus that is not there: the socket in the runtime folder instead.
        {"without a bus", "unix:path=" + (m_temp.Path() / "no-bus").string()},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.pszWhat);
        const std::size_t iReadsBefore = BoxReads();
        // Started as the autostart entry starts it, in the tray: the first
        // refresh, the icon and the message about the new document as
        // usual, no window.
        const std::vector<std::string> command = AutostartCommand(m_appDir / "parvane");
        ASSERT_EQ(command.size(), 2u);
        EXPECT_EQ(command[0], (m_appDir / "parvane").string());
        pid_t first = Start({command.begin() + 1, command.end()}, way.strBus, "first.log");
        ASSERT_GT(first, 0);
        struct Guard {
            pid_t& pid;
            ~Guard() { EndProcess(pid); }
        } guard{first};
        ASSERT_TRUE(WaitFor([&] { return BoxReads() > iReadsBefore; }, 10s))
            << parvane::test::ReadFile(m_temp.Path() / "first.log");
        EXPECT_TRUE(host.WaitForDockedIcon("parvane", true, 5000));
        EXPECT_TRUE(WaitFor([&] { return MessageShown(); }, 5s)) << "no message at the icon";
        EXPECT_FALSE(WindowShown());

        // A second start of the same configuration ends at once, fine, and
        // the first one's window shows.
        pid_t second = Start({}, way.strBus, "second.log");
        ASSERT_GT(second, 0);
        const std::optional<int> status = WaitForExit(second, 10000ms);
        ASSERT_TRUE(status.has_value()) << "the second start keeps running";
        EXPECT_EQ(*status, 0) << parvane::test::ReadFile(m_temp.Path() / "second.log");
        EXPECT_TRUE(WaitFor([&] { return WindowShown(); }, 5s));

        // Ended without its own clean-up (a socket left behind): the next
        // start is the first again.
        EndProcess(first);
        EXPECT_TRUE(host.WaitForDockedIcon("parvane", false, 5000));
        pid_t again = Start({"--hidden"}, way.strBus, "again.log");
        struct Guard2 {
            pid_t& pid;
            ~Guard2() { EndProcess(pid); }
        } guardAgain{again};
        EXPECT_TRUE(host.WaitForDockedIcon("parvane", true, 10000))
            << parvane::test::ReadFile(m_temp.Path() / "again.log");
        EXPECT_FALSE(WaitForExit(again, 200ms).has_value());
        EndProcess(again);
        EXPECT_TRUE(host.WaitForDockedIcon("parvane", false, 5000));
    }
}
