// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "DevServer.h"
#include "FakeDesktop.h"
#include "GioLauncher.h"
#include "Inbox.h"
#include "XdgSandbox.h"
#include "Xml.h"
#include "frmWaitForProcess.h"

namespace {

using parvane::test::ProcessState;
using parvane::test::WaitUntilGone;
using parvane::test::WriteFile;
using parvane::test::XdgSandbox;

// Before anything in this process asks GIO: it reads the XDG folders once.
const XdgSandbox& g_sandbox = XdgSandbox::Get();

class GioLauncherTest : public ::testing::Test {
protected:
    void SetUp() override { XdgSandbox::Get().Reset(false); }
    void TearDown() override { XdgSandbox::Get().Release(); }

    std::string MakeFile(const std::string& strName, const std::string& strBytes) {
        const auto path = m_files.Path() / strName;
        WriteFile(path, strBytes);
        return path.string();
    }

    // Calls fn on the wait dialog once it is up (and the viewer has started).
    void WhenDialogUp(std::function<void(frmWaitForProcess&)> fn) {
        m_watch.setInterval(10);
        QObject::connect(&m_watch, &QTimer::timeout, [this, fn] {
            auto* pDlg = qobject_cast<frmWaitForProcess*>(QApplication::activeModalWidget());
            if (pDlg == nullptr || !pDlg->isVisible() || XdgSandbox::Get().Launches().empty())
                return;
            m_watch.stop();
            fn(*pDlg);
        });
        m_watch.start();
    }

    QTimer m_watch;
    parvane::test::TempDir m_files;
};

TEST_F(GioLauncherTest, OpensWithTheDefaultApplicationAndWaitsUntilItEnds) {
    XdgSandbox::Get().Reset(true);
    const std::string strFile = MakeFile("notes.txt", "some text\n");
    bool fWaitedWhileRunning = false;
    WhenDialogUp([&](frmWaitForProcess&) {
        const pid_t pid = XdgSandbox::Get().Launches().front().pid;
        fWaitedWhileRunning = ProcessState(pid) != 0 && ProcessState(pid) != 'Z';
        XdgSandbox::Get().Release();  // the viewer ends by itself; no Done
    });
    GioLauncher launcher(nullptr);
    const parvane::LaunchResult result = launcher.ShellOpenAndWait(strFile);

    EXPECT_TRUE(result.fLaunched) << result.strError;
    const auto launches = XdgSandbox::Get().Launches();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].strFile, strFile);
    EXPECT_TRUE(fWaitedWhileRunning);
    // Ended and reaped by the time the call returns: no zombie.
    EXPECT_EQ(ProcessState(launches[0].pid), 0);
}

TEST_F(GioLauncherTest, DoneReturnsAtOnceAndTheProcessIsReapedLater) {
    XdgSandbox::Get().Reset(true);
    const std::string strFile = MakeFile("data.bin", std::string("\x00\x01\x02\xff", 4));
    WhenDialogUp([](frmWaitForProcess& dlg) { dlg.btnDone->click(); });
    GioLauncher launcher(nullptr);
    const parvane::LaunchResult result = launcher.ShellOpenAndWait(strFile);

    EXPECT_TRUE(result.fLaunched) << result.strError;
    const auto launches = XdgSandbox::Get().Launches();
    ASSERT_EQ(launches.size(), 1u);
    const pid_t pid = launches[0].pid;
    const char chState = ProcessState(pid);
    EXPECT_TRUE(chState != 0 && chState != 'Z') << "state " << chState;

    XdgSandbox::Get().Release();
    EXPECT_TRUE(WaitUntilGone(pid, 3000)) << "state " << ProcessState(pid);
}

