// SPDX-License-Identifier: GPL-3.0-or-later
// The notices on the desktop's notification service: a recorder of Notify
// calls of the test's own on a private session bus checks what each notice
// carries, the replacing of one notice by the next, and that a click on it
// brings the window up with the document it names.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <memory>

#include "AppId.h"
#include "DevServer.h"
#include "DocsActions.h"
#include "GuiTest.h"
#include "Icons.h"
#include "NotificationRecorder.h"
#include "NotificationService.h"
#include "SessionBus.h"
#include "TempDir.h"
#include "frmMain.h"

namespace {

using parvane::test::DevServer;
using parvane::test::NotificationRecorder;
using parvane::test::SessionBus;
using parvane::test::TempDir;
using parvane::test::WriteFile;

// How long a wait for the bus may take on a busy machine.
constexpr int kWaitMs = 20000;

// A document name that is markup if read as such.
const char kMarkupName[] = "Tom &amp; <b>Jerry</b>.doc";

QJsonObject Parse(const std::string& strCall) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(strCall)).object();
}

// A private bus, and this process's connection to it under a name of its own.
class OnPrivateBus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.Start()) << "dbus-daemon did not start";
        connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(bus.Address()),
                                          QStringLiteral("notices-%1").arg(++iConnection)));
        ASSERT_TRUE(connection->isConnected());
    }
    void TearDown() override {
        const QString strName = connection->name();
        connection.reset();
        QDBusConnection::disconnectFromBus(strName);
    }
    // Waits for the recorder to have n calls; them.
    std::vector<QJsonObject> WaitForCalls(NotificationRecorder& recorder, std::size_t n) {
        std::vector<std::string> calls;
        guitest::WaitFor(
            [&] {
                calls = recorder.Calls();
                return calls.size() >= n;
            },
            kWaitMs);
        std::vector<QJsonObject> parsed;
        for (const std::string& strCall : calls) parsed.push_back(Parse(strCall));
        return parsed;
    }

    SessionBus bus;
    std::unique_ptr<QDBusConnection> connection;
    static inline int iConnection = 0;
};

using NotificationServiceTest = OnPrivateBus;

