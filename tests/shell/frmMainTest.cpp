// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTimer>
#include <atomic>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>

#include "DevServer.h"
#include "ElidedLabel.h"
#include "GuiTest.h"
#include "Icons.h"
#include "KeyedListView.h"
#include "ScriptedServer.h"
#include "TempDir.h"
#include "TrayHost.h"
#include "TrayIcon.h"
#include "UserPlaces.h"
#include "XdgSandbox.h"
#include "frmLogin.h"
#include "frmMain.h"
#include "frmSetup.h"
#include "frmWaitForProcess.h"
#include "net/inetUtils.h"

using parvane::test::TrayHost;

namespace {

using parvane::test::ScriptedServer;
using parvane::test::TempDir;
using parvane::test::WriteFile;

const char kAliceBox[] =
    "<box><box_list><boxname>bob</boxname><boxname>carol</boxname></box_list>"
    "<documents><document new=\"no\">minutes.txt</document>"
    "<document new=\"yes\">plan.doc</document></documents></box>";

// A window over a configuration in a fresh folder, its server answering
// alice's box file and nothing else.
class frmMainTest : public ::testing::Test {
protected:
    frmMainTest()
        : server([](const ScriptedServer::Request& request) {
              if (request.strPath == "/boxes/alice.box")
                  return ScriptedServer::Answer("HTTP/1.1 200 OK", kAliceBox);
              return ScriptedServer::Answer("HTTP/1.1 404 Not Found");
          }) {
        WriteFile(dir.Path() / "ParvaneConfig.xml",
                  "<config><server_root>" + server.URL("/") +
                      "</server_root><boxname>alice</boxname></config>");
    }

    std::size_t BoxReads() const {
        std::size_t n = 0;
        for (const auto& request : server.Requests())
            if (request.strPath == "/boxes/alice.box") ++n;
        return n;
    }

    // Loads and shows the window as the program does.
    std::unique_ptr<frmMain> Start() {
        auto w = std::make_unique<frmMain>(QString::fromStdString(dir.Str()));
        w->Load();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }

