// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "GuiTest.h"
#include "QtPrompts.h"
#include "frmDescription.h"

namespace {

TEST(QtPrompts, MsgBoxHasTitleTextAndOnlyOK) {
    QWidget owner;
    owner.show();
    QtPrompts prompts(&owner);
    QString strTitle, strText;
    int iButtons = -1;
    guitest::ModalDriver driver([&](QWidget* pModal) {
        auto* pBox = qobject_cast<QMessageBox*>(pModal);
        ASSERT_NE(pBox, nullptr);
        strTitle = pBox->windowTitle();
        strText = pBox->text();
        iButtons = static_cast<int>(pBox->buttons().size());
        QTest::keyClick(pBox, Qt::Key_Escape);  // Esc is the OK of a lone OK
    });
    prompts.MsgBox("Nothing to send.", "Parvane");
    EXPECT_TRUE(driver.Ran());
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_EQ(strTitle, "Parvane");
    EXPECT_EQ(strText, "Nothing to send.");
    EXPECT_EQ(iButtons, 1);
}

struct InputCase {
    const char* pszName;
    std::function<void(QInputDialog*)> actions;
    std::optional<std::string> expected;
};

class InputBoxAnswers : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputBoxAnswers, AsTheUserLeavesIt) {
    const InputCase& c = GetParam();
    QtPrompts prompts;
    QString strLabel, strTitle, strShown;
    guitest::ModalDriver driver([&](QWidget* pModal) {
        auto* pDialog = qobject_cast<QInputDialog*>(pModal);
        ASSERT_NE(pDialog, nullptr);
        strLabel = pDialog->labelText();
        strTitle = pDialog->windowTitle();
        strShown = pDialog->findChild<QLineEdit*>()->text();
        c.actions(pDialog);
    });
    parvane::NameQuestion question;
    question.strPrompt = "Another name:";
    question.strTitle = "Parvane";
    question.strDefault = "plan.doc";
    const std::optional<std::string> answer = prompts.AskNewName(question);
    EXPECT_TRUE(driver.Ran());
    EXPECT_EQ(strLabel, "Another name:");
    EXPECT_EQ(strTitle, "Parvane");
    EXPECT_EQ(strShown, "plan.doc");
    EXPECT_EQ(answer, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, InputBoxAnswers,
    ::testing::Values(
        InputCase{"DefaultTaken",
                  [](QInputDialog* d) { QTest::keyClick(d->focusWidget(), Qt::Key_Return); },
                  std::string("plan.doc")},
        InputCase{"Typed",
                  [](QInputDialog* d) {
                      QLineEdit* pEdit = d->findChild<QLineEdit*>();
                      pEdit->selectAll();
                      QTest::keyClicks(pEdit, "Budget 2027");
                      QTest::keyClick(pEdit, Qt::Key_Return);
                  },
                  std::string("Budget 2027")},
        InputCase{"EmptiedIsEmptyNotCancel",
                  [](QInputDialog* d) {
                      d->findChild<QLineEdit*>()->clear();
                      QTest::keyClick(d->focusWidget(), Qt::Key_Return);
                  },
                  std::string()},
        InputCase{"Escape",
                  [](QInputDialog* d) { QTest::keyClick(d->focusWidget(), Qt::Key_Escape); },
                  std::nullopt},
        InputCase{"CloseBox", [](QInputDialog* d) { guitest::SendCloseRequest(d); }, std::nullopt}),
    [](const ::testing::TestParamInfo<InputCase>& info) {
        return std::string(info.param.pszName);
    });

// Two dropped files give two description prompts: each says which document
// and which box it is for, under the sentence, and starts empty. OK sends
// what was typed; "Send without description", Escape and the close box send
// with an empty description; "Don't send" stops the sending.
struct DescriptionCase {
    const char* pszName;
    std::function<void(frmDescription*)> actions;
    bool fSend;
    std::string strDescription;
};

class DescriptionAnswers : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(DescriptionAnswers, AsTheUserLeavesIt) {
    const DescriptionCase& c = GetParam();
    QtPrompts prompts;
    QString strPrompt, strFor, strTitle, strShown;
    guitest::ModalDriver driver([&](QWidget* pModal) {
        auto* pDialog = qobject_cast<frmDescription*>(pModal);
        ASSERT_NE(pDialog, nullptr);
        strPrompt = pDialog->lblPrompt->text();
        strFor = pDialog->lblFor->text();
        strTitle = pDialog->windowTitle();
        strShown = pDialog->txtDescription->text();
        c.actions(pDialog);
    });
    parvane::DescriptionQuestion question;
    question.strPrompt = "Please enter a short description of this file.";
    question.strTitle = "File Description";
    question.strName = "plan.doc";
    question.strLocalFile = "/home/alice/plan.doc";
    question.strBox = "bob";
    const parvane::DescriptionAnswer answer = prompts.AskDescription(question);
    ASSERT_TRUE(driver.Ran());
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_EQ(strPrompt, "Please enter a short description of this file.");
    EXPECT_TRUE(strFor.contains("plan.doc"));
    EXPECT_TRUE(strFor.contains("\"bob\""));
    EXPECT_EQ(strTitle, "File Description");
    EXPECT_EQ(strShown, "");
    EXPECT_EQ(answer.fSend, c.fSend);
    EXPECT_EQ(answer.strDescription, c.strDescription);
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, DescriptionAnswers,
    ::testing::Values(
        DescriptionCase{"TypedAndEnter",
                        [](frmDescription* d) {
                            QTest::keyClicks(d->txtDescription, "Budget 2027");
                            QTest::keyClick(d->txtDescription, Qt::Key_Return);
                        },
                        true, "Budget 2027"},
        DescriptionCase{"EscapeSendsWithout",
                        [](frmDescription* d) {
                            QTest::keyClicks(d->txtDescription, "typed");
                            QTest::keyClick(d->focusWidget(), Qt::Key_Escape);
                        },
                        true, ""},
        DescriptionCase{"CloseBoxSendsWithout",
                        [](frmDescription* d) { guitest::SendCloseRequest(d); }, true, ""},
        DescriptionCase{"SendWithoutDescription",
                        [](frmDescription* d) {
                            QTest::keyClicks(d->txtDescription, "typed");
                            QTest::mouseClick(d->cmdNoDescription, Qt::LeftButton);
                        },
                        true, ""},
        DescriptionCase{"DontSendButton",
                        [](frmDescription* d) {
                            QTest::keyClicks(d->txtDescription, "typed");
                            QTest::mouseClick(d->cmdDontSend, Qt::LeftButton);
                        },
                        false, ""},
        DescriptionCase{"DontSendAccessKey",
                        [](frmDescription* d) { guitest::PressAccessKey(d, Qt::Key_D); }, false,
                        ""}),
    [](const ::testing::TestParamInfo<DescriptionCase>& info) {
        return std::string(info.param.pszName);
    });

// A file name is shown as it is: an "&" is no access key, and a long name
// wraps instead of widening the prompt. The same for the name prompt.
TEST(QtPrompts, FileNamesShownWholeAndPlainInNarrowPrompts) {
    const std::string strLong = std::string(196, 'n') + ".txt";
    for (const std::string& strName : {std::string("Budget &Plan.txt"), strLong}) {
        SCOPED_TRACE(strName.substr(0, 20));
        QtPrompts prompts;
        QString strFor, strNameLabel;
        int iDescWidth = 0, iNameWidth = 0;
        bool fPlain = false, fNoBuddy = false;
        guitest::ModalDriver driver([&](QWidget* pModal) {
            auto* pDialog = qobject_cast<frmDescription*>(pModal);
            ASSERT_NE(pDialog, nullptr);
            strFor = pDialog->lblFor->text();
            fPlain = pDialog->lblFor->textFormat() == Qt::PlainText;
            fNoBuddy = pDialog->lblFor->buddy() == nullptr;
            iDescWidth = pDialog->frameGeometry().width();
            QTest::keyClick(pDialog->focusWidget(), Qt::Key_Escape);
        });
        parvane::DescriptionQuestion question{"Please enter a short description of this file.",
                                              "File Description", strName, "/tmp/x", "bob"};
        prompts.AskDescription(question);
        ASSERT_TRUE(driver.Ran());
        EXPECT_TRUE(QString(strFor).remove(QChar(0x200B)).contains(QString::fromStdString(strName)))
            << strFor.toStdString();
        EXPECT_TRUE(fPlain);
        EXPECT_TRUE(fNoBuddy);
        EXPECT_LT(iDescWidth, 640);

        guitest::ModalDriver nameDriver([&](QWidget* pModal) {
            auto* pDialog = qobject_cast<QInputDialog*>(pModal);
            ASSERT_NE(pDialog, nullptr);
            strNameLabel = pDialog->labelText();
            iNameWidth = pDialog->frameGeometry().width();
            for (QLabel* pLabel : pDialog->findChildren<QLabel*>())
                EXPECT_EQ(pLabel->buddy(), nullptr);
            QTest::keyClick(pDialog->focusWidget(), Qt::Key_Escape);
        });
        prompts.AskNewName({"The filename '" + strName +
                                "' is already in use on the server. Please enter a new file name.",
                            "File Exists On Server", strName, "/tmp/x", "bob"});
        ASSERT_TRUE(nameDriver.Ran());
        EXPECT_TRUE(
            QString(strNameLabel).remove(QChar(0x200B)).contains(QString::fromStdString(strName)));
        EXPECT_LT(iNameWidth, 640);
    }
}

}  // namespace