// The launched application is told the time of the user's last press (the
// double-click or Enter that opened the document), so that the window
// manager lets its window come to the front; a token this program itself
// was given never goes on to it.
TEST_F(GioLauncherTest, TheLaunchCarriesTheTimeOfTheUsersLastPress) {
    QWidget window;
    window.resize(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    qputenv("XDG_ACTIVATION_TOKEN", "stale-token");
    qputenv("DESKTOP_STARTUP_ID", "stale-id");
    struct Unset {
        ~Unset() {
            qunsetenv("XDG_ACTIVATION_TOKEN");
            qunsetenv("DESKTOP_STARTUP_ID");
        }
    } unset;
    GioLauncher launcher(&window);
    const std::string strFile = MakeFile("notes.txt", "some text\n");

    // No press since the program started: no time to give.
    ASSERT_TRUE(launcher.ShellOpenAndWait(strFile).fLaunched);
    // Then the user's click, as the windowing system stamped it.
    struct PressTime : QObject {
        unsigned long ulTime = 0;
        bool eventFilter(QObject*, QEvent* pEvent) override {
            if (pEvent->type() == QEvent::MouseButtonPress)
                ulTime = static_cast<QInputEvent*>(pEvent)->timestamp();
            return false;
        }
    } press;
    qApp->installEventFilter(&press);
    QTest::mouseClick(&window, Qt::LeftButton);
    qApp->removeEventFilter(&press);
    ASSERT_NE(press.ulTime, 0u);
    ASSERT_TRUE(launcher.ShellOpenAndWait(strFile).fLaunched);
    ASSERT_TRUE(launcher.ShellOpenAndWait(strFile).fLaunched);

    const std::vector<std::string> launches = XdgSandbox::Get().StartupEnvironments();
    ASSERT_EQ(launches.size(), 3u);
    EXPECT_EQ(launches[0], "DESKTOP_STARTUP_ID= XDG_ACTIVATION_TOKEN=");
    const std::string strTime = "_TIME" + std::to_string(press.ulTime) + " XDG_ACTIVATION_TOKEN=";
    const std::string strStart = "DESKTOP_STARTUP_ID=parvane-" + std::to_string(::getpid()) + "-";
    for (const std::string& strLaunch : {launches[1], launches[2]}) {
        EXPECT_EQ(strLaunch.rfind(strStart, 0), 0u) << strLaunch;
        EXPECT_TRUE(strLaunch.ends_with(strTime)) << strLaunch << " / " << strTime;
    }
    // Each launch its own id.
    EXPECT_NE(launches[1], launches[2]);
}

TEST_F(GioLauncherTest, ATypeWithoutApplicationIsNotLaunched) {
    const std::string strFile = MakeFile("picture.png", std::string("\x89PNG\r\n\x1a\n", 8));
    bool fDialogShown = false;
    WhenDialogUp([&](frmWaitForProcess& dlg) {
        fDialogShown = true;
        dlg.btnDone->click();
    });
    GioLauncher launcher(nullptr);
    const parvane::LaunchResult result = launcher.ShellOpenAndWait(strFile);

    EXPECT_FALSE(result.fLaunched);
    EXPECT_EQ(result.strError, "No application is set up to open picture.png.");
    EXPECT_TRUE(XdgSandbox::Get().Launches().empty());
    EXPECT_FALSE(fDialogShown);
}

// The whole open, from the double-click to the mark, with the real viewer.
class OpenWithViewerTest : public GioLauncherTest {
protected:
    void SetUp() override {
        GioLauncherTest::SetUp();
        parvane::test::WriteFile(m_app.Path() / "ParvaneConfig.xml",
                                 "<config><server_root>" + m_server.BaseURL() +
                                     "</server_root><boxname>alice</boxname></config>");
        m_inbox.LoadConfig();
        m_inbox.lvDocs().Add("welcome.txt", "welcome.txt", 2);
    }

    std::string WelcomeState() const {
        parvane::XmlDocument doc;
        doc.LoadXML(parvane::test::ReadFile(m_server.Root() / "boxes" / "alice.box"));
        for (const parvane::XmlElement& entry :
             doc.DocumentElement().SelectNodes("documents/document")) {
            if (entry.Text() == "welcome.txt") return entry.GetAttribute("new").value_or("?");
        }
        return "";
    }

    parvane::test::DevServer m_server{{.fSeed = true}};
    parvane::test::TempDir m_app;
    parvane::test::FakeDesktop m_desk;
    GioLauncher m_launcher{nullptr};
    parvane::Inbox m_inbox{
        parvane::DesktopServices{m_desk.prompts, m_desk.face, m_desk.pump, m_launcher, nullptr},
        m_app.Str()};
};

TEST_F(OpenWithViewerTest, MarkedReadOnlyAfterTheViewerEnds) {
    XdgSandbox::Get().Reset(true);
    std::string strStateWhileOpen;
    QString strNamed;
    WhenDialogUp([&](frmWaitForProcess& dlg) {
        // The dialog says which document it waits for.
        if (dlg.lblDocument) strNamed = dlg.lblDocument->text().remove(QChar(0x200B));
        strStateWhileOpen = WelcomeState();
        XdgSandbox::Get().Release();
    });
    const parvane::OpenResult result =
        m_inbox.DocsDblClick(m_inbox.lvDocs().Item(std::string("welcome.txt")));

    EXPECT_EQ(result.status, parvane::OpenStatus::Opened) << result.strWhy;
    EXPECT_TRUE(result.fMarkedRead);
    EXPECT_EQ(strStateWhileOpen, "yes");
    EXPECT_TRUE(strNamed.contains("\u201cwelcome.txt\u201d")) << strNamed.toStdString();
    EXPECT_EQ(WelcomeState(), "no");
    EXPECT_EQ(m_inbox.lvDocs().Item(std::string("welcome.txt"))->Icon, 1);
    const auto launches = XdgSandbox::Get().Launches();
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].strFile, m_inbox.strCachePath() + "/welcome.txt");
    EXPECT_EQ(ProcessState(launches[0].pid), 0);
    EXPECT_TRUE(m_desk.prompts.messages.empty());
}