    ScriptedServer server;
    TempDir dir;
};

TEST_F(frmMainTest, ControlsAsDesigned) {
    frmMain w(QString::fromStdString(dir.Str()));
    EXPECT_EQ(w.windowTitle(), "Form1");
    EXPECT_EQ(w.size(), QSize(441, 301));
    EXPECT_EQ(w.Icon(), parvane::WindowIcon::Design);
    EXPECT_EQ(w.windowIcon().cacheKey(), Icons::DesignFolder().cacheKey());
    EXPECT_NE(w.windowIcon().cacheKey(), Icons::EmptyFolder().cacheKey());

    EXPECT_EQ(w.lvBoxes->geometry(), QRect(0, 0, 441, 149));
    EXPECT_EQ(w.lvBoxes->property("Tag").toString(), "W");
    EXPECT_EQ(w.lvDocs->geometry(), QRect(0, 152, 441, 149));
    EXPECT_EQ(w.lvDocs->property("Tag").toString(), "WH");
    EXPECT_EQ(w.lvBoxes->iconSize(), QSize(32, 32));
    EXPECT_EQ(w.lvDocs->iconSize(), QSize(32, 32));
    EXPECT_EQ(w.lvBoxes->layout(), nullptr);
    EXPECT_EQ(w.layout(), nullptr);

    EXPECT_EQ(w.picFullFolder->geometry(), QRect(112, 88, 36, 36));
    EXPECT_EQ(w.picEmptyFolder->geometry(), QRect(68, 88, 36, 36));
    EXPECT_TRUE(w.picFullFolder->isHidden());
    EXPECT_TRUE(w.picEmptyFolder->isHidden());
    EXPECT_EQ(w.picFullFolder->property("Tag").toString(), "");
    EXPECT_FALSE(w.picFullFolder->pixmap().isNull());

    EXPECT_EQ(w.tmrRefresh->interval(), 5000);
    EXPECT_TRUE(w.tmrRefresh->isActive());
    // The two entries as designed, one to log in that shows only after a
    // cancelled login prompt, and the start-at-login switch.
    ASSERT_EQ(w.mnuTaskBar->actions().size(), 6);
    EXPECT_EQ(w.mnuShow->text(), "&Show Parvane");
    EXPECT_EQ(w.mnuTBSendFile->text(), "Send a &file\u2026");
    EXPECT_EQ(w.mnuStartAtLogin->text(), "S&tart at login");
    EXPECT_TRUE(w.mnuStartAtLogin->isCheckable());
    EXPECT_EQ(w.mnuTBExit->text(), "E&xit");
    EXPECT_EQ(w.mnuTaskBar->actions()[0], w.mnuShow);
    EXPECT_EQ(w.mnuTaskBar->actions()[1], w.mnuTBSendFile);
    EXPECT_EQ(w.mnuTaskBar->actions()[2], w.mnuLogin);
    EXPECT_EQ(w.mnuTaskBar->actions()[3], w.mnuSettings);
    EXPECT_EQ(w.mnuTaskBar->actions()[4], w.mnuStartAtLogin);
    EXPECT_EQ(w.mnuTaskBar->actions()[5], w.mnuTBExit);
    EXPECT_EQ(w.mnuSettings->text(), "Setti&ngs\u2026");
    EXPECT_FALSE(w.mnuLogin->isVisible());
    // The box list's menu offers the same, in the window itself.
    QMenu* pBoxesMenu = w.findChild<QMenu*>(QStringLiteral("mnuBoxes"));
    ASSERT_NE(pBoxesMenu, nullptr);
    EXPECT_TRUE(pBoxesMenu->actions().contains(w.mnuSettings));
    EXPECT_TRUE(pBoxesMenu->actions().contains(w.mnuLogin));
    EXPECT_TRUE(w.cmdLogin->isHidden());

    // The offline line lies over lvDocs' foot, hidden, and follows the window.
    EXPECT_EQ(w.lblOffline->geometry(), QRect(0, 281, 441, 20));
    EXPECT_EQ(w.lblOffline->property("Tag").toString(), "WT");
    EXPECT_TRUE(w.lblOffline->isHidden());
}

// A start in the tray (--hidden): the first refresh and the icon, no
// window; without a notification area the window is minimized instead, so
// that it can still be reached.
TEST_F(frmMainTest, StartHiddenKeepsTheWindowInTheTray) {
    TrayHost host;
    ASSERT_TRUE(host.Start()) << "trayer did not take the tray";
    ASSERT_TRUE(guitest::WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));
    {
        frmMain w(QString::fromStdString(dir.Str()));
        w.Load();
        w.StartHidden();
        EXPECT_EQ(w.windowTitle(), "Parvane - alice") << "the first refresh ran";
        EXPECT_EQ(w.Icon(), parvane::WindowIcon::FullFolder);
        ASSERT_NE(w.TaskBarIcon(), nullptr);
        QTest::qWait(200);
        EXPECT_FALSE(w.isVisible());
        w.BringToFront();  // as a second start asks
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    }
    host.Stop();
    ASSERT_TRUE(guitest::WaitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));
    frmMain w(QString::fromStdString(dir.Str()));
    w.Load();
    w.StartHidden();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isMinimized());
}

