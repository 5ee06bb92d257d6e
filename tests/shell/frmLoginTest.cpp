// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "GuiTest.h"
#include "QtPrompts.h"
#include "frmLogin.h"
#include "frmMain.h"

namespace {

TEST(frmLogin, ControlsAsDesigned) {
    frmLogin dlg;
    EXPECT_EQ(dlg.windowTitle(), "Login");
    EXPECT_FALSE(dlg.fOK);
    EXPECT_EQ(dlg.size(), QSize(250, 103));
    EXPECT_EQ(dlg.minimumSize(), QSize(250, 103));
    EXPECT_EQ(dlg.maximumSize(), QSize(250, 103));
    const Qt::WindowFlags flags = dlg.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);

    EXPECT_EQ(dlg.lblLabels[0]->text(), "&User Name:");
    EXPECT_EQ(dlg.lblLabels[0]->geometry(), QRect(7, 10, 72, 18));
    EXPECT_EQ(dlg.lblLabels[0]->buddy(), dlg.txtUserName);
    EXPECT_EQ(dlg.txtUserName->geometry(), QRect(86, 9, 155, 23));
    EXPECT_EQ(dlg.lblLabels[1]->text(), "&Password:");
    EXPECT_EQ(dlg.lblLabels[1]->geometry(), QRect(7, 36, 72, 18));
    EXPECT_EQ(dlg.lblLabels[1]->buddy(), dlg.txtPassword);
    EXPECT_EQ(dlg.txtPassword->geometry(), QRect(86, 35, 155, 23));
    EXPECT_EQ(dlg.txtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dlg.cmdOK->text(), "&OK");
    EXPECT_EQ(dlg.cmdOK->geometry(), QRect(33, 68, 76, 26));
    EXPECT_TRUE(dlg.cmdOK->isDefault());
    EXPECT_EQ(dlg.cmdCancel->text(), "&Cancel");
    EXPECT_EQ(dlg.cmdCancel->geometry(), QRect(140, 68, 76, 26));
    EXPECT_FALSE(dlg.cmdCancel->isDefault());
    EXPECT_TRUE(dlg.txtUserName->text().isEmpty());
    EXPECT_TRUE(dlg.txtPassword->text().isEmpty());

    // Tab order: user name, password, OK, Cancel; the labels take no focus.
    auto nextTabStop = [](QWidget* pWidget) {
        do pWidget = pWidget->nextInFocusChain();
        while (!(pWidget->focusPolicy() & Qt::TabFocus));
        return pWidget;
    };
    EXPECT_EQ(nextTabStop(dlg.txtUserName), dlg.txtPassword);
    EXPECT_EQ(nextTabStop(dlg.txtPassword), dlg.cmdOK);
    EXPECT_EQ(nextTabStop(dlg.cmdOK), dlg.cmdCancel);
    EXPECT_EQ(nextTabStop(dlg.cmdCancel), dlg.txtUserName);
}

