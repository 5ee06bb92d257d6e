// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include "GuiTest.h"
#include "QtPrompts.h"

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
// and which box it is for, under the sentence, and starts empty.
TEST(QtPrompts, DescriptionSaysWhichDocumentAndBox) {
    QtPrompts prompts;
    QString strLabel, strTitle, strShown;
    guitest::ModalDriver driver([&](QWidget* pModal) {
        auto* pDialog = qobject_cast<QInputDialog*>(pModal);
        ASSERT_NE(pDialog, nullptr);
        strLabel = pDialog->labelText();
        strTitle = pDialog->windowTitle();
        strShown = pDialog->findChild<QLineEdit*>()->text();
        QTest::keyClick(pDialog, Qt::Key_Escape);
    });
    parvane::DescriptionQuestion question;
    question.strPrompt = "Please enter a short description of this file.";
    question.strTitle = "File Description";
    question.strName = "plan.doc";
    question.strLocalFile = "/home/alice/plan.doc";
    question.strBox = "bob";
    const std::optional<std::string> answer = prompts.AskDescription(question);
    EXPECT_TRUE(driver.Ran());
    EXPECT_TRUE(strLabel.startsWith("Please enter a short description of this file.\n"))
        << strLabel.toStdString();
    EXPECT_TRUE(strLabel.contains("plan.doc"));
    EXPECT_TRUE(strLabel.contains("\"bob\""));
    EXPECT_EQ(strTitle, "File Description");
    EXPECT_EQ(strShown, "");
    EXPECT_EQ(answer, std::nullopt);
}

}  // namespace
