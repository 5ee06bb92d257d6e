// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "TempDir.h"
#include "ViewSettings.h"

namespace {

namespace fs = std::filesystem;

TEST(ViewSettings, KeptAndReadBackBesideTheConfiguration) {
    parvane::test::TempDir dir;
    const QString strConfig = QString::fromStdString((dir.Path() / "ParvaneConfig.xml").string());
    ViewSettings settings(strConfig);
    EXPECT_EQ(settings.DocsViewKept(), DocsView::Icons);
    EXPECT_TRUE(settings.KeepDocsView(DocsView::Details));
    EXPECT_EQ(ViewSettings(strConfig).DocsViewKept(), DocsView::Details);
    EXPECT_TRUE(fs::is_regular_file(dir.Path() / "ParvaneView.ini"));
}

// A FIFO (or a folder) under the settings' name is neither read nor written:
// opening a FIFO would wait for a writer and hold the start.
TEST(ViewSettings, ASettingsFileThatIsNoRegularFileIsLeftAlone) {
    parvane::test::TempDir dir;
    const QString strConfig = QString::fromStdString((dir.Path() / "ParvaneConfig.xml").string());
    ASSERT_EQ(::mkfifo((dir.Path() / "ParvaneView.ini").c_str(), 0600), 0);
    ViewSettings settings(strConfig);
    EXPECT_EQ(settings.DocsViewKept(), DocsView::Icons);
    EXPECT_FALSE(settings.KeepDocsView(DocsView::Details));
    EXPECT_TRUE(fs::is_fifo(dir.Path() / "ParvaneView.ini"));
}

}  // namespace
