// SPDX-License-Identifier: GPL-3.0-or-later
// The window and its dialogs under a real window manager (openbox) with a
// notification area (trayer), on a display of their own: the buttons the
// window manager offers on the input boxes, the wait dialog without a title
// bar, the minimum size, and the place the window comes back to from the
// tray. The parent test starts the display and runs the checks in a child
// program on it, since the application's display is fixed when it starts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <cstdlib>

#include "GuiTest.h"
#include "KeyedListView.h"
#include "PrivateDisplay.h"
#include "QtPrompts.h"
#include "ScriptedServer.h"
#include "TempDir.h"
#include "TrayHost.h"
#include "TrayIcon.h"
#include "frmLogin.h"
#include "frmMain.h"
#include "frmWaitForProcess.h"

namespace {

using parvane::test::PrivateDisplay;
using parvane::test::ScriptedServer;
using parvane::test::TempDir;
using parvane::test::TrayHost;
using parvane::test::WriteFile;

constexpr char kChildFlag[] = "PARVANE_ON_OPENBOX";

xcb_connection_t* Connection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// The atoms of a window's ATOM-list property, by name.
QStringList AtomList(xcb_window_t window, const char* pszProperty) {
    xcb_connection_t* pConn = Connection();
    QStringList names;
    xcb_get_property_reply_t* pReply =
        xcb_get_property_reply(pConn,
                               xcb_get_property(pConn, 0, window, guitest::Atom(pConn, pszProperty),
                                                XCB_ATOM_ATOM, 0, 1024),
                               nullptr);
    if (!pReply) return names;
    const auto* pAtoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(pReply));
    const int n = xcb_get_property_value_length(pReply) / static_cast<int>(sizeof(xcb_atom_t));
    for (int i = 0; i < n; ++i) {
        xcb_get_atom_name_reply_t* pName =
            xcb_get_atom_name_reply(pConn, xcb_get_atom_name(pConn, pAtoms[i]), nullptr);
        if (pName)
            names << QString::fromLatin1(xcb_get_atom_name_name(pName),
                                         xcb_get_atom_name_name_length(pName));
        free(pName);
    }
    free(pReply);
    return names;
}

// _NET_FRAME_EXTENTS: left, right, top, bottom; empty until the window
// manager has framed the window.
std::vector<uint32_t> FrameExtents(xcb_window_t window) {
    xcb_connection_t* pConn = Connection();
    std::vector<uint32_t> extents;
    xcb_get_property_reply_t* pReply = xcb_get_property_reply(
        pConn,
        xcb_get_property(pConn, 0, window, guitest::Atom(pConn, "_NET_FRAME_EXTENTS"),
                         XCB_ATOM_CARDINAL, 0, 4),
        nullptr);
    if (pReply && xcb_get_property_value_length(pReply) == 16) {
        const auto* p = static_cast<const uint32_t*>(xcb_get_property_value(pReply));
        extents.assign(p, p + 4);
    }
    free(pReply);
    return extents;
}

bool OnOpenbox() { return std::getenv(kChildFlag) != nullptr; }

#define SKIP_UNLESS_ON_OPENBOX() \
    if (!OnOpenbox()) GTEST_SKIP() << "run on its own display by WindowManager.OpenboxChecks"

// What openbox lets the user do with a window, once it manages it.
QStringList AllowedActionsOf(QWidget* pWindow) {
    QStringList actions;
    guitest::WaitFor(
        [&] {
            actions =
                AtomList(static_cast<xcb_window_t>(pWindow->winId()), "_NET_WM_ALLOWED_ACTIONS");
            return !actions.isEmpty();
        },
        3000);
    return actions;
}

// openbox keeps the minimise button of every dialog whatever the window
// asks ("dont let mwm hints kill any buttons"); it drops maximise and resize
// for a window of fixed size.
const char* const kSizeActions[] = {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                                    "_NET_WM_ACTION_RESIZE"};

// What the window asks of any window manager in _MOTIF_WM_HINTS: flags,
// functions, decorations; empty when it asks nothing.
std::vector<uint32_t> MotifHints(xcb_window_t window) {
    xcb_connection_t* pConn = Connection();
    const xcb_atom_t atom = guitest::Atom(pConn, "_MOTIF_WM_HINTS");
    std::vector<uint32_t> hints;
    xcb_get_property_reply_t* pReply = xcb_get_property_reply(
        pConn, xcb_get_property(pConn, 0, window, atom, atom, 0, 5), nullptr);
    if (pReply && xcb_get_property_value_length(pReply) >= 12) {
        const auto* p = static_cast<const uint32_t*>(xcb_get_property_value(pReply));
        hints.assign(p, p + 3);
    }
    free(pReply);
    return hints;
}
constexpr uint32_t kMwmHintsFunctions = 1, kMwmHintsDecorations = 2;
constexpr uint32_t kMwmFuncAll = 1, kMwmFuncMinimize = 8, kMwmFuncMaximize = 16, kMwmFuncClose = 32;
constexpr uint32_t kMwmDecorAll = 1, kMwmDecorMinimize = 32, kMwmDecorMaximize = 64;

}  // namespace

