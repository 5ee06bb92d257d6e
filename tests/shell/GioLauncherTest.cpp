// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <map>

#include "DevServer.h"
#include "FakeDesktop.h"
#include "GioLauncher.h"
#include "GuiTest.h"
#include "Inbox.h"
#include "XdgSandbox.h"
#include "frmWaitForProcess.h"
#include "xml/Xml.h"

namespace {

using parvane::test::ProcessState;
using parvane::test::WaitUntilGone;
using parvane::test::WriteFile;
using parvane::test::XdgSandbox;

// Before anything in this process asks GIO: it reads the XDG folders once.
const XdgSandbox& g_sandbox = XdgSandbox::Get();

class GioLauncherTest : public ::testing::Test {
protected:
    // Each test starts with Reset(false), so a test that expects a viewer to start has to call
    // Reset(true) itself before it opens anything.
    void SetUp() override { XdgSandbox::Get().Reset(false); }
    void TearDown() override { XdgSandbox::Get().Release(); }

    std::string MakeFile(const std::string& strName, const std::string& strBytes) {
        const auto path = m_files.Path() / strName;
        WriteFile(path, strBytes);
        return path.string();
    }

    // Calls fn on the wait dialog once it is up (and the viewer has started).
    void WhenDialogUp(std::function<void(frmWaitForProcess&)> fn) {
        // Arm this before the blocking call, since nothing after that call runs while the dialog
        // is up. It polls every 10 ms, and fn is captured by copy because this method has long
        // returned when the timer fires.
        m_watch.setInterval(10);
        QObject::connect(&m_watch, &QTimer::timeout, [this, fn] {
            auto* pDlg = qobject_cast<frmWaitForProcess*>(QApplication::activeModalWidget());
            // A visible dialog is not enough: callbacks read Launches().front(), which needs a
            // recorded launch. Until both are there, the next tick tries again.
            if (pDlg == nullptr || !pDlg->isVisible() || XdgSandbox::Get().Launches().empty())
                return;
            // Stopped before fn runs, so fn is called once even if it handles events itself.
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
        // State 0 means the process is gone and 'Z' that it has ended but is not reaped, so a
        // viewer still at work is neither of the two. This has to be read before Release below,
        // which lets the process end.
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
    // The length is given because the data starts with a zero byte; without it the string would
    // stop there and the file would be empty.
    const std::string strFile = MakeFile("data.bin", std::string("\x00\x01\x02\xff", 4));
    // Nothing calls Release here, so the click on Done is what ends the wait, with the viewer
    // still running.
    WhenDialogUp([](frmWaitForProcess& dlg) { dlg.btnDone->click(); });
    GioLauncher launcher(nullptr);
    const parvane::LaunchResult result = launcher.ShellOpenAndWait(strFile);

    EXPECT_TRUE(result.fLaunched) << result.strError;
    const auto launches = XdgSandbox::Get().Launches();
    ASSERT_EQ(launches.size(), 1u);
    const pid_t pid = launches[0].pid;
    // Read once, so that both comparisons and the failure message speak of the same moment.
    const char chState = ProcessState(pid);
    EXPECT_TRUE(chState != 0 && chState != 'Z') << "state " << chState;

    // The launch call has already returned, so the process has to be reaped without it once it
    // ends.
    XdgSandbox::Get().Release();
    EXPECT_TRUE(WaitUntilGone(pid, 3000)) << "state " << ProcessState(pid);
}

// The startup-notification messages on the display's root window, as a
// desktop's launch feedback reads them: a connection of the test's own.
class StartupMessages {
public:
    StartupMessages() : m_pConn(xcb_connect(nullptr, nullptr)) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_pConn)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_pConn, m_root, XCB_CW_EVENT_MASK, &mask);
        m_begin = guitest::Atom(m_pConn, "_NET_STARTUP_INFO_BEGIN");
        m_more = guitest::Atom(m_pConn, "_NET_STARTUP_INFO");
        xcb_flush(m_pConn);
    }
    ~StartupMessages() { xcb_disconnect(m_pConn); }
    // Every whole message that came so far, in order.
    std::vector<std::string> Read() {
        while (xcb_generic_event_t* pEvent = xcb_poll_for_event(m_pConn)) {
            if ((pEvent->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                auto* pMessage = reinterpret_cast<xcb_client_message_event_t*>(pEvent);
                std::string& strPending = m_pending[pMessage->window];
                if (pMessage->type == m_begin) strPending.clear();
                if (pMessage->type == m_begin || pMessage->type == m_more) {
                    const char* pszData = reinterpret_cast<const char*>(pMessage->data.data8);
                    const std::size_t n = strnlen(pszData, 20);
                    strPending.append(pszData, n);
                    if (n < 20) m_messages.push_back(std::exchange(strPending, std::string()));
                }
            }
            free(pEvent);
        }
        return m_messages;
    }

private:
    xcb_connection_t* m_pConn;
    xcb_window_t m_root;
    xcb_atom_t m_begin, m_more;
    std::map<xcb_window_t, std::string> m_pending;
    std::vector<std::string> m_messages;
};

// The launched application is told the time of the user's last press (the
// double-click or Enter that opened the document), so that the window
// manager lets its window come to the front; the launch is announced on the
// display for an application that takes part, and ended after it; a token
// this program itself was given never goes on to it.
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
    StartupMessages display;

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

