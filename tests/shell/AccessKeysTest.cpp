// SPDX-License-Identifier: GPL-3.0-or-later
// Every dialog of the window by the keyboard: each button, check box and
// labelled field has an access key of its own, each field a name a screen
// reader says (Qt's accessibility interface), each menu's entries keys of
// their own, in English and in German; and the window's Tab goes from the
// boxes to the documents to the offline line.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <set>

#include "DocsActions.h"
#include "ElidedLabel.h"
#include "GuiTest.h"
#include "KeyedListView.h"
#include "QtPrompts.h"
#include "SendFiles.h"
#include "ShellTranslations.h"
#include "TempDir.h"
#include "frmDescription.h"
#include "frmLogin.h"
#include "frmMain.h"
#include "frmOpenWith.h"
#include "frmSetup.h"
#include "frmWaitForProcess.h"

namespace {

// The access keys of a dialog's controls, failing on a control without one
// or a key given twice.
void ExpectOwnAccessKeys(QWidget& dialog) {
    std::set<QChar> keys;
    auto take = [&](const QString& strText, const QString& strWhat) {
        const qsizetype i = strText.indexOf('&');
        ASSERT_TRUE(i >= 0 && i + 1 < strText.size())
            << dialog.objectName().toStdString() << ": " << strWhat.toStdString();
        EXPECT_TRUE(keys.insert(strText.at(i + 1).toLower()).second)
            << dialog.objectName().toStdString() << ": " << strWhat.toStdString();
    };
    for (QAbstractButton* pButton : dialog.findChildren<QAbstractButton*>())
        if (pButton->isVisibleTo(&dialog)) take(pButton->text(), pButton->text());
    for (QLabel* pLabel : dialog.findChildren<QLabel*>())
        if (pLabel->buddy()) take(pLabel->text(), pLabel->text());
    // A field a screen reader reads by its label.
    for (QWidget* pField : dialog.findChildren<QWidget*>()) {
        if (!qobject_cast<QLineEdit*>(pField) && !qobject_cast<QListWidget*>(pField)) continue;
        if (!pField->isVisibleTo(&dialog)) continue;
        QAccessibleInterface* pAccess = QAccessible::queryAccessibleInterface(pField);
        ASSERT_NE(pAccess, nullptr);
        EXPECT_FALSE(pAccess->text(QAccessible::Name).isEmpty())
            << dialog.objectName().toStdString() << ": " << pField->objectName().toStdString();
    }
}

// The entries of a menu and of its submenus (but for the one that lists
// the boxes by their names), each with a key of its own in its menu.
void ExpectOwnAccessKeys(QMenu& menu, const QMenu* pNames = nullptr) {
    std::set<QChar> keys;
    for (QAction* pAction : menu.actions()) {
        if (pAction->isSeparator() || !pAction->isVisible()) continue;
        const QString strText = pAction->text();
        const qsizetype i = strText.indexOf('&');
        ASSERT_TRUE(i >= 0 && i + 1 < strText.size()) << strText.toStdString();
        EXPECT_TRUE(keys.insert(strText.at(i + 1).toLower()).second) << strText.toStdString();
        if (pAction->menu() && pAction->menu() != pNames) ExpectOwnAccessKeys(*pAction->menu());
    }
}

// Every dialog, prompt and menu of the window, in the language the
// catalogues installed give.
void ExpectEveryDialogAndMenuToHaveThem() {
    {
        frmLogin login(nullptr, true);
        login.setObjectName("frmLogin");
        ExpectOwnAccessKeys(login);
    }
    parvane::test::TempDir dir;
    frmMain w(QString::fromStdString(dir.Str()));
    {
        frmSetup setup(w.inbox(), "https://example.org/inbox/", "alice", &w);
        setup.setObjectName("frmSetup");
        ExpectOwnAccessKeys(setup);
    }
    {
        frmOpenWith openWith("a.txt", {{"a.desktop", "A viewer"}, {"b.desktop", "B viewer"}}, &w);
        ExpectOwnAccessKeys(openWith);
    }
    {
        frmWaitForProcess wait(&w);
        wait.setObjectName("frmWaitForProcess");
        ExpectOwnAccessKeys(wait);
    }
    {
        frmDescription description(&w, "Description", "Describe the document:", "a.txt", "bob");
        description.setObjectName("frmDescription");
        ExpectOwnAccessKeys(description);
    }
    {
        // The name prompt, as a send whose name is taken asks it.
        QtPrompts prompts(&w);
        bool fChecked = false;
        guitest::ModalDriver driver([&](QWidget* pModal) {
            if (auto* pInput = qobject_cast<QInputDialog*>(pModal)) {
                pInput->setObjectName("InputBox");
                ExpectOwnAccessKeys(*pInput);
                fChecked = true;
            }
            if (auto* pDialog = qobject_cast<QDialog*>(pModal)) pDialog->reject();
        });
        parvane::NameQuestion question;
        question.strPrompt = "That name is taken. Another one:";
        question.strTitle = "Parvane";
        question.strDefault = "a.txt";
        EXPECT_FALSE(prompts.AskNewName(question));
        EXPECT_TRUE(fChecked);
    }
    ExpectOwnAccessKeys(*w.mnuTaskBar);
    ExpectOwnAccessKeys(*w.Docs().mnuDocs, w.Docs().mnuMoveTo);
    ExpectOwnAccessKeys(*w.Sending().mnuBoxes);
}

TEST(AccessKeys, EveryDialogHasThemAndItsFieldsAreNamed) { ExpectEveryDialogAndMenuToHaveThem(); }

TEST(AccessKeys, InGermanEveryDialogAndMenuHasThemToo) {
    const ShellTranslations german(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_TRUE(german.HasOwnCatalogue());
    ASSERT_EQ(QCoreApplication::translate("frmMain", "&Show Parvane"), "Parvane &anzeigen");
    ExpectEveryDialogAndMenuToHaveThem();
}

// The next widget that Tab stops at.
QWidget* NextTabStop(QWidget* pFrom) {
    for (QWidget* p = pFrom->nextInFocusChain(); p && p != pFrom; p = p->nextInFocusChain())
        if (p->focusPolicy() & Qt::TabFocus) return p;
    return nullptr;
}

TEST(AccessKeys, TabGoesFromTheBoxesToTheDocumentsToTheOfflineLine) {
    parvane::test::TempDir dir;
    frmMain w(QString::fromStdString(dir.Str()));
    EXPECT_EQ(NextTabStop(w.lvBoxes), w.lvDocs);
    EXPECT_EQ(w.lvBoxes->accessibleName(), "Boxes you can send to");
    EXPECT_EQ(w.lvDocs->accessibleName(), "Your documents");
    EXPECT_EQ(w.lblOffline->focusPolicy(), Qt::TabFocus);
    // After the documents (and the report, when made), the line.
    EXPECT_EQ(NextTabStop(w.lvDocs), w.lblOffline);
}

}  // namespace