TEST_F(frmMainTest, LoadFillsTheListsFromTheServer) {
    auto w = Start();
    EXPECT_EQ(w->windowTitle(), "Parvane - alice");
    EXPECT_EQ(w->strTitle(), "Parvane - alice");
    EXPECT_EQ(w->lvBoxes->model()->rowCount(), 2);
    ASSERT_EQ(w->lvDocs->model()->rowCount(), 2);
    EXPECT_EQ(w->lvDocs->model()->index(1, 0).data().toString(), "plan.doc");
    EXPECT_EQ(w->lvDocs->model()->index(1, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey(),
              Icons::ClosedEnvelope().cacheKey());
    // An unread document: the window shows the full folder.
    EXPECT_EQ(w->Icon(), parvane::WindowIcon::FullFolder);
    EXPECT_EQ(w->windowIcon().cacheKey(), Icons::FullFolder().cacheKey());
    EXPECT_NE(w->TaskBarIcon(), nullptr);
}

TEST(frmMain, ReadElsewhereTurnsTheEnvelopeAndTheFolder) {
    // plan.doc is read on another client: within a refresh its envelope
    // opens here and the window's folder empties.
    std::mutex mutex;
    std::string strBox = kAliceBox;
    ScriptedServer server([&](const ScriptedServer::Request& request) {
        if (request.strPath != "/boxes/alice.box")
            return ScriptedServer::Answer("HTTP/1.1 404 Not Found");
        const std::lock_guard<std::mutex> lock(mutex);
        return ScriptedServer::Answer("HTTP/1.1 200 OK", strBox);
    });
    TempDir dir;
    WriteFile(dir.Path() / "ParvaneConfig.xml",
              "<config><server_root>" + server.URL("/") +
                  "</server_root><boxname>alice</boxname></config>");
    frmMain w(QString::fromStdString(dir.Str()));
    w.Load();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto envelope = [&] {
        return w.lvDocs->model()->index(1, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey();
    };
    ASSERT_EQ(envelope(), Icons::ClosedEnvelope().cacheKey());
    ASSERT_EQ(w.windowIcon().cacheKey(), Icons::FullFolder().cacheKey());

    {
        const std::lock_guard<std::mutex> lock(mutex);
        const std::string strFrom = "<document new=\"yes\">plan.doc";
        strBox.replace(strBox.find(strFrom), strFrom.size(), "<document new=\"no\">plan.doc");
    }
    w.tmrRefresh->setInterval(5);
    EXPECT_TRUE(guitest::WaitFor([&] { return envelope() == Icons::OpenEnvelope().cacheKey(); }));
    EXPECT_TRUE(guitest::WaitFor(
        [&] { return w.windowIcon().cacheKey() == Icons::EmptyFolder().cacheKey(); }));
    EXPECT_EQ(w.Icon(), parvane::WindowIcon::EmptyFolder);
    EXPECT_EQ(w.lvDocs->model()->index(1, 0).data().toString(), "plan.doc");
}

TEST_F(frmMainTest, DoubleClickOpensTheDocumentUnderThePointer) {
    auto w = Start();
    const QModelIndex plan = w->lvDocs->model()->index(1, 0);
    // The server has no such document: whatever the inbox then says is
    // answered with OK.
    QString strMessage;
    guitest::ModalDriver driver(
        [&](QWidget* pModal) {
            if (auto* pBox = qobject_cast<QMessageBox*>(pModal)) strMessage = pBox->text();
            QTest::keyClick(pModal, Qt::Key_Return);
        },
        3000, true);
    // As the window system delivers it: a click, then the second press as a
    // double-click.
    const QPoint pt = w->lvDocs->visualRect(plan).center();
    QTest::mouseClick(w->lvDocs->viewport(), Qt::LeftButton, Qt::NoModifier, pt);
    QTest::mouseDClick(w->lvDocs->viewport(), Qt::LeftButton, Qt::NoModifier, pt);
    ASSERT_NE(w->lvDocs->SelectedItem(), nullptr);
    EXPECT_EQ(w->lvDocs->SelectedItem()->Key, "plan.doc");
    bool fAsked = false;
    for (const auto& request : server.Requests())
        fAsked |= request.strPath == "/documents/plan.doc";
    EXPECT_TRUE(fAsked);
    EXPECT_TRUE(strMessage.contains("plan.doc")) << strMessage.toStdString();
    EXPECT_FALSE(driver.TimedOut());
}

TEST(frmMain, MissingConfigurationSaysSoFirst) {
    parvane::test::ScopedUserPlaces places;
    TempDir dir;
    frmMain w(QString::fromStdString(dir.Str()));
    QString strTitle, strText;
    int iButtons = 0;
    int iModals = 0;
    guitest::ModalDriver driver(
        [&](QWidget* pModal) {
            // The message first; then the set-up dialog, cancelled here;
            // then the question what now, answered with Quit.
            if (++iModals == 2) {
                EXPECT_NE(qobject_cast<frmSetup*>(pModal), nullptr);
                qobject_cast<QDialog*>(pModal)->reject();
                return;
            }
            if (iModals == 3) {
                auto* pBox = qobject_cast<QMessageBox*>(pModal);
                ASSERT_NE(pBox, nullptr);
                for (QAbstractButton* pButton : pBox->buttons())
                    if (pButton->text() == "&Quit") pButton->click();
                return;
            }
            auto* pBox = qobject_cast<QMessageBox*>(pModal);
            ASSERT_NE(pBox, nullptr);
            strTitle = pBox->windowTitle();
            strText = pBox->text();
            iButtons = static_cast<int>(pBox->buttons().size());
            QTest::keyClick(pBox, Qt::Key_Return);
        },
        3000, /*fEvery=*/true);
    QSignalSpy spyUnloaded(&w, &frmMain::Unloaded);
    EXPECT_FALSE(w.Load());
    EXPECT_TRUE(driver.Ran());
    EXPECT_EQ(iModals, 3);
    EXPECT_EQ(spyUnloaded.count(), 1);
    EXPECT_EQ(strTitle, "Parvane");
    EXPECT_EQ(
        strText,
        "Configuration file missing, please create ParvaneConfig.xml and configure it properly.");
    EXPECT_EQ(iButtons, 1);
    EXPECT_EQ(w.windowTitle(), "Form1");
    EXPECT_EQ(w.strTitle(), "Parvane Application");
}

TEST_F(frmMainTest, TickWaitsWhileATransferPumps) {
    auto w = Start();
    w->tmrRefresh->setInterval(5);
    const std::size_t nBefore = BoxReads();

    // Ticks that fall while a transfer hands events to the desktop do nothing.
    struct SlowPump : parvane::EventPump {
        void ProcessPendingEvents() override { QTest::qWait(80); }
    } pump;
    parvane::PumpEvents(pump);
    EXPECT_EQ(BoxReads(), nBefore);

    // The next ticks refresh as usual.
    EXPECT_TRUE(guitest::WaitFor([&] { return BoxReads() > nBefore; }));
}

TEST_F(frmMainTest, CloseHidesAndShowBringsBack) {
    TrayHost host;
    ASSERT_TRUE(host.Start());
    auto w = Start();
    w->resize(500, 350);
    const QRect rcBefore = w->geometry();
    QSignalSpy unloaded(w.get(), &frmMain::Unloaded);
    QPointer<frmMain> alive(w.get());

    guitest::SendCloseRequest(w.get());
    ASSERT_TRUE(guitest::WaitFor([&] { return !w->isVisible(); }));
    EXPECT_TRUE(alive);
    EXPECT_EQ(unloaded.count(), 0);
    EXPECT_TRUE(w->tmrRefresh->isActive());
    EXPECT_NE(w->TaskBarIcon(), nullptr);

    // Hidden, the window still refreshes.
    w->tmrRefresh->setInterval(5);
    const std::size_t nBefore = BoxReads();
    EXPECT_TRUE(guitest::WaitFor([&] { return BoxReads() > nBefore; }));

    w->mnuShow->trigger();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_EQ(w->geometry().size(), rcBefore.size());
    EXPECT_EQ(w->lvDocs->geometry(), QRect(0, 152, 500, 198));
}

TEST_F(frmMainTest, ShowLeavesAMinimizedWindowMinimized) {
    TrayHost host;
    ASSERT_TRUE(host.Start());
    auto w = Start();
    w->showMinimized();
    guitest::SendCloseRequest(w.get());
    ASSERT_TRUE(guitest::WaitFor([&] { return !w->isVisible(); }));

    w->mnuShow->trigger();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isMinimized());
}

TEST_F(frmMainTest, CloseWithoutANotificationAreaMinimizes) {
    // A hidden window could not be brought back without a tray icon.
    TrayHost host;
    ASSERT_TRUE(host.Reserve());
    ASSERT_TRUE(guitest::WaitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }));
    auto w = Start();
    QSignalSpy unloaded(w.get(), &frmMain::Unloaded);

    guitest::SendCloseRequest(w.get());
    ASSERT_TRUE(guitest::WaitFor([&] { return w->isMinimized(); }));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(unloaded.count(), 0);
    EXPECT_TRUE(w->tmrRefresh->isActive());
}

