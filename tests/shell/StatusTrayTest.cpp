// SPDX-License-Identifier: GPL-3.0-or-later
// The notification-area icon on a StatusNotifierItem host (xfce4-panel's
// Status Tray on a session bus of the program's own), as desktops with such
// a tray show it: KDE Plasma, GNOME with an AppIndicator extension, XFCE,
// waybar. The XEmbed tray's tests are in TrayIconTest.cpp.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QtEndian>
#include <cstdlib>
#include <mutex>
#include <string>

#include "GuiTest.h"
#include "Icons.h"
#include "ScriptedServer.h"
#include "StatusTrayTestMain.h"
#include "TempDir.h"
#include "TrayIcon.h"
#include "frmMain.h"

namespace {

using parvane::test::ScriptedServer;
using parvane::test::TempDir;
using parvane::test::WriteFile;

const char kFullBox[] =
    "<box><box_list><boxname>bob</boxname></box_list>"
    "<documents><document new=\"yes\">plan.doc</document></documents></box>";
const char kEmptyBox[] =
    "<box><box_list><boxname>bob</boxname></box_list>"
    "<documents><document new=\"no\">plan.doc</document></documents></box>";

// The item's D-Bus address, as the watcher holds it (":1.7/StatusNotifierItem"
// or a bare service name).
struct Item {
    QString strService;
    QString strPath = QStringLiteral("/StatusNotifierItem");
};

std::optional<Item> RegisteredItem() {
    const std::vector<std::string> items = StatusTray().RegisteredItems();
    if (items.size() != 1) return std::nullopt;
    const QString strItem = QString::fromStdString(items.front());
    Item item;
    const qsizetype iSlash = strItem.indexOf('/');
    item.strService = iSlash < 0 ? strItem : strItem.left(iSlash);
    if (iSlash >= 0) item.strPath = strItem.mid(iSlash);
    return item;
}

// A call to the item, which lives in this very process: asked without
// blocking, the answer waited for with events handled.
QDBusMessage CallItem(const Item& item, const QString& strInterface, const QString& strMethod,
                      const QVariantList& args) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(item.strService, item.strPath, strInterface, strMethod);
    call.setArguments(args);
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call);
    guitest::WaitFor([&] { return pending.isFinished(); }, 10000);
    return pending.reply();
}

QVariant ItemProperty(const Item& item, const QString& strName) {
    const QDBusMessage reply =
        CallItem(item, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                 {QStringLiteral("org.kde.StatusNotifierItem"), strName});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().at(0).value<QDBusVariant>().variant();
}

// The 22-pixel picture of the item's IconPixmap (ARGB32, network order).
QImage ItemPicture(const Item& item) {
    const QDBusArgument arg =
        ItemProperty(item, QStringLiteral("IconPixmap")).value<QDBusArgument>();
    QImage found;
    arg.beginArray();
    while (!arg.atEnd()) {
        int iWidth = 0, iHeight = 0;
        QByteArray data;
        arg.beginStructure();
        arg >> iWidth >> iHeight >> data;
        arg.endStructure();
        if (iWidth != 22 || iHeight != 22 || data.size() != 22 * 22 * 4) continue;
        found = QImage(22, 22, QImage::Format_ARGB32);
        qFromBigEndian<quint32>(data.constData(), 22 * 22, found.bits());
    }
    arg.endArray();
    return found;
}

QImage Expected(const QIcon& icon) {
    return icon.pixmap(QSize(22, 22)).toImage().convertToFormat(QImage::Format_ARGB32);
}

QString ItemTipTitle(const Item& item) {
    const QDBusArgument arg = ItemProperty(item, QStringLiteral("ToolTip")).value<QDBusArgument>();
    QString strIcon, strTitle, strText;
    arg.beginStructure();
    arg >> strIcon;
    arg.beginArray();
    while (!arg.atEnd()) {
        int iWidth = 0, iHeight = 0;
        QByteArray data;
        arg.beginStructure();
        arg >> iWidth >> iHeight >> data;
        arg.endStructure();
    }
    arg.endArray();
    arg >> strTitle >> strText;
    arg.endStructure();
    return strTitle;
}

// Where the panel shows the icon: the middle of what differs from the
// panel's own colour in its strip at the top of the screen.
std::optional<QPoint> IconInPanel() {
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    if (shot.height() < 32) return std::nullopt;
    const QRgb background = shot.pixel(shot.width() - 2, 16);
    QRect found;
    for (int y = 2; y < 30; ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != background) found |= QRect(x, y, 1, 1);
    if (found.isEmpty() || found.width() > 64) return std::nullopt;
    return found.center();
}

bool Xdotool(const std::string& strArgs) {
    return std::system(("xdotool " + strArgs + " >/dev/null 2>&1").c_str()) == 0;
}

