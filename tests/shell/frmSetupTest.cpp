// SPDX-License-Identifier: GPL-3.0-or-later
// The first-run set-up on a real display: from no configuration (or one that
// lacks a value) through the dialog to the first refresh.
#include <gtest/gtest.h>

#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <filesystem>
#include <sstream>

#include "ApacheServer.h"
#include "DevServer.h"
#include "GuiTest.h"
#include "KeyedListView.h"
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
// After a Cancel at the first run: the set-up again, or the end.
const char kSetUpOrQuit[] =
    "Parvane needs a server and a box to work with. Set them up now, or quit Parvane?";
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
    w.RemoveTaskBarIcon();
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
    // The question after the Cancel is left without a choice: that is Quit.
    EXPECT_FALSE(w.Load());
    EXPECT_EQ(walk.messages, (QStringList{kMissing, kSetUpOrQuit}));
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
        EXPECT_EQ(walk.messages,
                  (QStringList{"Configuration element server_root missing, please add it to "
                               "ParvaneConfig.xml.",
                               kSetUpOrQuit}));
        EXPECT_EQ(walk.strRootShown, "");
        EXPECT_EQ(walk.strBoxShown, "alice");
        EXPECT_EQ(ReadFile(program.Path() / "ParvaneConfig.xml"), strFile);  // not rewritten
        EXPECT_EQ(w.windowTitle(), "Form1");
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
    ASSERT_EQ(walk.messages.size(), 3);
    EXPECT_EQ(walk.messages[0], kMissing);
    EXPECT_EQ(walk.messages[2], kSetUpOrQuit);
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
    }
}

// Cancel at the first run asks what now: "Set up…" brings the dialog back
// (and the program then starts with what it saved); nothing is a dead end.
TEST_F(SetupTest, CancelAtTheFirstRunOffersTheSetUpAgain) {
    Walk walk;
    int iQuestions = 0;
    auto driver = std::make_unique<guitest::ModalDriver>(
        [&](QWidget* pModal) {
            if (auto* pBox = qobject_cast<QMessageBox*>(pModal)) {
                walk.messages << pBox->text();
                if (pBox->text() != kSetUpOrQuit) {
                    pBox->accept();
                    return;
                }
                ++iQuestions;
                for (QAbstractButton* pButton : pBox->buttons())
                    if (pButton->text() == "&Set up\u2026") pButton->click();
            } else if (auto* pLogin = qobject_cast<frmLogin*>(pModal)) {
                ++walk.iLogins;
                pLogin->txtUserName->setText(kUser);
                pLogin->txtPassword->setText(kPassword);
                pLogin->cmdOK->click();
            } else if (auto* pSetup = qobject_cast<frmSetup*>(pModal)) {
                ++walk.iSetups;
                QTimer::singleShot(0, pSetup, [&, pSetup] {
                    if (walk.iSetups == 1) {
                        pSetup->cmdCancel->click();
                        return;
                    }
                    pSetup->txtServerRoot->setText(QString::fromStdString(server->BaseURL()));
                    pSetup->txtBoxName->setText("alice");
                    pSetup->cmdSave->click();
                });
            }
        },
        5000, /*fEvery=*/true);
    frmMain w(QString::fromStdString(program.Str()));
    EXPECT_TRUE(w.Load());
    EXPECT_FALSE(driver->TimedOut());
    EXPECT_EQ(iQuestions, 1);
    EXPECT_EQ(walk.iSetups, 2);
    EXPECT_TRUE(fs::exists(places.ConfigFile()));
    EXPECT_EQ(w.windowTitle(), "Parvane - alice");
}

// The set-up's access keys are all different (Save has Alt+S).
TEST_F(SetupTest, EveryAccessKeyIsOnOneControlOnly) {
    frmMain w(QString::fromStdString(program.Str()));
    frmSetup dialog(w.inbox(), "", "");
    QStringList keys;
    for (QLabel* pLabel : dialog.findChildren<QLabel*>())
        if (pLabel->buddy()) keys << QKeySequence::mnemonic(pLabel->text()).toString();
    for (QPushButton* pButton : dialog.findChildren<QPushButton*>())
        if (!QKeySequence::mnemonic(pButton->text()).isEmpty())
            keys << QKeySequence::mnemonic(pButton->text()).toString();
    EXPECT_EQ(keys.size(), 5) << keys.join(" ").toStdString();  // Cancel has Alt+L
    EXPECT_EQ(keys.removeDuplicates(), 0) << keys.join(" ").toStdString();
    // Alt+R goes to the server root, Alt+S saves.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    guitest::PressAccessKey(&dialog, Qt::Key_B);
    guitest::PressAccessKey(&dialog, Qt::Key_R);
    EXPECT_EQ(dialog.focusWidget(), dialog.txtServerRoot);
}