TEST_F(OpenWithViewerTest, DoneMarksReadAtOnceWhileTheViewerRuns) {
    XdgSandbox::Get().Reset(true);
    WhenDialogUp([](frmWaitForProcess& dlg) { dlg.btnDone->click(); });
    const parvane::OpenResult result =
        m_inbox.DocsDblClick(m_inbox.lvDocs().Item(std::string("welcome.txt")));

    EXPECT_EQ(result.status, parvane::OpenStatus::Opened) << result.strWhy;
    EXPECT_EQ(WelcomeState(), "no");
    const auto launches = XdgSandbox::Get().Launches();
    ASSERT_EQ(launches.size(), 1u);
    const char chState = ProcessState(launches[0].pid);
    EXPECT_TRUE(chState != 0 && chState != 'Z') << "state " << chState;
    XdgSandbox::Get().Release();
    EXPECT_TRUE(WaitUntilGone(launches[0].pid, 3000));
}

// A document edited and saved in its real default application: the next
// opening keeps the edited copy beside the fresh download and says where.
TEST_F(OpenWithViewerTest, AnEditedCacheCopySurvivesTheNextOpening) {
    const std::string strCopy = m_inbox.strCachePath() + "/welcome.txt";
    const std::string strKept = m_inbox.strCachePath() + "/welcome (edited).txt";
    const std::string strBody = parvane::test::ReadFile(m_server.Root() / "documents/welcome.txt");
    XdgSandbox::Get().EditOnOpen("my changes\n");
    ASSERT_EQ(m_inbox.OpenDocument("welcome.txt").status, parvane::OpenStatus::Opened);
    ASSERT_EQ(XdgSandbox::Get().Modes(), std::vector<std::string>{"444"});
    ASSERT_EQ(parvane::test::ReadFile(strCopy), "my changes\n");
    EXPECT_TRUE(m_desk.prompts.messages.empty());

    XdgSandbox::Get().Reset(false);
    const parvane::OpenResult result = m_inbox.OpenDocument("welcome.txt");

    EXPECT_EQ(result.status, parvane::OpenStatus::Opened) << result.strWhy;
    EXPECT_EQ(result.strKeptAs, strKept);
    EXPECT_EQ(parvane::test::ReadFile(strKept), "my changes\n");
    EXPECT_EQ(parvane::test::ReadFile(strCopy), strBody);
    ASSERT_EQ(XdgSandbox::Get().Launches().size(), 1u);
    EXPECT_EQ(XdgSandbox::Get().Launches()[0].strFile, strCopy);
    EXPECT_EQ(XdgSandbox::Get().Modes(), std::vector<std::string>{"444"});
    ASSERT_EQ(m_desk.prompts.messages.size(), 1u);
    EXPECT_NE(m_desk.prompts.messages[0].strPrompt.find(strKept), std::string::npos)
        << m_desk.prompts.messages[0].strPrompt;
}

}  // namespace
