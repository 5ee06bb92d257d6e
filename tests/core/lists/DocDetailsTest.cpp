// SPDX-License-Identifier: GPL-3.0-or-later
// The information file as read back, and values as the screen shows them.
#include <gtest/gtest.h>

#include "lists/DocDetails.h"

namespace parvane {
namespace {

TEST(DocDetails, ParsesTheFourFieldsAndRefusesWhatIsNoInformationFile) {
    const std::optional<DocDetails> info = ParseDocInfo(
        "<document_info><file_name>q3.report.doc</file_name><description>Third quarter &amp; more"
        "</description><owner>sales</owner><sender>jsmith</sender></document_info>");
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->fHasInfo);
    EXPECT_EQ(info->strFileName, "q3.report.doc");
    EXPECT_EQ(info->strDescription, "Third quarter & more");
    EXPECT_EQ(info->strOwner, "sales");
    EXPECT_EQ(info->strSender, "jsmith");
    EXPECT_EQ(info->iSize, -1);

    // A field left out reads empty; markup inside a field is its text.
    const std::optional<DocDetails> partial = ParseDocInfo(
        "<document_info><sender>bob</sender><description>&lt;b&gt;x&lt;/b&gt;</description>"
        "</document_info>");
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->strSender, "bob");
    EXPECT_EQ(partial->strDescription, "<b>x</b>");
    EXPECT_EQ(partial->strOwner, "");

    for (const char* szBad :
         {"", "   ", "not xml at all", "<document_info><sender>bob</document_info>",
          "<box><documents/></box>", "<?xml version=\"1.0\"?>"}) {
        EXPECT_FALSE(ParseDocInfo(szBad)) << szBad;
    }
}

TEST(DocDetails, ShownValuesLoseControlCharactersAndAreCutBetweenCharacters) {
    struct Case {
        std::string strIn;
        std::size_t iMax;
        std::string strOut;
    };
    const Case cases[] = {
        {"plain text", 200, "plain text"},
        {"two\nlines\tand\rtab", 200, "two lines and tab"},
        {"bell\x07"
         "esc\x1b[2Jdel\x7f",
         200, "bellesc[2Jdel"},
        {"c1\xc2\x85next\xc2\x9b"
         "x",
         200, "c1nextx"},
        {"<b>bold</b> <a href='x'>link</a>", 200, "<b>bold</b> <a href='x'>link</a>"},
        {"abcdef", 3, "abc\u2026"},
        {"abc", 3, "abc"},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 2, "\xc3\xa9\xc3\xa9\u2026"},
        {"\xe2\x82\xac\xe2\x82\xac", 1, "\xe2\x82\xac\u2026"},
        {"\xff\xfe", 200, "\xff\xfe"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShownValue(c.strIn, c.iMax), c.strOut) << c.strIn;
    EXPECT_EQ(ShownValue(std::string(100000, 'x')).size(),
              kShownChars + std::string("\u2026").size());
}

TEST(DocDetails, HttpDatesBothWays) {
    EXPECT_EQ(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    EXPECT_EQ(FormatTimeUtc(784111777), "1994-11-06T08:49:37Z");
    EXPECT_EQ(ParseHttpDate(""), -1);
    EXPECT_EQ(ParseHttpDate("yesterday-ish"), -1);
    EXPECT_EQ(FormatTimeUtc(-1), "");
}

}  // namespace
}  // namespace parvane