// The parent: a display with openbox and trayer, and this program again on it.
TEST(WindowManager, OpenboxChecks) {
    if (OnOpenbox()) GTEST_SKIP() << "the child's own run";
    TempDir temp;
    PrivateDisplay display(temp.Path() / "xvfb.log");
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(display.StartWindowManager(temp.Path() / "openbox.log"))
        << "openbox did not take the display";
    TrayHost tray(display.Name());
    ASSERT_TRUE(tray.Start()) << "trayer did not take the tray";

    const std::string strCommand = "DISPLAY=" + display.Name() + " " + kChildFlag + "=1 /proc/" +
                                   std::to_string(getpid()) +
                                   "/exe --gtest_filter='OnOpenbox*' 2>&1";
    std::string strOutput;
    FILE* pPipe = popen(strCommand.c_str(), "r");
    ASSERT_NE(pPipe, nullptr);
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pPipe)) > 0;) strOutput.append(buffer, n);
    const int iStatus = pclose(pPipe);
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0)
        << strOutput << "\nopenbox: " << parvane::test::ReadFile(temp.Path() / "openbox.log");
    EXPECT_NE(strOutput.find("[  PASSED  ] 4 tests"), std::string::npos) << strOutput;
}

TEST(OnOpenbox, InputBoxesOfferNeitherMinimiseNorMaximise) {
    SKIP_UNLESS_ON_OPENBOX();
    QWidget owner;
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    QtPrompts prompts(&owner);
    const struct {
        const char* pszWhat;
        std::function<void()> ask;
    } boxes[] = {
        {"the name prompt",
         [&] {
             prompts.AskNewName(
                 {"The filename 'a.txt' is already in use on the server. Please "
                  "enter a new file name.",
                  "File Exists On Server", "a.txt", "/tmp/a.txt", "bob"});
         }},
        {"the description prompt",
         [&] {
             prompts.AskDescription({"Please enter a short description of this file.",
                                     "File Description", "a.txt", "/tmp/a.txt", "bob"});
         }},
        {"the login dialog", [&] { prompts.ShowLogin(); }},
    };
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.pszWhat);
        QStringList actions;
        std::vector<uint32_t> motif;
        guitest::ModalDriver driver([&](QWidget* pModal) {
            actions = AllowedActionsOf(pModal);
            motif = MotifHints(static_cast<xcb_window_t>(pModal->winId()));
            QTest::keyClick(pModal->focusWidget() ? pModal->focusWidget() : pModal, Qt::Key_Escape);
        });
        box.ask();
        ASSERT_TRUE(driver.Ran());
        ASSERT_FALSE(actions.isEmpty());
        EXPECT_TRUE(actions.contains("_NET_WM_ACTION_CLOSE")) << actions.join(" ").toStdString();
        EXPECT_TRUE(actions.contains("_NET_WM_ACTION_MOVE")) << actions.join(" ").toStdString();
        for (const char* pszAction : kSizeActions)
            EXPECT_FALSE(actions.contains(pszAction))
                << pszAction << " in " << actions.join(" ").toStdString();
        // Window managers that follow the Motif hints show neither button.
        ASSERT_EQ(motif.size(), 3u);
        EXPECT_TRUE(motif[0] & kMwmHintsFunctions);
        EXPECT_EQ(motif[1] & (kMwmFuncAll | kMwmFuncMinimize | kMwmFuncMaximize), 0u) << motif[1];
        EXPECT_TRUE(motif[1] & kMwmFuncClose);
        EXPECT_TRUE(motif[0] & kMwmHintsDecorations);
        EXPECT_EQ(motif[2] & (kMwmDecorAll | kMwmDecorMinimize | kMwmDecorMaximize), 0u)
            << motif[2];
    }
}

TEST(OnOpenbox, TheWaitDialogHasNoTitleBar) {
    SKIP_UNLESS_ON_OPENBOX();
    QWidget owner;
    owner.setGeometry(100, 100, 500, 400);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    frmWaitForProcess dlg(&owner);
    dlg.StartWait(0);
    std::vector<uint32_t> extents, ownerExtents;
    QTimer::singleShot(50, &dlg, [&] {
        guitest::WaitFor(
            [&] {
                return !(extents = FrameExtents(static_cast<xcb_window_t>(dlg.winId()))).empty();
            },
            3000);
        ownerExtents = FrameExtents(static_cast<xcb_window_t>(owner.winId()));
        dlg.btnDone->click();
    });
    dlg.exec();
    ASSERT_EQ(extents.size(), 4u);
    ASSERT_EQ(ownerExtents.size(), 4u);
    // A titled window's top edge is the title bar; the dialog's is a border
    // as thin as its bottom one.
    EXPECT_GT(ownerExtents[2], ownerExtents[3] + 10);
    EXPECT_EQ(extents[2], extents[3]);
}