TEST_F(NotificationServiceTest, NoticesCarryWhatTheDesktopNeedsAndReplaceEachOther) {
    struct Case {
        std::vector<std::string> capabilities;
        QString strBodyShown;  // what the server is sent for kMarkupName
    } cases[] = {
        {{"actions", "body", "body-markup", "sound"}, "Tom &amp;amp; &lt;b&gt;Jerry&lt;/b&gt;.doc"},
        // A server that shows the body as it is gets it as it is.
        {{"actions", "body"}, kMarkupName},
    };
    for (const Case& c : cases) {
        const std::string strCase = c.capabilities.back();
        NotificationRecorder recorder(bus, c.capabilities);
        std::string strWhy;
        ASSERT_TRUE(recorder.Start(&strWhy)) << strWhy;
        NotificationService notices(*connection);
        ASSERT_TRUE(notices.IsAvailable());
        EXPECT_EQ(notices.PlaysSounds(), strCase == "sound");

        const QImage picture = Icons::FullFolder().pixmap(QSize(48, 48)).toImage();
        ASSERT_TRUE(notices.Show({"Parvane", kMarkupName, picture, "message-new-instant", "a"}));
        std::vector<QJsonObject> calls = WaitForCalls(recorder, 1);
        ASSERT_EQ(calls.size(), 1u) << strCase;
        const QJsonObject first = calls[0];
        EXPECT_EQ(first["app_name"].toString(), "Parvane");
        EXPECT_EQ(first["app_icon"].toString(), parvane::kAppId);
        EXPECT_EQ(first["summary"].toString(), "Parvane");
        EXPECT_EQ(first["body"].toString(), c.strBodyShown) << strCase;
        EXPECT_EQ(first["replaces_id"].toInt(), 0);
        EXPECT_EQ(first["actions"].toArray(), QJsonArray({"default", "Show"}));
        const QJsonObject hints = first["hints"].toObject();
        EXPECT_EQ(hints["urgency"].toInt(), 1);  // normal: low goes unseen on some desktops
        EXPECT_EQ(first["urgency_type"].toString(), "y");
        EXPECT_EQ(hints["desktop-entry"].toString(), parvane::kAppId);
        EXPECT_EQ(hints["sound-name"].toString(), "message-new-instant");
        const QJsonObject image = hints["image-data"].toObject();
        EXPECT_EQ(image["width"].toInt(), 48);
        EXPECT_EQ(image["height"].toInt(), 48);
        EXPECT_EQ(image["stride"].toInt(), 48 * 4);
        EXPECT_EQ(image["channels"].toInt(), 4);
        EXPECT_TRUE(image["alpha"].toBool());
        EXPECT_EQ(image["bytes"].toInt(), 48 * 48 * 4);

        // The next one takes the place of the one still up.
        ASSERT_TRUE(guitest::WaitFor([&] { return notices.ShownId() != 0; }, kWaitMs));
        const int idFirst = first["id"].toInt();
        ASSERT_TRUE(notices.Show({"Parvane", "New document: b", {}, {}, "b"}));
        calls = WaitForCalls(recorder, 2);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1]["replaces_id"].toInt(), idFirst);
        EXPECT_EQ(calls[1]["id"].toInt(), idFirst);
        EXPECT_FALSE(calls[1]["hints"].toObject().contains("sound-name"));
        EXPECT_FALSE(calls[1]["hints"].toObject().contains("image-data"));

        // Once the user has dismissed it, the next one is a notice of its own.
        recorder.Close(static_cast<unsigned>(idFirst));
        ASSERT_TRUE(guitest::WaitFor([&] { return notices.ShownId() == 0; }, kWaitMs));
        ASSERT_TRUE(notices.Show({"Parvane", "New document: c", {}, {}, "c"}));
        calls = WaitForCalls(recorder, 3);
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[2]["replaces_id"].toInt(), 0);
        EXPECT_NE(calls[2]["id"].toInt(), idFirst);

        // Its default action names what it is about; another notice's
        // does nothing.
        ASSERT_TRUE(guitest::WaitFor([&] { return notices.ShownId() != 0; }, kWaitMs));
        QSignalSpy invoked(&notices, &NotificationService::Invoked);
        recorder.Invoke(notices.ShownId() + 100, "default");
        recorder.Invoke(notices.ShownId(), "default", "the-token");
        ASSERT_TRUE(guitest::WaitFor([&] { return invoked.count() > 0; }, kWaitMs));
        guitest::WaitFor([&] { return false; }, 200);
        ASSERT_EQ(invoked.count(), 1);
        EXPECT_EQ(invoked[0][0].value<std::string>(), "c");
        EXPECT_EQ(invoked[0][1].toString(), "the-token");
        recorder.Stop();
        ASSERT_TRUE(guitest::WaitFor([&] { return !notices.IsAvailable(); }, kWaitMs));
    }
}

TEST_F(NotificationServiceTest, WithoutAServerThereIsNoNotice) {
    NotificationService notices(*connection);
    EXPECT_FALSE(notices.IsAvailable());
    EXPECT_FALSE(notices.Show({"Parvane", "New document: a", {}, {}, "a"}));
    EXPECT_TRUE(notices.Capabilities().isEmpty());
}

// The window's notices, from the refreshes of a real box on the dev server.
class WindowNotices : public OnPrivateBus {
protected:
    WindowNotices() {
        WriteFile(dir.Path() / "ParvaneConfig.xml",
                  "<config><server_root>" + server.BaseURL() +
                      "</server_root><boxname>alice</boxname></config>");
    }
    void WriteBox(const std::string& strDocs) {
        WriteFile(server.Root() / "boxes/alice.box",
                  "<box><box_list><boxname>bob</boxname></box_list><documents>" + strDocs +
                      "</documents></box>");
    }

