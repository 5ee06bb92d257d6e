// SPDX-License-Identifier: GPL-3.0-or-later
// The notification-area icon on a real X display, with trayer as the tray.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "GuiTest.h"
#include "Icons.h"
#include "TempDir.h"
#include "TrayHost.h"
#include "TrayIcon.h"
#include "frmMain.h"

using parvane::test::TrayHost;

namespace {

QIcon PlainIcon(Qt::GlobalColor color) {
    QPixmap pixmap(32, 32);
    pixmap.fill(color);
    return QIcon(pixmap);
}

QImage Picture(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }

// Lets Qt's event loop run until the condition holds or the time is up.
template <class Cond>
bool WaitUntil(Cond cond, int iTimeoutMs = 3000) {
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
        if (timer.elapsed() > iTimeoutMs) return false;
        QTest::qWait(20);
    }
    return true;
}

// The X window Qt made for the docked icon (one per tray icon of ours).
QWidget* TrayIconWidget() {
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (qstrcmp(pWidget->metaObject()->className(), "QSystemTrayIconSys") == 0) return pWidget;
    return nullptr;
}

bool DockedIn(const TrayHost& host) {
    QWidget* pWidget = TrayIconWidget();
    return pWidget && host.IsDockedWindow(static_cast<std::uint32_t>(pWidget->winId()));
}

struct Owner {
    QWidget window;
    QMenu menu;
    Owner() {
        window.setWindowTitle("tray owner");
        window.setWindowIcon(PlainIcon(Qt::yellow));
        menu.addAction("&Show Parvane");
        menu.addAction("E&xit");
    }
};

}  // namespace

TEST(TrayIcon, CutsTheTipToSixtyThreeCharacters) {
    const QString str63(63, QChar('a'));
    const QString strSmile = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
    struct Case {
        QString strTip;
        QString strShown;
    } cases[] = {
        {"", ""},
        {"Parvane Application", "Parvane Application"},
        {str63, str63},
        {str63 + "b", str63},
        {str63 + "bcdef", str63},
        // A pair across the cut goes whole, rather than leaving half of it.
        {QString(62, QChar('a')) + strSmile, QString(62, QChar('a'))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrayIcon::CutTip(c.strTip), c.strShown) << c.strTip.toStdString();
        EXPECT_LE(TrayIcon::CutTip(c.strTip).size(), TrayIcon::kTipLength);
    }

    Owner owner;
    TrayIcon tray(&owner.window, &owner.menu);
    tray.Add(str63 + "xyz");
    EXPECT_EQ(tray.Icon()->toolTip(), str63);
    tray.Update("Parvane - alice");
    EXPECT_EQ(tray.Icon()->toolTip(), "Parvane - alice");
}

TEST(TrayIcon, PictureFollowsTheOwnerAtTheNextUpdate) {
    Owner owner;
    TrayIcon tray(&owner.window, &owner.menu);
    tray.Add("Parvane Application");
    EXPECT_EQ(Picture(tray.Icon()->icon()), Picture(PlainIcon(Qt::yellow)));

    owner.window.setWindowIcon(PlainIcon(Qt::blue));
    EXPECT_EQ(Picture(tray.Icon()->icon()), Picture(PlainIcon(Qt::yellow)));  // not at once
    tray.Update("Parvane - alice");
    EXPECT_EQ(Picture(tray.Icon()->icon()), Picture(PlainIcon(Qt::blue)));
}