TEST_F(frmMainTest, ExitEndsEvenWhenHidden) {
    auto w = Start();
    w->hide();
    QEventLoop loop;
    QObject::connect(w.get(), &frmMain::Unloaded, &loop, [&] { loop.exit(0); });
    QTimer::singleShot(0, w.get(), [&] { w->mnuTBExit->trigger(); });
    QTimer::singleShot(3000, &loop, [&] { loop.exit(1); });
    EXPECT_EQ(loop.exec(), 0);
    EXPECT_FALSE(w->tmrRefresh->isActive());
    EXPECT_EQ(w->TaskBarIcon(), nullptr);
}

TEST_F(frmMainTest, CloseFromCodeUnloads) {
    auto w = Start();
    QSignalSpy unloaded(w.get(), &frmMain::Unloaded);
    w->close();
    EXPECT_EQ(unloaded.count(), 1);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->TaskBarIcon(), nullptr);
}

// The layout rule on the real window, one step after the other.
TEST_F(frmMainTest, ListsFollowTheWindowByTheirTags) {
    auto w = Start();
    struct Step {
        const char* pszWhat;
        QSize size;
        QRect rcBoxes, rcDocs;
        QSize sizeGot = {};  // when the window cannot take size
    };
    const Step steps[] = {
        {"first show: nothing moves", {441, 301}, {0, 0, 441, 149}, {0, 152, 441, 149}},
        {"grow: width to both, height to lvDocs", {800, 600}, {0, 0, 800, 149}, {0, 152, 800, 448}},
        {"back to the design size", {441, 301}, {0, 0, 441, 149}, {0, 152, 441, 149}},
        // Below its minimum the window stops, with a row of each list in view.
        {"too low: held at the minimum",
         {441, 100},
         {0, 0, 441, 149},
         {0, 152, 441, 88},
         {441, 240}},
        {"higher again: the full gain is added", {441, 400}, {0, 0, 441, 149}, {0, 152, 441, 248}},
        {"narrower", {300, 400}, {0, 0, 300, 149}, {0, 152, 300, 248}},
        {"too narrow: held at the minimum",
         {100, 400},
         {0, 0, 240, 149},
         {0, 152, 240, 248},
         {240, 400}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.pszWhat);
        const QSize sizeGot = step.sizeGot.isEmpty() ? step.size : step.sizeGot;
        w->resize(step.size);
        guitest::WaitFor([&] { return w->size() == sizeGot && w->LastSize() == sizeGot; }, 500);
        EXPECT_EQ(w->LastSize(), sizeGot);
        EXPECT_EQ(w->lvBoxes->geometry(), step.rcBoxes);
        EXPECT_EQ(w->lvDocs->geometry(), step.rcDocs);
    }

    // Lower-case letters do nothing.
    w->lvBoxes->setProperty("Tag", QStringLiteral("wh"));
    w->resize(350, 450);
    guitest::WaitFor([&] { return w->LastSize() == QSize(350, 450); }, 500);
    EXPECT_EQ(w->lvBoxes->geometry(), QRect(0, 0, 240, 149));
    EXPECT_EQ(w->lvDocs->geometry(), QRect(0, 152, 350, 298));

    // Minimized: nothing moves and the stored size stays.
    w->setWindowState(Qt::WindowMinimized);
    w->resize(600, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->LastSize(), QSize(350, 450));
    EXPECT_EQ(w->lvDocs->geometry(), QRect(0, 152, 350, 298));
}

