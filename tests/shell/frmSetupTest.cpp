// SPDX-License-Identifier: GPL-3.0-or-later
// The first-run set-up on a real display: from no configuration (or one that
// lacks a value) through the dialog to the first refresh.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <filesystem>

#include "ApacheServer.h"
#include "DevServer.h"
#include "GuiTest.h"
#include "KeyedListView.h"
#include "TaskBarSupport.h"
#include "TempDir.h"
#include "UserPlaces.h"
#include "frmLogin.h"
#include "frmMain.h"
#include "frmSetup.h"

namespace fs = std::filesystem;
using parvane::test::DevServer;
using parvane::test::DevServerOptions;
using parvane::test::ReadFile;
using parvane::test::ScopedUserPlaces;
using parvane::test::TempDir;
using parvane::test::WriteFile;

namespace {

const char kMissing[] =
    "Configuration file missing, please create ParvaneConfig.xml and configure it properly.";
const char kUser[] = "alice";
const char kPassword[] = "set-up-secret";

// What the dialogs showed and what the test did in them, in order.
struct Walk {
    QStringList messages;
    int iSetups = 0;
    int iLogins = 0;
    QString strRootShown, strBoxShown;  // the set-up's texts when it opened
    QString strFound;                   // what Check said
};

// A dev server with the sample boxes behind a login.
class SetupTest : public ::testing::Test {
protected:
    SetupTest() {
        parvane::test::RunWithInput({"htpasswd", "-ciB", (users.Path() / "users").string(), kUser},
                                    std::string(kPassword) + "\n");
        DevServerOptions options;
        options.fSeed = true;
        options.fFaults = true;  // for the request log
        options.usersFile = users.Path() / "users";
        server = std::make_unique<DevServer>(options);
    }
    ~SetupTest() override { RemoveTaskBarIcon(); }

    // Answers every dialog of a start-up: message boxes with Enter, the
    // login with alice's password, the set-up with onSetup.
    std::unique_ptr<guitest::ModalDriver> Drive(Walk& walk,
                                                std::function<void(frmSetup*)> onSetup) {
        return std::make_unique<guitest::ModalDriver>(
            [&walk, onSetup](QWidget* pModal) {
                if (auto* pBox = qobject_cast<QMessageBox*>(pModal)) {
                    walk.messages << pBox->text();
                    pBox->accept();
                } else if (auto* pLogin = qobject_cast<frmLogin*>(pModal)) {
                    ++walk.iLogins;
                    pLogin->txtUserName->setText(kUser);
                    pLogin->txtPassword->setText(kPassword);
                    pLogin->cmdOK->click();
                } else if (auto* pSetup = qobject_cast<frmSetup*>(pModal)) {
                    ++walk.iSetups;
                    walk.strRootShown = pSetup->txtServerRoot->text();
                    walk.strBoxShown = pSetup->txtBoxName->text();
                    // From the dialog's own event loop, not the driver's
                    // timer, so the driver can answer the dialogs that
                    // open inside (a timer does not fire inside its own slot).
                    QTimer::singleShot(0, pSetup, [pSetup, onSetup] { onSetup(pSetup); });
                }
            },
            5000, /*fEvery=*/true);
    }

    TempDir users;
    std::unique_ptr<DevServer> server;
    ScopedUserPlaces places;
    TempDir program;  // the program's folder
};

}  // namespace