TEST(TrayIcon, ClicksActOnTheOwner) {
    using Reason = QSystemTrayIcon::ActivationReason;
    enum class Before { Hidden, InFront, Behind, Minimized };
    struct Case {
        const char* pszName;
        Before before;
        std::vector<Reason> clicks;
        bool fVisibleAfter;
    } cases[] = {
        {"double-click, hidden", Before::Hidden, {QSystemTrayIcon::DoubleClick}, true},
        {"double-click, in front", Before::InFront, {QSystemTrayIcon::DoubleClick}, true},
        {"click, hidden", Before::Hidden, {QSystemTrayIcon::Trigger}, true},
        {"click, in front", Before::InFront, {QSystemTrayIcon::Trigger}, false},
        {"click, shown but not active", Before::Behind, {QSystemTrayIcon::Trigger}, true},
        {"click, minimized", Before::Minimized, {QSystemTrayIcon::Trigger}, true},
        // An XEmbed tray reports a double-click as a click and then the
        // double-click: the window toggles once, or not at all.
        {"XEmbed double-click, hidden",
         Before::Hidden,
         {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick},
         true},
        {"XEmbed double-click, in front",
         Before::InFront,
         {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick},
         true},
        {"two clicks, in front",
         Before::InFront,
         {QSystemTrayIcon::Trigger, QSystemTrayIcon::Trigger},
         false},
        {"right click, hidden", Before::Hidden, {QSystemTrayIcon::Context}, false},
        {"middle click, hidden", Before::Hidden, {QSystemTrayIcon::MiddleClick}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        Owner owner;
        TrayIcon tray(&owner.window, &owner.menu);
        QSignalSpy shown(&tray, &TrayIcon::OwnerShown);
        tray.Add("Parvane Application");
        QWidget other;  // takes the activation from the owner
        switch (c.before) {
            case Before::Hidden:
                owner.window.hide();
                break;
            case Before::InFront:
                owner.window.show();
                ASSERT_TRUE(guitest::Activate(&owner.window));
                break;
            case Before::Behind:
                owner.window.show();
                other.show();
                ASSERT_TRUE(guitest::Activate(&other));
                break;
            case Before::Minimized:
                owner.window.showMinimized();
                break;
        }
        QTest::qWait(100);  // the window's state settles as a user's click would find it
        // Other test programs share the display and may take the activation
        // meanwhile: made active again right before the click.
        if (c.before == Before::InFront) {
            ASSERT_TRUE(guitest::Activate(&owner.window));
        }
        for (Reason reason : c.clicks) emit tray.Icon()->activated(reason);
        // Past the time a double-click may take, for a hide that waits for it.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        EXPECT_EQ(owner.window.isVisible(), c.fVisibleAfter);
        if (c.fVisibleAfter) {
            EXPECT_FALSE(owner.window.isMinimized());
        }
        const bool fDoubleClick =
            std::count(c.clicks.begin(), c.clicks.end(), QSystemTrayIcon::DoubleClick) > 0;
        const bool fAskedToShow = c.fVisibleAfter && (c.before != Before::InFront || fDoubleClick);
        EXPECT_EQ(shown.count() > 0, fAskedToShow);
    }
}

TEST(TrayIcon, RightClickMenuIsTheOwnersAndMessageClickShowsTheWindow) {
    Owner owner;
    TrayIcon tray(&owner.window, &owner.menu);
    tray.Add("Parvane Application");
    ASSERT_EQ(tray.Icon()->contextMenu(), &owner.menu);
    QStringList texts;
    for (QAction* pAction : tray.Icon()->contextMenu()->actions()) texts << pAction->text();
    EXPECT_EQ(texts, QStringList({"&Show Parvane", "E&xit"}));

    owner.window.hide();
    emit tray.Icon()->messageClicked();
    QApplication::processEvents();
    EXPECT_TRUE(owner.window.isVisible());
}

TEST(TrayIcon, DocksAndComesBackAfterTheTrayHostRestarts) {
    TrayHost host;
    ASSERT_TRUE(host.Start()) << "trayer did not take the tray on " << host.Display();
    ASSERT_TRUE(WaitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));

    Owner owner;
    TrayIcon tray(&owner.window, &owner.menu);
    tray.Add("Parvane Application");
    ASSERT_TRUE(WaitUntil([&] { return tray.IsDocked() && DockedIn(host); }));

    // Real clicks on the docked icon: one click brings the hidden window
    // back, and so does a double-click, which leaves it shown.
    owner.window.hide();
    QTest::mouseClick(TrayIconWidget(), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return owner.window.isVisible(); }));
    owner.window.hide();
    QTest::mouseDClick(TrayIconWidget(), Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return owner.window.isVisible(); }));
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_TRUE(owner.window.isVisible());

    // The tray goes away and a new one comes: the next updates dock again.
    host.Stop();
    ASSERT_TRUE(WaitUntil([&] { return !QSystemTrayIcon::isSystemTrayAvailable(); }));
    tray.Update("Parvane - alice");
    ASSERT_TRUE(host.Start());
    EXPECT_TRUE(WaitUntil([&] {
        tray.Update("Parvane - alice");
        return tray.IsDocked() && DockedIn(host);
    }));
    EXPECT_EQ(tray.Icon()->toolTip(), "Parvane - alice");

    // A tray that dropped the icon without restarting gets it back too.
    tray.Icon()->hide();
    ASSERT_TRUE(WaitUntil([&] { return !DockedIn(host); }));
    tray.Update("Parvane - alice");
    EXPECT_TRUE(WaitUntil([&] { return tray.IsDocked() && DockedIn(host); }));

    // Removing takes it out of the tray and deletes it.
    QPointer<QSystemTrayIcon> pIcon = tray.Icon();
    tray.Remove();
    EXPECT_TRUE(pIcon.isNull());
    EXPECT_TRUE(WaitUntil([&] { return TrayIconWidget() == nullptr; }));
    EXPECT_TRUE(host.FindDockedIcon(QCoreApplication::applicationName().toStdString()) ==
                    std::nullopt ||
                TrayIconWidget() == nullptr);
    tray.Update("ignored after removal");  // must not bring it back
    EXPECT_EQ(tray.Icon(), nullptr);
}