TEST_F(frmMainTest, WindowFaceChangesIconAndCaption) {
    frmMain w(QString::fromStdString(dir.Str()));
    const struct {
        parvane::WindowIcon icon;
        QIcon picture;
    } cases[] = {{parvane::WindowIcon::FullFolder, Icons::FullFolder()},
                 {parvane::WindowIcon::EmptyFolder, Icons::EmptyFolder()},
                 {parvane::WindowIcon::Design, Icons::DesignFolder()}};
    for (const auto& c : cases) {
        w.SetIcon(c.icon);
        EXPECT_EQ(w.Icon(), c.icon);
        EXPECT_EQ(w.windowIcon().cacheKey(), c.picture.cacheKey());
    }
    w.SetCaption("Parvane - bob");
    EXPECT_EQ(w.windowTitle(), "Parvane - bob");
}

// Opening a document from the window: the own box is read again at once, so
// the window shows what the server now holds without waiting for a tick.
TEST(frmMainOpen, AMarkReadShowsAtOnce) {
    parvane::test::DevServer server({.fFaults = true});
    std::filesystem::create_directories(server.Root() / "boxes");
    std::filesystem::create_directories(server.Root() / "documents");
    WriteFile(server.Root() / "boxes/alice.box",
              "<box><box_list><boxname>bob</boxname></box_list><documents>"
              "<document new=\"yes\">welcome.txt</document></documents></box>");
    WriteFile(server.Root() / "documents/welcome.txt", "hello");
    TempDir dir;
    WriteFile(dir.Path() / "ParvaneConfig.xml",
              "<config><server_root>" + server.BaseURL() +
                  "</server_root><boxname>alice</boxname></config>");
    parvane::test::XdgSandbox::Get().Reset(false);  // the viewer ends at once
    frmMain w(QString::fromStdString(dir.Str()));
    w.Load();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.tmrRefresh->stop();
    ASSERT_EQ(w.Icon(), parvane::WindowIcon::FullFolder);
    server.ClearRequestLog();

    const QPoint pt = w.lvDocs->visualRect(w.lvDocs->model()->index(0, 0)).center();
    QTest::mouseClick(w.lvDocs->viewport(), Qt::LeftButton, Qt::NoModifier, pt);
    QTest::mouseDClick(w.lvDocs->viewport(), Qt::LeftButton, Qt::NoModifier, pt);

    EXPECT_EQ(w.Icon(), parvane::WindowIcon::EmptyFolder);
    std::vector<std::string> lines;
    std::istringstream log(server.RequestLog());
    for (std::string strLine; std::getline(log, strLine);) lines.push_back(strLine);
    // The mark, then the box read again (changed, so read whole).
    auto at = [&](const std::string& strStart, std::size_t iFrom) {
        for (std::size_t i = iFrom; i < lines.size(); ++i)
            if (lines[i].rfind(strStart, 0) == 0) return static_cast<int>(i);
        return -1;
    };
    const int iMark = at("PUT /boxes/alice.box 2", 0);
    ASSERT_GE(iMark, 0) << server.RequestLog();
    EXPECT_GE(at("GET /boxes/alice.box 200", iMark + 1), 0) << server.RequestLog();
}

}  // namespace