    DevServer server{{.fSeed = true}};
    TempDir dir;
};

TEST_F(WindowNotices, OneNoticePerTickAndItsClickShowsTheDocument) {
    NotificationRecorder recorder(bus, {"actions", "body", "body-markup"});
    std::string strWhy;
    ASSERT_TRUE(recorder.Start(&strWhy)) << strWhy;
    WriteBox("<document new=\"no\">minutes.txt</document>");
    auto w = std::make_unique<frmMain>(QString::fromStdString(dir.Str()));
    w->UseNotificationBus(*connection);
    w->tmrRefresh->stop();
    w->Load();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QSignalSpy notices(w.get(), &frmMain::NoticeShown);

    // Three in one tick: one notice that counts them.
    WriteBox(
        "<document new=\"no\">minutes.txt</document><document new=\"yes\">a.doc</document>"
        "<document new=\"yes\">b.doc</document><document new=\"yes\">c.doc</document>");
    w->tmrRefresh_Timer();
    std::vector<QJsonObject> calls = WaitForCalls(recorder, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["body"].toString(), "3 new documents");
    EXPECT_EQ(calls[0]["hints"].toObject()["urgency"].toInt(), 1);
    EXPECT_EQ(calls[0]["hints"].toObject()["desktop-entry"].toString(), parvane::kAppId);
    EXPECT_EQ(calls[0]["hints"].toObject()["image-data"].toObject()["width"].toInt(), 48);
    // The beep is the platform's on X11: the server is not asked for one.
    EXPECT_FALSE(calls[0]["hints"].toObject().contains("sound-name"));
    ASSERT_TRUE(guitest::WaitFor([&] { return w->Notices().ShownId() != 0; }, kWaitMs));

    // The next tick's notice replaces it, the name escaped for the markup.
    WriteBox(
        "<document new=\"no\">minutes.txt</document><document new=\"yes\">a.doc</document>"
        "<document new=\"yes\">b.doc</document><document new=\"yes\">c.doc</document>"
        "<document new=\"yes\">Tom &amp;amp; &lt;b&gt;Jerry&lt;/b&gt;.doc</document>");
    WriteFile(server.Root() / "documents" / kMarkupName, "x");
    w->tmrRefresh_Timer();
    calls = WaitForCalls(recorder, 2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1]["body"].toString(),
              "New document: Tom &amp;amp; &lt;b&gt;Jerry&lt;/b&gt;.doc");
    EXPECT_EQ(calls[1]["replaces_id"].toInt(), calls[0]["id"].toInt());
    // A quiet tick says nothing.
    w->tmrRefresh_Timer();
    guitest::WaitFor([&] { return false; }, 300);
    EXPECT_EQ(recorder.Calls().size(), 2u);
    EXPECT_EQ(notices.count(), 2);

    // The window was put away; a click on the notice brings it up with the
    // document the notice names as the current one.
    w->Docs().MakeCurrent("a.doc");
    w->hide();
    ASSERT_TRUE(guitest::WaitFor([&] { return !w->isVisible(); }, kWaitMs));
    // Activated once is what the click does: other test programs on the
    // display may take the activation right after.
    bool fActivated = false;
    const QMetaObject::Connection focus =
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, [&](QWindow* pWindow) {
            fActivated = fActivated || (pWindow && pWindow == w->windowHandle());
        });
    recorder.Invoke(static_cast<unsigned>(calls[1]["id"].toInt()), "default");
    ASSERT_TRUE(guitest::WaitFor([&] { return w->isVisible(); }, kWaitMs));
    ASSERT_NE(w->Docs().SelectedItem(), nullptr);
    EXPECT_EQ(w->Docs().SelectedItem()->Key, kMarkupName);
    EXPECT_EQ(w->Docs().SelectedNames(), std::vector<std::string>{kMarkupName});
    EXPECT_TRUE(guitest::WaitFor([&] { return fActivated || w->isActiveWindow(); }, 20000));
    QObject::disconnect(focus);
}

}  // namespace
