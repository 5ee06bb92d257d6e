// SPDX-License-Identifier: GPL-3.0-or-later
// Every dialog of the window by the keyboard: each button, check box and
// labelled field has an access key of its own, each field a name a screen
// reader says (Qt's accessibility interface), and the window's Tab goes from
// the boxes to the documents to the offline line.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <set>

#include "ElidedLabel.h"
#include "KeyedListView.h"
#include "TaskBarSupport.h"
#include "TempDir.h"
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

TEST(AccessKeys, EveryDialogHasThemAndItsFieldsAreNamed) {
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
    RemoveTaskBarIcon();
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
    RemoveTaskBarIcon();
}

}  // namespace