namespace {

// A window whose server the test turns: answering, failing, asking for a
// login for the box file or for documents only.
class frmMainServerTurns : public ::testing::Test {
protected:
    enum class Mode { Good, Down, Gone, LoginForAll, LoginForDocuments };
    frmMainServerTurns()
        : server([this](const ScriptedServer::Request& request) {
              const Mode now = mode.load();
              const bool fBox = request.strPath == "/boxes/alice.box";
              if (now == Mode::Down)
                  return ScriptedServer::Answer("HTTP/1.1 503 Service Unavailable");
              if (now == Mode::Gone) return ScriptedServer::Answer("HTTP/1.1 404 Not Found");
              if (now == Mode::LoginForAll || (now == Mode::LoginForDocuments && !fBox))
                  return ScriptedServer::Answer("HTTP/1.1 401 Unauthorized", "",
                                                {"WWW-Authenticate: Basic realm=\"Parvane\""});
              if (fBox) return ScriptedServer::Answer("HTTP/1.1 200 OK", kAliceBox);
              return ScriptedServer::Answer("HTTP/1.1 404 Not Found");
          }) {
        WriteFile(dir.Path() / "ParvaneConfig.xml",
                  "<config><server_root>" + server.URL("/") +
                      "</server_root><boxname>alice</boxname></config>");
    }
    std::unique_ptr<frmMain> Start() {
        auto w = std::make_unique<frmMain>(QString::fromStdString(dir.Str()));
        w->tmrRefresh->stop();  // ticks are the test's
        w->Load();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get(), 60000));
        return w;
    }
    static QString Tip(const frmMain& w) {
        return w.TaskBarIcon() ? w.TaskBarIcon()->Icon()->toolTip() : QString();
    }
    std::size_t BoxReads() const {
        std::size_t n = 0;
        for (const auto& request : server.Requests())
            if (request.strPath == "/boxes/alice.box") ++n;
        return n;
    }

    std::atomic<Mode> mode{Mode::Good};
    ScriptedServer server;
    TempDir dir;
};