    // Announced and ended on the display, each under its id (the first,
    // without an id, not at all).
    // (Other test programs on the display announce their own.)
    std::vector<std::string> messages;
    const auto ours = [&] {
        messages.clear();
        for (const std::string& strMessage : display.Read())
            if (strMessage.find("ID=\"parvane-" + std::to_string(::getpid()) + "-") !=
                std::string::npos)
                messages.push_back(strMessage);
        return messages.size() >= 4;
    };
    EXPECT_TRUE(guitest::WaitFor(ours, 20000));
    ASSERT_EQ(messages.size(), 4u);
    for (int i = 0; i < 2; ++i) {
        const std::string strLaunch = launches[1 + i];
        const std::string strId =
            strLaunch.substr(std::string("DESKTOP_STARTUP_ID=").size(), strLaunch.find(' ') - 19);
        EXPECT_EQ(messages[2 * i], "new: ID=\"" + strId + "\" NAME=\"Test viewer\" BIN=\"" +
                                       (XdgSandbox::Get().Path() / "viewer.sh").string() +
                                       "\" SCREEN=0");
        EXPECT_EQ(messages[2 * i + 1], "remove: ID=\"" + strId + "\"");
    }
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
    // The launcher was given the full path, but the message names the file without its folder.
    EXPECT_EQ(result.strError, "No application is set up to open picture.png.");
    EXPECT_TRUE(XdgSandbox::Get().Launches().empty());
    EXPECT_FALSE(fDialogShown);
}

// The whole open, from the double-click to the mark, with the real viewer.
class OpenWithViewerTest : public GioLauncherTest {
protected:
    // The base class resets the sandbox first, and the config has to be on disk before LoadConfig
    // is called. The document is listed with icon 2, so a later change to icon 1 shows that it was
    // marked as read.
    void SetUp() override {
        GioLauncherTest::SetUp();
        parvane::test::WriteFile(m_app.Path() / "ParvaneConfig.xml",
                                 "<config><server_root>" + m_server.BaseURL() +
                                     "</server_root><boxname>alice</boxname></config>");
        m_inbox.LoadConfig();
        m_inbox.lvDocs().Add("welcome.txt", "welcome.txt", 2);
    }

    // Reads the box file in the server's folder rather than asking the inbox, so it shows what was
    // really stored. A missing attribute gives "?" and a missing document gives "", so neither
    // passes for "yes" or "no".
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
    // Declared last because its initialiser uses m_app, m_desk and m_launcher: members are built
    // in order of declaration and destroyed in reverse, so those three outlive the inbox.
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
    // The document is already marked as read at this point, yet the viewer has to be alive still:
    // Done ends the wait, not the process.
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