class OnOpenboxWindow : public ::testing::Test {
protected:
    OnOpenboxWindow()
        : server([](const ScriptedServer::Request& request) {
              if (request.strPath == "/boxes/alice.box")
                  return ScriptedServer::Answer(
                      "HTTP/1.1 200 OK",
                      "<box><box_list><boxname>bob</boxname></box_list><documents>"
                      "<document new=\"no\">minutes.txt</document></documents></box>");
              return ScriptedServer::Answer("HTTP/1.1 404 Not Found");
          }) {
        WriteFile(dir.Path() / "ParvaneConfig.xml",
                  "<config><server_root>" + server.URL("/") +
                      "</server_root><boxname>alice</boxname></config>");
    }

    std::unique_ptr<frmMain> Start() {
        auto w = std::make_unique<frmMain>(QString::fromStdString(dir.Str()));
        w->Load();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        // Framed by the window manager.
        EXPECT_TRUE(guitest::WaitFor(
            [&] { return FrameExtents(static_cast<xcb_window_t>(w->winId())).size() == 4; }, 3000));
        return w;
    }

    ScriptedServer server;
    TempDir dir;
};

TEST_F(OnOpenboxWindow, ComesBackFromTheTrayWhereItWas) {
    SKIP_UNLESS_ON_OPENBOX();
    auto w = Start();
    ASSERT_TRUE(
        guitest::WaitFor([&] { return w->TaskBarIcon() && w->TaskBarIcon()->IsDocked(); }, 5000));
    // Moved as the user moves it, through the window manager, not by the
    // program (which would make Qt ask for that place again at every show).
    const QPoint ptFirst = w->pos();
    const std::string strMove = "xdotool windowmove " + std::to_string(w->winId()) + " " +
                                std::to_string(ptFirst.x() + 57) + " " +
                                std::to_string(ptFirst.y() + 43) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(strMove.c_str()), 0);
    ASSERT_TRUE(guitest::WaitFor([&] { return w->pos() != ptFirst; }, 2000))
        << w->pos().x() << "," << w->pos().y();
    QTest::qWait(200);
    const QPoint ptPlaced = w->pos();
    ASSERT_FALSE(w->testAttribute(Qt::WA_Moved));
    QTest::qWait(100);
    const QRect rcFrame = w->frameGeometry();

    const struct {
        const char* pszWhat;
        std::function<void()> show;
    } ways[] = {
        {"Show Parvane", [&] { w->mnuShow->trigger(); }},
        {"a double-click on the icon",
         [&] { w->TaskBarIcon()->OnActivated(QSystemTrayIcon::DoubleClick); }},
        {"a click on the icon", [&] { w->TaskBarIcon()->OnActivated(QSystemTrayIcon::Trigger); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.pszWhat);
        guitest::SendCloseRequest(w.get());
        ASSERT_TRUE(guitest::WaitFor([&] { return !w->isVisible(); }, 2000));
        QTest::qWait(200);
        way.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        guitest::WaitFor([&] { return w->frameGeometry() == rcFrame; }, 2000);
        auto str = [](const QRect& rc) {
            return std::to_string(rc.x()) + "," + std::to_string(rc.y()) + " " +
                   std::to_string(rc.width()) + "x" + std::to_string(rc.height());
        };
        EXPECT_EQ(w->frameGeometry(), rcFrame) << str(w->frameGeometry()) << " != " << str(rcFrame);
        EXPECT_EQ(w->pos(), ptPlaced) << str(w->geometry());
    }

    // In front, a click on the icon hides the window, and the next click
    // brings it back where it was.
    ASSERT_TRUE(guitest::Activate(w.get()));
    w->TaskBarIcon()->OnActivated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(guitest::WaitFor([&] { return !w->isVisible(); }, 3000));
    QTest::qWait(200);
    w->TaskBarIcon()->OnActivated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    guitest::WaitFor([&] { return w->frameGeometry() == rcFrame; }, 2000);
    EXPECT_EQ(w->pos(), ptPlaced);
    EXPECT_TRUE(guitest::WaitFor([&] { return w->isActiveWindow(); }, 3000));
}

TEST_F(OnOpenboxWindow, TheWindowManagerKeepsTheMinimumSize) {
    SKIP_UNLESS_ON_OPENBOX();
    auto w = Start();
    // As the user's drag of a corner asks: a configure request to the
    // window manager, not a resize inside the program.
    const std::string strCommand =
        "xdotool windowsize " + std::to_string(w->winId()) + " 120 90 >/dev/null 2>&1";
    ASSERT_EQ(std::system(strCommand.c_str()), 0);
    QTest::qWait(300);
    EXPECT_EQ(w->size(), frmMain::kMinimumSize);
    // Both lists keep a row of items in view.
    for (KeyedListView* pList : {w->lvBoxes, w->lvDocs}) {
        SCOPED_TRACE(pList->objectName().toStdString());
        ASSERT_GT(pList->model()->rowCount(), 0);
        const QRect rcItem = pList->visualRect(pList->model()->index(0, 0));
        EXPECT_TRUE(pList->viewport()->rect().contains(rcItem))
            << rcItem.width() << "x" << rcItem.height() << " in " << pList->viewport()->width()
            << "x" << pList->viewport()->height();
    }
}