// The open menu of the panel: a mapped override-redirect window of the
// popup-menu type, or 0.
xcb_window_t OpenMenuWindow() {
    auto* pX11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* pConn = pX11->connection();
    const xcb_atom_t type = guitest::Atom(pConn, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t popup = guitest::Atom(pConn, "_NET_WM_WINDOW_TYPE_POPUP_MENU");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(pConn)).data->root;
    xcb_query_tree_reply_t* pTree =
        xcb_query_tree_reply(pConn, xcb_query_tree(pConn, root), nullptr);
    if (!pTree) return 0;
    xcb_window_t found = 0;
    const xcb_window_t* pChildren = xcb_query_tree_children(pTree);
    for (int i = 0; i < xcb_query_tree_children_length(pTree) && !found; ++i) {
        xcb_get_window_attributes_reply_t* pAttr = xcb_get_window_attributes_reply(
            pConn, xcb_get_window_attributes(pConn, pChildren[i]), nullptr);
        const bool fCandidate =
            pAttr && pAttr->override_redirect && pAttr->map_state == XCB_MAP_STATE_VIEWABLE;
        free(pAttr);
        if (!fCandidate) continue;
        xcb_get_property_reply_t* pProp = xcb_get_property_reply(
            pConn, xcb_get_property(pConn, 0, pChildren[i], type, XCB_ATOM_ATOM, 0, 16), nullptr);
        if (pProp) {
            const auto* pAtoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(pProp));
            const int n = xcb_get_property_value_length(pProp) / 4;
            for (int j = 0; j < n; ++j)
                if (pAtoms[j] == popup) found = pChildren[i];
        }
        free(pProp);
    }
    free(pTree);
    return found;
}

// The panel telling the item that its menu opens (dbusmenu's AboutToShow or
// an "opened" event).
int MenuOpenings() {
    return StatusTray().MenuCalls("AboutToShow") + StatusTray().MenuCalls("AboutToShowGroup") +
           StatusTray().MenuCalls("Event") + StatusTray().MenuCalls("EventGroup");
}

// A window over alice's box, whose server says whether a document is new.
class StatusNotifierTray : public ::testing::Test {
protected:
    StatusNotifierTray()
        : server([this](const ScriptedServer::Request& request) {
              if (request.strPath != "/boxes/alice.box")
                  return ScriptedServer::Answer("HTTP/1.1 404 Not Found");
              std::lock_guard lock(mutex);
              return ScriptedServer::Answer("HTTP/1.1 200 OK", strBox);
          }) {
        WriteFile(dir.Path() / "ParvaneConfig.xml",
                  "<config><server_root>" + server.URL("/") +
                      "</server_root><boxname>alice</boxname></config>");
    }

    void SetBox(const std::string& str) {
        std::lock_guard lock(mutex);
        strBox = str;
    }

    std::unique_ptr<frmMain> Start() {
        auto w = std::make_unique<frmMain>(QString::fromStdString(dir.Str()));
        w->Load();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        // Registered with the panel's watcher: Qt does it on a thread of its
        // own, and the panel then reads the item.
        EXPECT_TRUE(guitest::WaitFor([] { return RegisteredItem().has_value(); }, 10000))
            << StatusTray().Log();
        return w;
    }

    // The registrations since this test's window came (the program runs
    // all its tests against one panel when run by hand).
    int Registrations() const { return StatusTray().Registrations() - iRegistrationsBefore; }

    // What the refresh timer does, n times: the count of ticks is what
    // matters, not the time between them (a real run waits 5 s for each).
    void Ticks(frmMain& w, int n) {
        for (int i = 0; i < n; ++i) {
            w.tmrRefresh_Timer();
            QTest::qWait(100);  // the panel gets to hear of whatever changed
        }
    }

    const int iRegistrationsBefore = StatusTray().Registrations();
    std::mutex mutex;
    std::string strBox = kFullBox;
    ScriptedServer server;
    TempDir dir;
};

}  // namespace