// A configured start: the window, then "Settings…" from its menus.
class SettingsTest : public SetupTest {
protected:
    void SetUp() override {
        WriteFile(program.Path() / "ParvaneConfig.xml",
                  "<config><server_root>" + server->BaseURL() +
                      "</server_root><boxname>alice</boxname><note>kept</note></config>");
    }
    std::string Config() const { return ReadFile(program.Path() / "ParvaneConfig.xml"); }
    std::size_t Reads(const std::string& strPath) const {
        std::size_t n = 0;
        std::istringstream log(server->RequestLog());
        for (std::string strLine; std::getline(log, strLine);)
            if (strLine.rfind("GET " + strPath + " ", 0) == 0) ++n;
        return n;
    }
};

// "Settings…" opens the set-up filled in; another box saved there is the
// one the next refresh reads, and the window starts afresh with it.
TEST_F(SettingsTest, ChangingTheBoxMakesTheNextRefreshReadIt) {
    Walk walk;
    auto driver = Drive(walk, [&](frmSetup* pSetup) {
        pSetup->txtBoxName->setText("bob");
        pSetup->cmdSave->click();
    });
    frmMain w(QString::fromStdString(program.Str()));
    w.tmrRefresh->stop();
    ASSERT_TRUE(w.Load());
    ASSERT_EQ(w.windowTitle(), "Parvane - alice");
    const int iLoginsBefore = walk.iLogins;
    server->ClearRequestLog();

    w.mnuSettings->trigger();

    EXPECT_FALSE(driver->TimedOut());
    EXPECT_EQ(walk.iSetups, 1);
    EXPECT_EQ(walk.strRootShown, QString::fromStdString(server->BaseURL()));
    EXPECT_EQ(walk.strBoxShown, "alice");
    EXPECT_NE(Config().find("<boxname>bob</boxname>"), std::string::npos) << Config();
    EXPECT_NE(Config().find("<note>kept</note>"), std::string::npos) << Config();
    EXPECT_EQ(Reads("/boxes/bob.box"), 1u) << server->RequestLog();
    EXPECT_EQ(w.windowTitle(), "Parvane - bob");
    EXPECT_EQ(walk.iLogins, iLoginsBefore) << "the same server keeps its login";
    QStringList docs;
    for (int i = 0; i < w.lvDocs->model()->rowCount(); ++i)
        docs << w.lvDocs->model()->index(i, 0).data().toString();
    EXPECT_FALSE(docs.contains("welcome.txt")) << docs.join(" ").toStdString();

    w.tmrRefresh_Timer();
    EXPECT_EQ(Reads("/boxes/bob.box"), 2u);
    EXPECT_EQ(Reads("/boxes/alice.box"), 0u);
}

// Save after a Check that found no box asks first: "Go back" (Alt+G) keeps
// the dialog and the file as they were; "Save all the same" (Alt+A) saves.
TEST_F(SettingsTest, SaveAfterAFailedCheckAsks) {
    Walk walk;
    QStringList questions;
    bool fStillOpen = false;
    std::string strConfigBetween;
    auto driver = std::make_unique<guitest::ModalDriver>(
        [&](QWidget* pModal) {
            if (auto* pBox = qobject_cast<QMessageBox*>(pModal)) {
                questions << pBox->text();
                // By their access keys, as the keyboard alone answers.
                guitest::AnswerByAccessKey(pBox, questions.size() == 1 ? Qt::Key_G : Qt::Key_A);
            } else if (auto* pLogin = qobject_cast<frmLogin*>(pModal)) {
                pLogin->txtUserName->setText(kUser);
                pLogin->txtPassword->setText(kPassword);
                pLogin->cmdOK->click();
            } else if (auto* pSetup = qobject_cast<frmSetup*>(pModal)) {
                QTimer::singleShot(0, pSetup, [&, pSetup] {
                    pSetup->txtBoxName->setText("nobody");
                    pSetup->cmdCheck->click();
                    walk.strFound = pSetup->lblFound->text();
                    pSetup->cmdSave->click();  // asks; Go back
                    fStillOpen = pSetup->isVisible();
                    strConfigBetween = Config();
                    pSetup->cmdSave->click();  // asks; Save all the same
                });
            }
        },
        5000, /*fEvery=*/true);
    frmMain w(QString::fromStdString(program.Str()));
    w.tmrRefresh->stop();
    ASSERT_TRUE(w.Load());
    w.mnuSettings->trigger();
    EXPECT_FALSE(driver->TimedOut());
    EXPECT_TRUE(walk.strFound.contains("There is no box \"nobody\""))
        << walk.strFound.toStdString();
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].contains("did not find the box \"nobody\""))
        << questions[0].toStdString();
    EXPECT_TRUE(fStillOpen);
    EXPECT_NE(strConfigBetween.find("<boxname>alice</boxname>"), std::string::npos);
    EXPECT_NE(Config().find("<boxname>nobody</boxname>"), std::string::npos) << Config();
}