TEST(TrayIcon, WithoutTrayItSaysSoOnceAndKeepsGoing) {
    TrayHost host;
    ASSERT_TRUE(host.Reserve());
    ASSERT_FALSE(host.TrayOwned()) << "another tray manager runs on " << host.Display();
    ASSERT_TRUE(WaitUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }));

    Owner owner;
    owner.window.show();
    TrayIcon tray(&owner.window, &owner.menu);
    testing::internal::CaptureStderr();
    tray.Add("Parvane Application");
    tray.Update("Parvane - alice");
    tray.Update("Parvane - alice");
    const std::string strErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(strErr.begin(), strErr.end(), '\n'), 1) << strErr;
    EXPECT_NE(strErr.find("notification area"), std::string::npos) << strErr;
    EXPECT_TRUE(owner.window.isVisible());

    // A tray that comes later still gets the icon.
    ASSERT_TRUE(host.Start());
    EXPECT_TRUE(WaitUntil([&] {
        tray.Update("Parvane - alice");
        return tray.IsDocked() && DockedIn(host);
    }));
}

TEST(WindowTray, FollowsTheMainWindowAndGoesWithExit) {
    parvane::test::TempDir appDir;
    frmMain form(QString::fromStdString(appDir.Str()));
    EXPECT_EQ(form.TaskBarIcon(), nullptr);
    form.AddTaskBarIcon("Parvane Application");
    ASSERT_NE(form.TaskBarIcon(), nullptr);
    QSystemTrayIcon* pIcon = form.TaskBarIcon()->Icon();
    EXPECT_EQ(pIcon->toolTip(), "Parvane Application");
    EXPECT_EQ(Picture(pIcon->icon()), Picture(Icons::DesignFolder()));

    // The window's menu is the icon's right-click menu: its two entries, one
    // to log in that shows only after a cancelled login prompt, and the
    // start-at-login switch.
    ASSERT_EQ(pIcon->contextMenu(), form.mnuTaskBar);
    QStringList texts, shown;
    for (QAction* pAction : form.mnuTaskBar->actions()) {
        texts << pAction->text();
        if (pAction->isVisible()) shown << pAction->text();
    }
    EXPECT_EQ(texts,
              QStringList({"&Show Parvane", QString::fromUtf8("Send a &file\u2026"),
                           QString::fromUtf8("&Log in\u2026"), QString::fromUtf8("Setti&ngs\u2026"),
                           "S&tart at login", "E&xit"}));
    EXPECT_EQ(shown,
              QStringList({"&Show Parvane", QString::fromUtf8("Send a &file\u2026"),
                           QString::fromUtf8("Setti&ngs\u2026"), "S&tart at login", "E&xit"}));

    // A refresh changes the window's icon; the tray follows at the update.
    form.SetIcon(parvane::WindowIcon::FullFolder);
    EXPECT_EQ(Picture(pIcon->icon()), Picture(Icons::DesignFolder()));
    form.UpdateTaskBarIcon(
        "Parvane - alice and a tip far too long for any notification area to hold");
    EXPECT_EQ(Picture(pIcon->icon()), Picture(Icons::FullFolder()));
    EXPECT_EQ(pIcon->toolTip(), "Parvane - alice and a tip far too long for any notification are");

    // The hidden window comes back on a double-click.
    form.hide();
    emit pIcon->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(form.isVisible());

    // Exit unloads the window, and the unload removes the icon.
    QPointer<QSystemTrayIcon> pGone = pIcon;
    form.mnuTBExit->trigger();
    EXPECT_EQ(form.TaskBarIcon(), nullptr);
    EXPECT_TRUE(pGone.isNull());
    form.UpdateTaskBarIcon("after the unload");  // brings no icon back
    EXPECT_EQ(form.TaskBarIcon(), nullptr);
}