// Given the server that asks: a sentence and the host on a line of its own
// above the boxes, which keep their places relative to each other; a long
// host is cut in the middle, the tip holding it whole.
TEST(frmLogin, NamesTheServerThatAsks) {
    frmLogin plain;
    const QString strLong =
        QStringLiteral("a-very-long-host-name-for-a-box-server.branch-office.example.org:8443");
    for (const QString& strServer : {QStringLiteral("files.example.org"), strLong}) {
        SCOPED_TRACE(strServer.toStdString());
        for (bool fRemember : {false, true}) {
            frmLogin dlg(nullptr, fRemember, {}, {}, strServer);
            ASSERT_NE(dlg.lblAsks, nullptr);
            ASSERT_NE(dlg.lblServer, nullptr);
            EXPECT_EQ(dlg.lblAsks->text(), "The server asks you to log in:");
            EXPECT_LE(dlg.lblAsks->sizeHint().width(), dlg.lblAsks->width());
            EXPECT_EQ(dlg.lblServer->toolTip(), strServer);
            if (strServer == strLong) {
                EXPECT_NE(dlg.lblServer->text(), strServer);
                EXPECT_TRUE(dlg.lblServer->text().contains(QChar(0x2026)));
                EXPECT_TRUE(dlg.lblServer->text().endsWith(QStringLiteral(":8443")));
            } else {
                EXPECT_EQ(dlg.lblServer->text(), strServer);
            }
            EXPECT_LE(dlg.lblServer->fontMetrics().horizontalAdvance(dlg.lblServer->text()),
                      dlg.lblServer->width());
            // The sentence, the host, then the boxes; all inside.
            EXPECT_LE(dlg.lblAsks->geometry().bottom(), dlg.lblServer->geometry().top());
            EXPECT_LE(dlg.lblServer->geometry().bottom(), dlg.txtUserName->geometry().top());
            for (QWidget* pChild : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                EXPECT_TRUE(dlg.rect().contains(pChild->geometry()))
                    << pChild->metaObject()->className();
            const int iDown = dlg.txtUserName->y() - plain.txtUserName->y();
            EXPECT_GT(iDown, 0);
            EXPECT_EQ(dlg.txtPassword->geometry(),
                      plain.txtPassword->geometry().translated(0, iDown));
            EXPECT_EQ(dlg.lblLabels[0]->geometry(),
                      plain.lblLabels[0]->geometry().translated(0, iDown));
        }
    }
    // Without a server: as designed.
    EXPECT_EQ(plain.lblAsks, nullptr);
    EXPECT_EQ(plain.lblServer, nullptr);
}

TEST(frmLogin, TheServerIsNamedByItsHost) {
    struct Case {
        const char* pszRoot;
        const char* pszShown;
    } cases[] = {
        {"https://files.example.org/inbox", "files.example.org"},
        {"http://127.0.0.1:8080/", "127.0.0.1:8080"},
        {"https://files.example.org:443/x/", "files.example.org"},
        {"http://files.example.org:443/", "files.example.org:443"},
        // A login written into the address is never shown.
        {"https://alice:s3cret@files.example.org/inbox", "files.example.org"},
        {"http://[::1]:8000/", "[::1]:8000"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frmMain::ServerHost(c.pszRoot).toStdString(), c.pszShown) << c.pszRoot;
}

TEST(frmLogin, CentredOnTheScreenAndKeptOutOfTheTaskbar) {
    QWidget owner;
    owner.setGeometry(0, 0, 200, 100);
    owner.show();
    frmLogin dlg(&owner);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const QPoint ptScreen = owner.screen()->availableGeometry().center();
    EXPECT_LE((dlg.frameGeometry().center() - ptScreen).manhattanLength(), 40);
    // A transient window of the owner: window managers keep it out of the
    // taskbar.
    EXPECT_EQ(dlg.windowHandle()->transientParent(), owner.windowHandle());
}

// What the user does inside the open dialog, keys going where its focus is.
// The dialog's own focus widget, not the application's: other test programs
// share the display and may take the activation for a moment.
QWidget* FocusIn() {
    QWidget* pModal = QApplication::activeModalWidget();
    return pModal && pModal->focusWidget() ? pModal->focusWidget() : pModal;
}
void Type(const QString& strText) { QTest::keyClicks(FocusIn(), strText); }
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Access keys need the dialog to be the active window.
    if (QWidget* pModal = QApplication::activeModalWidget(); pModal && !pModal->isActiveWindow()) {
        (void)guitest::Activate(pModal, 1000);
    }
    QTest::keyClick(FocusIn(), key, modifiers);
}

struct LoginCase {
    const char* pszName;
    std::function<void(frmLogin*)> actions;
    bool fOK;
    const char* pszUserName;
    const char* pszPassword;
};

class LoginKeys : public ::testing::TestWithParam<LoginCase> {};

TEST_P(LoginKeys, GiveTheAnswer) {
    const LoginCase& c = GetParam();
    QWidget owner;
    owner.show();
    QtPrompts prompts(&owner);
    bool fFocusAtOpen = false;
    guitest::ModalDriver driver([&](QWidget* pModal) {
        auto* pLogin = qobject_cast<frmLogin*>(pModal);
        ASSERT_NE(pLogin, nullptr);
        fFocusAtOpen = pLogin->focusWidget() == pLogin->txtUserName;
        c.actions(pLogin);
    });
    const parvane::LoginAnswer answer = prompts.ShowLogin();
    EXPECT_TRUE(driver.Ran());
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_TRUE(fFocusAtOpen);
    EXPECT_EQ(answer.fOK, c.fOK);
    EXPECT_EQ(answer.strUserName, c.pszUserName);
    EXPECT_EQ(answer.strPassword, c.pszPassword);
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, LoginKeys,
    ::testing::Values(LoginCase{"OkWithEmptyBoxes",
                                [](frmLogin* d) { QTest::mouseClick(d->cmdOK, Qt::LeftButton); },
                                true, "", ""},
                      LoginCase{"EnterInUserName",
                                [](frmLogin*) {
                                    Type("ann");
                                    Key(Qt::Key_Return);
                                },
                                true, "ann", ""},
                      LoginCase{"AltPThenEnterInPassword",
                                [](frmLogin*) {
                                    Key(Qt::Key_P, Qt::AltModifier);
                                    Type("s3cret");
                                    Key(Qt::Key_Enter);
                                },
                                true, "", "s3cret"},
                      LoginCase{"TabMovesOnAndAltUComesBack",
                                [](frmLogin*) {
                                    Type("bob");
                                    Key(Qt::Key_Tab);
                                    Type("pw");
                                    // Focus by access key selects the box's text, so
                                    // typing replaces it.
                                    Key(Qt::Key_U, Qt::AltModifier);
                                    Type("eve");
                                    Key(Qt::Key_Return);
                                },
                                true, "eve", "pw"},
                      LoginCase{"Escape",
                                [](frmLogin*) {
                                    Type("ann");
                                    Key(Qt::Key_Escape);
                                },
                                false, "", ""},
                      LoginCase{"CancelButton",
                                [](frmLogin* d) {
                                    Type("ann");
                                    QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
                                },
                                false, "", ""},
                      LoginCase{"CloseBox",
                                [](frmLogin* d) {
                                    Type("ann");
                                    guitest::SendCloseRequest(d);
                                },
                                false, "", ""}),
    [](const ::testing::TestParamInfo<LoginCase>& info) {
        return std::string(info.param.pszName);
    });

TEST(frmLogin, PasswordShowsOnlyStars) {
    frmLogin dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QTest::keyClicks(dlg.txtPassword, "hunter2");
    EXPECT_EQ(dlg.txtPassword->text(), "hunter2");
    EXPECT_EQ(dlg.txtPassword->displayText(), "*******");
}

TEST(frmLogin, EachPromptStartsEmpty) {
    QWidget owner;
    owner.show();
    QtPrompts prompts(&owner);
    {
        guitest::ModalDriver driver([](QWidget*) {
            Type("ann");
            Key(Qt::Key_Tab);
            Type("pw");
            Key(Qt::Key_Return);
        });
        const parvane::LoginAnswer first = prompts.ShowLogin();
        EXPECT_TRUE(first.fOK);
        EXPECT_EQ(first.strUserName, "ann");
    }
    QString strUser = "unset", strPassword = "unset";
    guitest::ModalDriver driver([&](QWidget* pModal) {
        auto* pLogin = qobject_cast<frmLogin*>(pModal);
        ASSERT_NE(pLogin, nullptr);
        strUser = pLogin->txtUserName->text();
        strPassword = pLogin->txtPassword->text();
        Key(Qt::Key_Escape);
    });
    const parvane::LoginAnswer second = prompts.ShowLogin();
    EXPECT_FALSE(second.fOK);
    EXPECT_EQ(strUser, "");
    EXPECT_EQ(strPassword, "");
}

// After a login the server refused: said at the top, the user name kept,
// the password empty and where the typing goes.
TEST(frmLogin, ARefusedLoginIsSaidAndTheUserNameKept) {
    frmLogin plain;
    frmLogin dlg(nullptr, false, parvane::LoginQuestion{"ann", true});
    EXPECT_EQ(plain.lblRejected, nullptr);
    ASSERT_NE(dlg.lblRejected, nullptr);
    EXPECT_TRUE(dlg.lblRejected->text().contains("not accepted"));
    EXPECT_EQ(dlg.txtUserName->text(), "ann");
    EXPECT_EQ(dlg.txtPassword->text(), "");
    EXPECT_GT(dlg.height(), plain.height());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.focusWidget(), dlg.txtPassword);
    // Nothing overlaps: the line sits above the user name.
    EXPECT_LE(dlg.lblRejected->geometry().bottom(), dlg.txtUserName->geometry().top());
    EXPECT_TRUE(dlg.rect().contains(dlg.cmdOK->geometry()));
}