TEST_F(SetupTest, NewUserGoesFromNoConfigurationToTheFirstRefresh) {
    Walk walk;
    auto driver = Drive(walk, [&](frmSetup* pSetup) {
        QTest::keyClicks(pSetup->txtServerRoot, QString::fromStdString(server->BaseURL()));
        guitest::PressAccessKey(pSetup, Qt::Key_B);
        QTest::keyClicks(pSetup->focusWidget(), "alice");
        pSetup->cmdCheck->click();  // the login prompt comes up inside
        walk.strFound = pSetup->lblFound->text();
        pSetup->cmdSave->click();
    });
    frmMain w(QString::fromStdString(program.Str()));
    w.Load();
    EXPECT_FALSE(driver->TimedOut());

    EXPECT_EQ(walk.messages, QStringList{kMissing});
    EXPECT_EQ(walk.iSetups, 1);
    EXPECT_EQ(walk.strRootShown, "");
    EXPECT_EQ(walk.strBoxShown, "");
    EXPECT_TRUE(walk.strFound.startsWith("Found the box \"alice\": "))
        << walk.strFound.toStdString();
    // One login for Check; the first refresh goes on with it.
    EXPECT_EQ(walk.iLogins, 1);

    // Written among the user's places; nothing beside the program.
    const std::string strConfig = ReadFile(places.ConfigFile());
    EXPECT_NE(strConfig.find("<server_root>" + server->BaseURL() + "</server_root>"),
              std::string::npos)
        << strConfig;
    EXPECT_NE(strConfig.find("<boxname>alice</boxname>"), std::string::npos) << strConfig;
    EXPECT_EQ(strConfig.find(kPassword), std::string::npos);
    EXPECT_TRUE(fs::is_directory(places.CacheFolder()));
    EXPECT_TRUE(fs::is_empty(program.Path()));
    for (const auto& entry : fs::directory_iterator(places.ConfigFile().parent_path()))
        EXPECT_EQ(entry.path().filename(), "ParvaneConfig.xml");  // no temporary file left

    // Started as if the file had been there: the first refresh read the box.
    EXPECT_EQ(w.windowTitle(), "Parvane - alice");
    EXPECT_GT(w.lvDocs->model()->rowCount(), 0);
    EXPECT_EQ(w.lvBoxes->model()->rowCount(), 2);

    // The next start finds the configuration and asks nothing about it.
    RemoveTaskBarIcon();
    driver.reset();
    Walk second;
    auto driver2 = Drive(second, [](frmSetup* pSetup) { pSetup->reject(); });
    frmMain w2(QString::fromStdString(program.Str()));
    w2.Load();
    EXPECT_TRUE(second.messages.isEmpty());
    EXPECT_EQ(second.iSetups, 0);
    EXPECT_EQ(second.iLogins, 1);
    EXPECT_EQ(w2.windowTitle(), "Parvane - alice");
}

TEST_F(SetupTest, CancelLeavesEverythingAsWithoutTheDialog) {
    Walk walk;
    auto driver = Drive(walk, [](frmSetup* pSetup) { pSetup->cmdCancel->click(); });
    frmMain w(QString::fromStdString(program.Str()));
    w.Load();
    EXPECT_EQ(walk.messages, QStringList{kMissing});
    EXPECT_EQ(walk.iSetups, 1);
    EXPECT_EQ(walk.iLogins, 0);
    EXPECT_FALSE(fs::exists(places.ConfigFile()));
    EXPECT_EQ(w.windowTitle(), "Form1");
    EXPECT_EQ(w.lvDocs->model()->rowCount(), 0);
    EXPECT_TRUE(server->RequestLog().empty()) << server->RequestLog();
}

