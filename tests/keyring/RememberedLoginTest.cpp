// SPDX-License-Identifier: GPL-3.0-or-later
// The login dialog and the main window with a Secret Service on the bus:
// the check box is offered, off, and a login kept with it spares the prompt
// at the next start.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "ApacheServer.h"
#include "DevServer.h"
#include "GuiTest.h"
#include "KeyedListView.h"
#include "SecretScan.h"
#include "SecretServiceStore.h"
#include "TempDir.h"
#include "frmLogin.h"
#include "frmMain.h"

using namespace parvane::test;

TEST(frmLoginWithAKeyring, OffersTheCheckBoxOffAndKeepsTheDesign) {
    frmLogin plain;
    EXPECT_EQ(plain.chkRemember, nullptr);
    EXPECT_EQ(plain.size(), QSize(250, 103));

    frmLogin dialog(nullptr, true);
    ASSERT_NE(dialog.chkRemember, nullptr);
    EXPECT_EQ(dialog.chkRemember->text(), "&Remember in the keyring");
    EXPECT_FALSE(dialog.chkRemember->isChecked());
    // Fields and keys where they were; the buttons one row lower. The
    // dialog is wider only when the check box's text needs it: never cut.
    EXPECT_EQ(dialog.height(), 127);
    const int iWider = dialog.width() - 250;
    EXPECT_GE(iWider, 0);
    EXPECT_GE(dialog.chkRemember->width(), dialog.chkRemember->sizeHint().width());
    EXPECT_TRUE(dialog.rect().contains(dialog.chkRemember->geometry()));
    EXPECT_EQ(dialog.chkRemember->x(), dialog.txtPassword->x());
    EXPECT_EQ(dialog.txtUserName->geometry(), plain.txtUserName->geometry());
    EXPECT_EQ(dialog.txtPassword->geometry(), plain.txtPassword->geometry());
    EXPECT_EQ(dialog.lblLabels[0]->geometry(), plain.lblLabels[0]->geometry());
    EXPECT_EQ(dialog.lblLabels[1]->geometry(), plain.lblLabels[1]->geometry());
    EXPECT_EQ(dialog.cmdOK->geometry(), plain.cmdOK->geometry().translated(iWider / 2, 24));
    EXPECT_EQ(dialog.cmdCancel->geometry(), plain.cmdCancel->geometry().translated(iWider / 2, 24));
    EXPECT_LE(dialog.chkRemember->geometry().bottom(), dialog.cmdOK->geometry().top());
    EXPECT_GE(dialog.chkRemember->geometry().top(), dialog.txtPassword->geometry().bottom());

    // Tab order: user name, password, the check box, OK, Cancel.
    auto nextTabStop = [](QWidget* pWidget) {
        do pWidget = pWidget->nextInFocusChain();
        while (!(pWidget->focusPolicy() & Qt::TabFocus));
        return pWidget;
    };
    EXPECT_EQ(nextTabStop(dialog.txtUserName), dialog.txtPassword);
    EXPECT_EQ(nextTabStop(dialog.txtPassword), dialog.chkRemember);
    EXPECT_EQ(nextTabStop(dialog.chkRemember), dialog.cmdOK);
    EXPECT_EQ(nextTabStop(dialog.cmdOK), dialog.cmdCancel);

    // Alt+R checks it; Alt+U and Alt+P still reach the text boxes.
    dialog.show();
    ASSERT_TRUE(guitest::Activate(&dialog));
    guitest::PressAccessKey(&dialog, Qt::Key_R);
    // An access key clicks the button as the mouse would, a moment later.
    EXPECT_TRUE(guitest::WaitFor([&] { return dialog.chkRemember->isChecked(); }));
    guitest::PressAccessKey(&dialog, Qt::Key_U);
    EXPECT_EQ(dialog.focusWidget(), dialog.txtUserName);
    guitest::PressAccessKey(&dialog, Qt::Key_P);
    EXPECT_EQ(dialog.focusWidget(), dialog.txtPassword);
}

TEST(frmMainWithAKeyring, ALoginKeptAtTheFirstStartSparesThePromptAtTheNext) {
    const auto since = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(2);
    TempDir users;
    const std::string strPassword = RandomSecret();
    RunWithInput({"htpasswd", "-ciB", (users.Path() / "users").string(), "ann"},
                 strPassword + "\n");
    DevServer server({.usersFile = users.Path() / "users", .fSeed = true});
    TempDir app;
    WriteFile(app.Path() / "ParvaneConfig.xml",
              "<config><server_root>" + server.BaseURL() +
                  "</server_root><boxname>alice</boxname></config>");

    int iLogins = 0;
    bool fOffered = false;
    {
        guitest::ModalDriver driver([&](QWidget* pModal) {
            auto* pLogin = qobject_cast<frmLogin*>(pModal);
            ASSERT_NE(pLogin, nullptr);
            ++iLogins;
            fOffered = pLogin->chkRemember && pLogin->chkRemember->isVisible();
            pLogin->txtUserName->setText("ann");
            pLogin->txtPassword->setText(QString::fromStdString(strPassword));
            if (pLogin->chkRemember) pLogin->chkRemember->setChecked(true);
            pLogin->cmdOK->click();
        });
        frmMain w(QString::fromStdString(app.Str()));
        w.Load();
        EXPECT_EQ(w.windowTitle(), "Parvane - alice");
    }
    EXPECT_EQ(iLogins, 1);
    EXPECT_TRUE(fOffered);
    parvane::SecretServiceStore store;
    ASSERT_TRUE(store.Find(server.BaseURL(), "alice"));
    EXPECT_EQ(store.Find(server.BaseURL(), "alice")->strPassword, strPassword);

    int iLater = 0;
    guitest::ModalDriver driver([&](QWidget* pModal) {
        ++iLater;
        if (auto* pDialog = qobject_cast<QDialog*>(pModal)) pDialog->reject();
    });
    frmMain w(QString::fromStdString(app.Str()));
    w.Load();
    EXPECT_EQ(iLater, 0);
    EXPECT_EQ(w.windowTitle(), "Parvane - alice");
    EXPECT_EQ(w.lvDocs->model()->rowCount(), 2);
    w.RemoveTaskBarIcon();

    // Through the windows too, the password went into the keyring only, and
    // there encrypted: no file of the session (keyrings, home, runtime
    // folder), the program's folder or the server holds it in the clear.
    const std::vector<std::string> secrets = {strPassword, Base64("ann:" + strPassword)};
    for (const std::filesystem::path& root :
         {std::filesystem::path(std::getenv("PARVANE_KEYRING_SESSION")), app.Path(),
          server.Root()}) {
        for (const std::string& strFile : FilesHolding(root, secrets, since))
            ADD_FAILURE() << "the password is in the clear in " << strFile;
    }
}
