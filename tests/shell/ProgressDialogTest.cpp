// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

#include "ProgressDialog.h"

namespace {

TEST(ProgressDialog, ShownOnlyForALongTransfer) {
    ProgressDialog progress(nullptr, 60);

    progress.Begin("quick.txt", true);
    EXPECT_TRUE(progress.Update(10, 100));
    EXPECT_EQ(progress.Dialog(), nullptr);
    progress.End();

    progress.Begin("big.iso", false);
    EXPECT_TRUE(progress.Update(0, 1000));
    EXPECT_EQ(progress.Dialog(), nullptr);
    QTest::qWait(80);
    EXPECT_TRUE(progress.Update(250, 1000));
    ASSERT_NE(progress.Dialog(), nullptr);
    EXPECT_TRUE(progress.Dialog()->isVisible());
    EXPECT_TRUE(progress.Dialog()->labelText().contains("big.iso"));
    EXPECT_EQ(progress.Dialog()->value(), 25);
    EXPECT_TRUE(progress.Update(1000, 1000));
    EXPECT_EQ(progress.Dialog()->value(), 100);
    progress.End();
    EXPECT_EQ(progress.Dialog(), nullptr);
}

TEST(ProgressDialog, CancelStopsTheTransferAndUnknownSizeIsBusy) {
    ProgressDialog progress(nullptr, 0);
    progress.Begin("stream.bin", false);
    EXPECT_TRUE(progress.Update(4096, 0));
    ASSERT_NE(progress.Dialog(), nullptr);
    EXPECT_EQ(progress.Dialog()->maximum(), 0);
    progress.Dialog()->cancel();
    EXPECT_FALSE(progress.Update(8192, 0));
    progress.End();

    // The next transfer starts afresh.
    progress.Begin("next.bin", true);
    EXPECT_TRUE(progress.Update(1, 2));
    progress.End();
}

// The dialog comes up while the person types elsewhere: keys meant for that
// window, and keys that reach the dialog itself, never press its Cancel.
TEST(ProgressDialog, KeysTypedElsewhereDoNotCancel) {
    QWidget owner;
    auto* pEdit = new QLineEdit(&owner);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    owner.activateWindow();
    pEdit->setFocus();
    ProgressDialog progress(&owner, 0);
    progress.Begin("big.iso", true);
    EXPECT_TRUE(progress.Update(1, 100));
    QProgressDialog* pDialog = progress.Dialog();
    ASSERT_NE(pDialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pDialog));
    QPushButton* pCancel = pDialog->findChild<QPushButton*>();
    ASSERT_NE(pCancel, nullptr);
    EXPECT_EQ(pCancel->text(), "Cancel");
    EXPECT_EQ(pCancel->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(pDialog->testAttribute(Qt::WA_ShowWithoutActivating));

    QTest::keyClicks(pEdit, "a b ");
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : pEdit, key);
        QTest::keyClick(pDialog, key);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(progress.Update(50, 100));
    EXPECT_FALSE(pDialog->wasCanceled());

    // A click still cancels.
    QTest::mouseClick(pCancel, Qt::LeftButton);
    EXPECT_FALSE(progress.Update(60, 100));
    progress.End();
}

}  // namespace