// A wrong password brings the prompt back saying it was not accepted, with
// the user name kept; the right one then goes on.
TEST_F(SettingsTest, AWrongPasswordIsSaidAndTheUserNameKept) {
    int iLogins = 0;
    QString strSecondUser, strSecondPassword, strSaid;
    bool fFocusOnPassword = false;
    auto driver = std::make_unique<guitest::ModalDriver>(
        [&](QWidget* pModal) {
            auto* pLogin = qobject_cast<frmLogin*>(pModal);
            ASSERT_NE(pLogin, nullptr);
            if (++iLogins == 1) {
                EXPECT_EQ(pLogin->lblRejected, nullptr);
                QTest::keyClicks(pLogin->txtUserName, kUser);
                pLogin->txtPassword->setText("wrong");
                pLogin->cmdOK->click();
                return;
            }
            ASSERT_NE(pLogin->lblRejected, nullptr);
            strSaid = pLogin->lblRejected->text();
            strSecondUser = pLogin->txtUserName->text();
            strSecondPassword = pLogin->txtPassword->text();
            fFocusOnPassword = pLogin->focusWidget() == pLogin->txtPassword;
            QTest::keyClicks(pLogin->txtPassword, kPassword);
            QTest::keyClick(pLogin->txtPassword, Qt::Key_Return);
        },
        5000, /*fEvery=*/true);
    frmMain w(QString::fromStdString(program.Str()));
    w.tmrRefresh->stop();
    ASSERT_TRUE(w.Load());
    EXPECT_FALSE(driver->TimedOut());
    EXPECT_EQ(iLogins, 2);
    EXPECT_TRUE(strSaid.contains("not accepted")) << strSaid.toStdString();
    EXPECT_EQ(strSecondUser, kUser);
    EXPECT_EQ(strSecondPassword, "");
    EXPECT_TRUE(fFocusOnPassword);
    // The login typed at the second prompt is tried at once.
    EXPECT_EQ(w.windowTitle(), "Parvane - alice");
}

// "Settings…" as a person sees it: filled in, every text whole. Saved as
// docs/settings.png by scripts/screenshots-views.
TEST_F(SettingsTest, TheSettingsAsAPicture) {
    QImage shot;
    QString strRoot, strBox;
    bool fAllShown = true;
    auto driver = std::make_unique<guitest::ModalDriver>(
        [&](QWidget* pModal) {
            if (auto* pLogin = qobject_cast<frmLogin*>(pModal)) {
                pLogin->txtUserName->setText(kUser);
                pLogin->txtPassword->setText(kPassword);
                pLogin->cmdOK->click();
            } else if (auto* pSetup = qobject_cast<frmSetup*>(pModal)) {
                QTimer::singleShot(0, pSetup, [&, pSetup] {
                    pSetup->cmdCheck->click();
                    QTest::qWait(100);
                    strRoot = pSetup->txtServerRoot->text();
                    strBox = pSetup->txtBoxName->text();
                    for (QLabel* pLabel : pSetup->findChildren<QLabel*>())
                        fAllShown = fAllShown && pLabel->isVisible() &&
                                    pLabel->width() >= pLabel->minimumSizeHint().width();
                    shot = pSetup->screen()
                               ->grabWindow(0, pSetup->frameGeometry().x(),
                                            pSetup->frameGeometry().y(),
                                            pSetup->frameGeometry().width(),
                                            pSetup->frameGeometry().height())
                               .toImage();
                    pSetup->cmdCancel->click();
                });
            }
        },
        5000, /*fEvery=*/true);
    frmMain w(QString::fromStdString(program.Str()));
    w.tmrRefresh->stop();
    ASSERT_TRUE(w.Load());
    w.mnuSettings->trigger();
    EXPECT_FALSE(driver->TimedOut());
    EXPECT_EQ(strRoot, QString::fromStdString(server->BaseURL()));
    EXPECT_EQ(strBox, "alice");
    EXPECT_TRUE(fAllShown);
    ASSERT_FALSE(shot.isNull());
    const QByteArray folder = qgetenv("PARVANE_SCREENSHOTS");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(folder) + "/settings.png"));
    }
}