TEST_F(StatusNotifierTray, TheItemIsRegisteredOnceAndItsMenuStaysOpenOverTheTicks) {
    auto w = Start();
    ASSERT_TRUE(w->TaskBarIcon());
    EXPECT_TRUE(w->TaskBarIcon()->TrayPresent());
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_EQ(Registrations(), 1) << StatusTray().Log();

    // The user opens the icon's menu in the panel with the right button,
    // once the panel has read it: the panel's menu is the item's, not the
    // panel's own (which a click before would open).
    std::optional<QPoint> ptIcon;
    ASSERT_TRUE(guitest::WaitFor([&] { return (ptIcon = IconInPanel()).has_value(); }, 10000));
    ASSERT_TRUE(guitest::WaitFor([] { return StatusTray().MenuCalls("GetLayout") > 0; }, 10000))
        << StatusTray().Log();
    QTest::qWait(200);
    const int iOpenedBefore = MenuOpenings();
    ASSERT_TRUE(Xdotool("mousemove " + std::to_string(ptIcon->x()) + " " +
                        std::to_string(ptIcon->y()) + " click 3"));
    xcb_window_t menu = 0;
    ASSERT_TRUE(guitest::WaitFor([&] { return (menu = OpenMenuWindow()) != 0; }, 10000));
    EXPECT_TRUE(guitest::WaitFor([&] { return MenuOpenings() > iOpenedBefore; }, 5000))
        << "the panel opened a menu of its own\n"
        << StatusTray().MonitorLog();
    // The README's picture of the icon and its menu (scripts/screenshot-tray).
    const QByteArray folder = qgetenv("PARVANE_SCREENSHOTS");
    if (!folder.isEmpty()) {
        QTest::qWait(500);  // the menu painted
        auto* pX11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_get_geometry_reply_t* pGeometry = xcb_get_geometry_reply(
            pX11->connection(), xcb_get_geometry(pX11->connection(), menu), nullptr);
        ASSERT_NE(pGeometry, nullptr);
        const QRect rcMenu(pGeometry->x, pGeometry->y, pGeometry->width, pGeometry->height);
        free(pGeometry);
        const QRect rcShot = QRect(0, 0, 1, 1).united(rcMenu).adjusted(0, 0, 24, 16);
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(rcShot);
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(folder) + "/tray-xfce.png"));
    }

    // Twelve ticks, a minute of a real run: the item stays the one the
    // panel knows, and the menu stays open.
    Ticks(*w, 12);
    EXPECT_EQ(Registrations(), 1) << StatusTray().Log();
    EXPECT_EQ(StatusTray().RegisteredItems().size(), 1u);
    EXPECT_EQ(OpenMenuWindow(), menu);

    Xdotool("key Escape");
    EXPECT_TRUE(guitest::WaitFor([] { return OpenMenuWindow() == 0; }, 5000));
}

TEST_F(StatusNotifierTray, ActivateShowsTheHiddenWindowAndTheIconFollowsTheBox) {
    SetBox(kEmptyBox);
    auto w = Start();
    std::optional<Item> item = RegisteredItem();
    ASSERT_TRUE(item);

    // The panel's Activate, as a click on the icon sends it.
    w->hide();
    const QDBusMessage reply = CallItem(*item, QStringLiteral("org.kde.StatusNotifierItem"),
                                        QStringLiteral("Activate"), {0, 0});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_TRUE(guitest::WaitFor([&] { return w->isVisible(); }, 5000));

    // A real click on the icon in the panel does the same.
    w->hide();
    std::optional<QPoint> ptIcon;
    ASSERT_TRUE(guitest::WaitFor([&] { return (ptIcon = IconInPanel()).has_value(); }, 10000));
    ASSERT_TRUE(Xdotool("mousemove " + std::to_string(ptIcon->x()) + " " +
                        std::to_string(ptIcon->y()) + " click 1"));
    EXPECT_TRUE(guitest::WaitFor([&] { return w->isVisible(); }, 5000));

    // Nothing new: the empty folder, in the panel's picture too, and the
    // tip names the box. A new document: the full folder; read: empty again.
    // (While a notice about new documents is up, Qt's item shows it as its
    // tip instead.)
    EXPECT_EQ(w->Icon(), parvane::WindowIcon::EmptyFolder);
    EXPECT_EQ(ItemPicture(*item), Expected(Icons::EmptyFolder()));
    EXPECT_EQ(ItemTipTitle(*item), QStringLiteral("Parvane - alice: no new documents"));
    SetBox(kFullBox);
    Ticks(*w, 2);
    EXPECT_EQ(w->Icon(), parvane::WindowIcon::FullFolder);
    EXPECT_EQ(ItemPicture(*item), Expected(Icons::FullFolder()));
    SetBox(kEmptyBox);
    Ticks(*w, 2);
    EXPECT_EQ(ItemPicture(*item), Expected(Icons::EmptyFolder()));
    EXPECT_EQ(Registrations(), 1) << StatusTray().Log();
}

// The panel restarts (as after a crash or a change of desktop settings):
// the item is registered again with the new watcher, and then stays.
TEST_F(StatusNotifierTray, TheItemComesBackWhenThePanelRestarts) {
    auto w = Start();
    ASSERT_EQ(Registrations(), 1);
    StatusTray().StopPanel();
    ASSERT_FALSE(StatusTray().Bus().HasOwner("org.kde.StatusNotifierWatcher"));
    EXPECT_TRUE(guitest::WaitFor([&] { return !w->TaskBarIcon()->TrayPresent(); }, 5000));
    Ticks(*w, 2);
    std::string strWhy;
    ASSERT_TRUE(StatusTray().StartPanel(&strWhy)) << strWhy;
    Ticks(*w, 2);
    EXPECT_TRUE(guitest::WaitFor([] { return RegisteredItem().has_value(); }, 10000))
        << StatusTray().Log();
    const int iAfterRestart = Registrations();
    EXPECT_GE(iAfterRestart, 2);
    Ticks(*w, 6);
    EXPECT_EQ(Registrations(), iAfterRestart) << StatusTray().Log();

    // The new item is the live one: Activate shows the window.
    std::optional<Item> item = RegisteredItem();
    ASSERT_TRUE(item);
    w->hide();
    CallItem(*item, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"),
             {0, 0});
    EXPECT_TRUE(guitest::WaitFor([&] { return w->isVisible(); }, 5000));
}