// Three failed refreshes in a row: the window and the tray say since when
// the box could not be read, nothing else of the window changes, and no
// message box shows; the first good refresh takes it back.
TEST_F(frmMainServerTurns, OfflineHintAfterThreeFailedRefreshes) {
    auto w = Start();
    const QRect boxesBefore = w->lvBoxes->geometry();
    const QRect docsBefore = w->lvDocs->geometry();
    ASSERT_EQ(w->windowTitle(), "Parvane - alice");
    EXPECT_FALSE(w->lblOffline->isVisible());

    mode = Mode::Down;
    for (int iTick = 1; iTick <= 3; ++iTick) {
        w->tmrRefresh_Timer();
        EXPECT_EQ(w->lblOffline->isVisible(), iTick == 3) << iTick;
        // The tray follows each refresh at once.
        EXPECT_EQ(Tip(*w).startsWith("Parvane - alice: offline since "), iTick == 3)
            << iTick << " " << Tip(*w).toStdString();
    }
    EXPECT_TRUE(w->lblOffline->text().startsWith("The box could not be read since "))
        << w->lblOffline->text().toStdString();
    EXPECT_TRUE(w->lblOffline->text().contains("503")) << w->lblOffline->text().toStdString();
    // A reason longer than the line is cut once, with "…", never mid-glyph.
    const QString strShown = w->lblOffline->ShownText();
    EXPECT_LE(w->lblOffline->fontMetrics().horizontalAdvance(strShown),
              w->lblOffline->contentsRect().width());
    if (strShown != w->lblOffline->text()) {
        EXPECT_TRUE(strShown.endsWith(QChar(0x2026))) << strShown.toStdString();
    }
    // On top of lvDocs' foot, inside the window; nothing else moved.
    EXPECT_TRUE(w->rect().contains(w->lblOffline->geometry()));
    EXPECT_TRUE(w->lvDocs->geometry().contains(w->lblOffline->geometry()));
    EXPECT_EQ(w->lvBoxes->geometry(), boxesBefore);
    EXPECT_EQ(w->lvDocs->geometry(), docsBefore);
    EXPECT_EQ(w->windowTitle(), "Parvane - alice");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(w->findChildren<QMessageBox*>().isEmpty());
    EXPECT_EQ(w->lvDocs->model()->rowCount(), 2) << "the lists keep what they showed";
    // The list beneath still takes clicks and drops there.
    QWidget* pUnder = w->childAt(w->lblOffline->geometry().center());
    EXPECT_TRUE(pUnder == w->lvDocs || w->lvDocs->isAncestorOf(pUnder));

    w->tmrRefresh_Timer();
    EXPECT_TRUE(Tip(*w).startsWith("Parvane - alice: offline since ")) << Tip(*w).toStdString();
    EXPECT_LE(Tip(*w).size(), 63);

    // The window grows: the line follows the window's foot and width.
    w->resize(600, 400);
    EXPECT_TRUE(
        guitest::WaitFor([&] { return w->lblOffline->geometry().bottom() == w->height() - 1; }));
    EXPECT_EQ(w->lblOffline->width(), w->width());

    mode = Mode::Good;
    w->tmrRefresh_Timer();
    EXPECT_FALSE(w->lblOffline->isVisible());
    EXPECT_EQ(Tip(*w), "Parvane - alice: 1 new document");
}

// The tray's tip names the box and its state: the count of new documents,
// offline, or the box not found when the server answers 404 for it.
TEST_F(frmMainServerTurns, TheTipNamesTheBoxAndItsState) {
    auto w = Start();
    EXPECT_EQ(Tip(*w), "Parvane - alice: 1 new document");
    const struct {
        Mode mode;
        const char* pszTip;
    } turns[] = {
        {Mode::Gone, "Parvane - alice: box not found since "},
        {Mode::Good, "Parvane - alice: 1 new document"},
        {Mode::Down, "Parvane - alice: offline since "},
        {Mode::Gone, "Parvane - alice: box not found since "},
        {Mode::Good, "Parvane - alice: 1 new document"},
    };
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.pszTip);
        mode = turn.mode;
        for (int i = 0; i < 3; ++i) w->tmrRefresh_Timer();
        EXPECT_TRUE(Tip(*w).startsWith(QString::fromUtf8(turn.pszTip))) << Tip(*w).toStdString();
    }
}

