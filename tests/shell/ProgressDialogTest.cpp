// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QProgressDialog>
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

}  // namespace