// Where no keyring answers, "Remember in the keyring" is there greyed out,
// with the reason under it; with a keyring it can be ticked.
TEST(frmLogin, RememberIsGreyedOutWithAReasonWithoutAKeyring) {
    frmLogin without(nullptr, false, {}, "No keyring (Secret Service) answers on this desktop.");
    ASSERT_NE(without.chkRemember, nullptr);
    EXPECT_FALSE(without.chkRemember->isEnabled());
    ASSERT_NE(without.lblNoKeyring, nullptr);
    EXPECT_TRUE(without.lblNoKeyring->text().contains("No keyring"));
    EXPECT_TRUE(without.rect().contains(without.lblNoKeyring->geometry()));
    EXPECT_LE(without.lblNoKeyring->geometry().bottom(), without.cmdOK->geometry().top());
    frmLogin with(nullptr, true);
    ASSERT_NE(with.chkRemember, nullptr);
    EXPECT_TRUE(with.chkRemember->isEnabled());
    EXPECT_EQ(with.lblNoKeyring, nullptr);
    // As the prompts make it: the offer asked when the dialog opens.
    QtPrompts prompts;
    prompts.SetOfferRemember([] {
        return QtPrompts::KeyringOffer{false, QStringLiteral("No keyring here.")};
    });
    bool fGreyed = false;
    guitest::ModalDriver driver([&](QWidget* pModal) {
        auto* pLogin = qobject_cast<frmLogin*>(pModal);
        ASSERT_NE(pLogin, nullptr);
        fGreyed = pLogin->chkRemember && !pLogin->chkRemember->isEnabled();
        Key(Qt::Key_Escape);
    });
    prompts.ShowLogin();
    EXPECT_TRUE(driver.Ran());
    EXPECT_TRUE(fGreyed);
}

}  // namespace