// A cancelled login prompt does not come back at every tick: only when the
// user asks (the tray's "Log in…", a double-click on the icon, "Show").
TEST_F(frmMainServerTurns, ACancelledLoginWaitsUntilTheUserAsks) {
    mode = Mode::LoginForAll;
    int iLogins = 0;
    QString strServerShown;
    guitest::ModalDriver driver(
        [&](QWidget* pModal) {
            if (auto* pLogin = qobject_cast<frmLogin*>(pModal)) {
                ++iLogins;
                if (pLogin->lblServer) strServerShown = pLogin->lblServer->text();
            }
            QTest::keyClick(pModal, Qt::Key_Escape);
        },
        // Every dialog here is answered: the bound only ends a stuck run,
        // and a busy display shows a dialog late.
        60000, true);
    auto w = Start();
    EXPECT_EQ(iLogins, 1);
    // The dialog names the server that asks.
    EXPECT_EQ(strServerShown, frmMain::ServerHost(server.URL("/")));
    EXPECT_TRUE(strServerShown.startsWith("127.0.0.1:")) << strServerShown.toStdString();
    EXPECT_TRUE(w->mnuLogin->isVisible());
    // In the window too, where a person without a tray can find it.
    EXPECT_TRUE(w->cmdLogin->isVisible());
    EXPECT_EQ(w->cmdLogin->text(), "&Log in\u2026");
    EXPECT_TRUE(w->rect().contains(w->cmdLogin->geometry()));
    auto ticks = [&](int n) {
        for (int i = 0; i < n; ++i) w->tmrRefresh_Timer();
    };
    ticks(4);
    EXPECT_EQ(iLogins, 1) << "no prompt at the ticks";
    EXPECT_EQ(BoxReads(), 5u) << "the ticks still read the box";

    struct Gesture {
        const char* pszName;
        std::function<void()> ask;
        bool fAsksAtOnce;
    };
    const Gesture gestures[] = {
        {"Log in", [&] { w->mnuLogin->trigger(); }, true},
        {"the window's Log in", [&] { QTest::mouseClick(w->cmdLogin, Qt::LeftButton); }, true},
        {"double-click on the icon",
         [&] { emit w->TaskBarIcon()->Icon()->activated(QSystemTrayIcon::DoubleClick); }, false},
        {"click on the icon",
         [&] { emit w->TaskBarIcon()->Icon()->activated(QSystemTrayIcon::Trigger); }, false},
        {"Show", [&] { w->mnuShow->trigger(); }, false},
    };
    for (const Gesture& gesture : gestures) {
        SCOPED_TRACE(gesture.pszName);
        const int iBefore = iLogins;
        // From the tray, as a person brings it back: a click on the icon of
        // a window that is in front and active hides it instead.
        if (!gesture.fAsksAtOnce) w->hide();
        gesture.ask();
        EXPECT_EQ(iLogins, iBefore + (gesture.fAsksAtOnce ? 1 : 0));
        ticks(1);
        EXPECT_EQ(iLogins, iBefore + 1) << "asked once more";
        ticks(3);
        EXPECT_EQ(iLogins, iBefore + 1) << "and then not again";
        EXPECT_TRUE(w->mnuLogin->isVisible());
        EXPECT_TRUE(w->cmdLogin->isVisible());
    }
    EXPECT_FALSE(driver.TimedOut());
}

// While a login dialog is open, the ticks that fall inside it open no
// second one and ask the server nothing.
TEST_F(frmMainServerTurns, NoSecondLoginDialogWhileOneIsOpen) {
    mode = Mode::LoginForDocuments;
    auto w = Start();
    w->tmrRefresh->setInterval(10);
    w->tmrRefresh->start();
    QSignalSpy spyTicks(w->tmrRefresh, &QTimer::timeout);
    int iLogins = 0;
    std::size_t iReadsInDialog = 0;
    int iTicksInDialog = 0;
    guitest::ModalDriver driver(
        [&](QWidget* pModal) {
            if (qobject_cast<frmLogin*>(pModal)) {
                ++iLogins;
                const std::size_t iReads = BoxReads();
                const int iTicks = spyTicks.count();
                QTest::qWait(300);
                iReadsInDialog += BoxReads() - iReads;
                iTicksInDialog += spyTicks.count() - iTicks;
            }
            QTest::keyClick(pModal, Qt::Key_Escape);
        },
        5000, true);
    w->inbox().DocsDblClick(w->inbox().lvDocs().Item(std::string("plan.doc")));
    EXPECT_EQ(iLogins, 1);
    EXPECT_GT(iTicksInDialog, 5) << "the timer kept firing";
    EXPECT_EQ(iReadsInDialog, 0u);
    EXPECT_FALSE(driver.TimedOut());
    w->tmrRefresh->stop();
}

}  // namespace