TEST(WindowTray, AWindowDestroyedWithoutUnloadTakesTheIconAlong) {
    parvane::test::TempDir appDir;
    QPointer<TrayIcon> pTray;
    QPointer<QSystemTrayIcon> pIcon;
    {
        frmMain form(QString::fromStdString(appDir.Str()));
        form.AddTaskBarIcon("Parvane Application");
        pTray = form.TaskBarIcon();
        ASSERT_FALSE(pTray.isNull());
        pIcon = pTray->Icon();
        ASSERT_FALSE(pIcon.isNull());
    }
    EXPECT_TRUE(pTray.isNull());
    EXPECT_TRUE(pIcon.isNull());
}

// Each window has an icon of its own: one window's icon follows only it,
// and its removal leaves the other's in place.
TEST(WindowTray, EachWindowKeepsItsOwnIcon) {
    parvane::test::TempDir firstDir, secondDir;
    frmMain first(QString::fromStdString(firstDir.Str()));
    frmMain second(QString::fromStdString(secondDir.Str()));
    first.AddTaskBarIcon("first");
    second.AddTaskBarIcon("second");
    ASSERT_NE(first.TaskBarIcon(), nullptr);
    ASSERT_NE(second.TaskBarIcon(), nullptr);
    EXPECT_NE(first.TaskBarIcon(), second.TaskBarIcon());
    EXPECT_EQ(first.TaskBarIcon()->Icon()->contextMenu(), first.mnuTaskBar);
    EXPECT_EQ(second.TaskBarIcon()->Icon()->contextMenu(), second.mnuTaskBar);

    second.SetIcon(parvane::WindowIcon::FullFolder);
    second.UpdateTaskBarIcon("second, updated");
    EXPECT_EQ(first.TaskBarIcon()->Icon()->toolTip(), "first");
    EXPECT_EQ(Picture(first.TaskBarIcon()->Icon()->icon()), Picture(Icons::DesignFolder()));
    EXPECT_EQ(second.TaskBarIcon()->Icon()->toolTip(), "second, updated");
    EXPECT_EQ(Picture(second.TaskBarIcon()->Icon()->icon()), Picture(Icons::FullFolder()));

    // A click on one icon shows its own window only.
    first.hide();
    second.hide();
    emit second.TaskBarIcon()->Icon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(second.isVisible());
    EXPECT_FALSE(first.isVisible());

    QPointer<QSystemTrayIcon> pFirstIcon = first.TaskBarIcon()->Icon();
    first.RemoveTaskBarIcon();
    EXPECT_TRUE(pFirstIcon.isNull());
    EXPECT_EQ(first.TaskBarIcon(), nullptr);
    ASSERT_NE(second.TaskBarIcon(), nullptr);
    EXPECT_EQ(second.TaskBarIcon()->Icon()->toolTip(), "second, updated");
    first.UpdateTaskBarIcon("first again");  // the removed icon stays removed
    EXPECT_EQ(first.TaskBarIcon(), nullptr);
}