TEST_F(SetupTest, AConfigurationLackingAValueSaysWhichAndOffersWhatItHolds) {
    // A typo for server_root beside the program; the rest of the file is the
    // user's and stays.
    const std::string strFile = "<config>\n  <serverroot>" + server->BaseURL() +
                                "</serverroot>\n  <boxname>alice</boxname>\n"
                                "  <note>kept</note>\n</config>\n";
    WriteFile(program.Path() / "ParvaneConfig.xml", strFile);
    {
        Walk walk;
        auto driver = Drive(walk, [](frmSetup* pSetup) { pSetup->cmdCancel->click(); });
        frmMain w(QString::fromStdString(program.Str()));
        w.Load();
        EXPECT_EQ(
            walk.messages,
            QStringList{
                "Configuration element server_root missing, please add it to ParvaneConfig.xml."});
        EXPECT_EQ(walk.strRootShown, "");
        EXPECT_EQ(walk.strBoxShown, "alice");
        EXPECT_EQ(ReadFile(program.Path() / "ParvaneConfig.xml"), strFile);  // not rewritten
        EXPECT_EQ(w.windowTitle(), "Form1");
        RemoveTaskBarIcon();
    }
    Walk walk;
    auto driver = Drive(walk, [&](frmSetup* pSetup) {
        pSetup->txtServerRoot->setText(QString::fromStdString(server->BaseURL()));
        pSetup->cmdSave->click();
    });
    frmMain w(QString::fromStdString(program.Str()));
    w.Load();
    EXPECT_EQ(walk.iSetups, 1);
    const std::string strSaved = ReadFile(program.Path() / "ParvaneConfig.xml");
    EXPECT_NE(strSaved.find("<server_root>" + server->BaseURL() + "</server_root>"),
              std::string::npos)
        << strSaved;
    EXPECT_NE(strSaved.find("<note>kept</note>"), std::string::npos) << strSaved;
    EXPECT_NE(strSaved.find("<boxname>alice</boxname>"), std::string::npos) << strSaved;
    EXPECT_FALSE(fs::exists(places.ConfigFile()));  // the portable file is the one
    EXPECT_EQ(walk.iLogins, 1);
    EXPECT_EQ(w.windowTitle(), "Parvane - alice");
    EXPECT_TRUE(fs::is_directory(program.Path() / "cache"));
}

TEST_F(SetupTest, AFolderThatCannotBeWrittenIsNamedAndNothingIsWritten) {
    // The user's config folder lies under a plain file, so it cannot be made.
    WriteFile(program.Path() / "file", "x");
    setenv("XDG_CONFIG_HOME", (program.Path() / "file" / "config").c_str(), 1);
    Walk walk;
    QString strRefusedAt;
    bool fStillOpen = false;
    auto driver = Drive(walk, [&](frmSetup* pSetup) {
        pSetup->txtServerRoot->setText(QString::fromStdString(server->BaseURL()));
        pSetup->txtBoxName->setText("alice");
        pSetup->cmdSave->click();  // the message box comes up inside
        fStillOpen = pSetup->isVisible();
        pSetup->cmdCancel->click();
    });
    frmMain w(QString::fromStdString(program.Str()));
    w.Load();
    ASSERT_EQ(walk.messages.size(), 2);
    EXPECT_EQ(walk.messages[0], kMissing);
    const std::string strFolder = (program.Path() / "file" / "config" / "parvane").string();
    EXPECT_TRUE(walk.messages[1].contains(QString::fromStdString(strFolder)))
        << walk.messages[1].toStdString();
    EXPECT_TRUE(walk.messages[1].contains("cannot be written")) << walk.messages[1].toStdString();
    EXPECT_TRUE(fStillOpen);
    EXPECT_EQ(ReadFile(program.Path() / "file"), "x");
    EXPECT_EQ(w.windowTitle(), "Form1");
}

TEST_F(SetupTest, ValuesThatCannotWorkAreRefusedInTheDialog) {
    struct Case {
        const char* pszRoot;
        const char* pszBox;
        const char* pszSays;
    };
    const Case cases[] = {
        {"ftp://server/inbox", "alice", "web address"},
        {"server/inbox", "alice", "web address"},
        {"http://server/inbox", "../alice", "plain name"},
        {"http://server/inbox", "", "plain name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszRoot + std::string(" ") + c.pszBox);
        Walk walk;
        QString strSaid;
        auto driver = Drive(walk, [&](frmSetup* pSetup) {
            pSetup->txtServerRoot->setText(c.pszRoot);
            pSetup->txtBoxName->setText(c.pszBox);
            pSetup->cmdSave->click();
            strSaid = pSetup->lblFound->text();
            pSetup->cmdCancel->click();
        });
        frmMain w(QString::fromStdString(program.Str()));
        w.Load();
        EXPECT_TRUE(strSaid.contains(c.pszSays)) << strSaid.toStdString();
        EXPECT_FALSE(fs::exists(places.ConfigFile()));
        RemoveTaskBarIcon();
    }
}
