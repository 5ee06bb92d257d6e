// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "ops/CacheCopy.h"

namespace parvane::test {
namespace {

TEST(CacheCopy, EditedNamesKeepTheExtension) {
    const struct {
        const char* pszName;
        int iNumber;
        const char* pszEdited;
    } cases[] = {
        {"plan.doc", 1, "plan (edited).doc"},
        {"plan.doc", 2, "plan (edited 2).doc"},
        {"archive.tar.gz", 1, "archive.tar (edited).gz"},
        {"README", 1, "README (edited)"},
        {".profile", 3, ".profile (edited 3)"},
        {"a.", 1, "a (edited)."},
    };
    for (const auto& c : cases) EXPECT_EQ(EditedCopyName(c.pszName, c.iNumber), c.pszEdited);
}

TEST(CacheCopy, OnlyAChangedCopyIsSetAside) {
    TempDir dir;
    const std::string strTarget = (dir.Path() / "plan.txt").string();
    const std::string strFresh = (dir.Path() / "fresh").string();
    WriteFile(strFresh, "the document");

    // No copy, an empty copy, the same bytes: nothing kept.
    EXPECT_EQ(KeepChangedCopy(strTarget, strFresh).strKeptAs, "");
    WriteFile(strTarget, "");
    EXPECT_EQ(KeepChangedCopy(strTarget, strFresh).strKeptAs, "");
    WriteFile(strTarget, "the document");
    EXPECT_EQ(KeepChangedCopy(strTarget, strFresh).strKeptAs, "");
    EXPECT_TRUE(std::filesystem::exists(strTarget));

    // Same length, other bytes: kept, under a name that never replaces a file.
    WriteFile(dir.Path() / "plan (edited).txt", "someone else's");
    WriteFile(strTarget, "the Document");
    const KeptCopy kept = KeepChangedCopy(strTarget, strFresh);
    EXPECT_EQ(kept.strWhy, "");
    EXPECT_EQ(kept.strKeptAs, (dir.Path() / "plan (edited 2).txt").string());
    EXPECT_EQ(ReadFile(kept.strKeptAs), "the Document");
    EXPECT_EQ(ReadFile(dir.Path() / "plan (edited).txt"), "someone else's");
    EXPECT_FALSE(std::filesystem::exists(strTarget));
}

TEST(CacheCopy, AStampedCopyIsReplacedAndAnEditedOneKeptWritable) {
    TempDir dir;
    const std::string strTarget = (dir.Path() / "plan.txt").string();
    const std::string strFresh = (dir.Path() / "fresh").string();
    WriteFile(strFresh, "the document");

    // An older download under a name used again: no edit of the person's.
    WriteFile(strTarget, "an older document");
    ASSERT_TRUE(StampAsDownloaded(strTarget));
    EXPECT_TRUE(IsAsDownloaded(strTarget));
    std::filesystem::permissions(strTarget, std::filesystem::perms::owner_read |
                                                std::filesystem::perms::group_read |
                                                std::filesystem::perms::others_read);
    EXPECT_TRUE(IsAsDownloaded(strTarget));  // the mode is no change of the content
    EXPECT_EQ(KeepChangedCopy(strTarget, strFresh).strKeptAs, "");

    // Written again after its download (any program sets a time of its own).
    WriteFile(strTarget, "an older document, edited");
    EXPECT_FALSE(IsAsDownloaded(strTarget));
    const KeptCopy kept = KeepChangedCopy(strTarget, strFresh);
    ASSERT_EQ(kept.strKeptAs, (dir.Path() / "plan (edited).txt").string());
    const auto perms = std::filesystem::status(kept.strKeptAs).permissions();
    EXPECT_NE(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);
    EXPECT_EQ(perms & (std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                       std::filesystem::perms::others_exec),
              std::filesystem::perms::none);
}

}  // namespace
}  // namespace parvane::test
