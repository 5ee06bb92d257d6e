// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <tuple>

#include "CliProgress.h"
#include "OutputText.h"

using namespace parvane::cli;

namespace {

TEST(OutputTextTest, JsonString) {
    const std::pair<std::string, std::string> kCases[] = {
        {"plain.txt", "\"plain.txt\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"t\tn\nr\r", "\"t\\tn\\nr\\r\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x1b[31m\x7f", "\"\\u001b[31m\\u007f\""},
        {"gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x93\x84",
         "\"gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x93\x84\""},
        {"bad \xff \xc3", "\"bad \\ufffd \\ufffd\""},
        {"overlong \xc0\xaf", "\"overlong \\ufffd\\ufffd\""},
        {"surrogate \xed\xa0\x80", "\"surrogate \\ufffd\\ufffd\\ufffd\""},
    };
    for (const auto& [strIn, strOut] : kCases) EXPECT_EQ(JsonString(strIn), strOut);
}

TEST(OutputTextTest, PrintableTextKeepsOneLine) {
    // Of the escape sequence only the ESC byte is replaced; its "[2J" stays as harmless text, and
    // the two bytes of ü pass through.
    EXPECT_EQ(PrintableText("a\nb\tc\x1b[2J\x7f\xc3\xbc"), "a?b?c?[2J?\xc3\xbc");
}

// Each class of control and override, in the three forms output takes.
TEST(OutputTextTest, EveryControlAndOverrideClassIsFiltered) {
    struct Case {
        const char* szName;
        std::string strIn;
        std::string strPrintable;
        std::string strJson;
    };
    const Case cases[] = {
        {"C0 escape", "a\x1b]0;t\x07z", "a?]0;t?z", "\"a\\u001b]0;t\\u0007z\""},
        {"DEL", "a\x7fz", "a?z", "\"a\\u007fz\""},
        {"C1 CSI",
         "a\xc2\x9b"
         "2Jz",
         "a?2Jz", "\"a\\u009b2Jz\""},
        {"C1 NEL", "a\xc2\x85z", "a?z", "\"a\\u0085z\""},
        {"lone C1 byte", "a\x9bz", "a?z", "\"a\\ufffdz\""},
        {"LRE", "a\xe2\x80\xaaz", "a?z", "\"a\\u202az\""},
        {"RLO",
         "invoice\xe2\x80\xae"
         "fdp.sh",
         "invoice?fdp.sh", "\"invoice\\u202efdp.sh\""},
        {"LRI", "a\xe2\x81\xa6z", "a?z", "\"a\\u2066z\""},
        {"PDI", "a\xe2\x81\xa9z", "a?z", "\"a\\u2069z\""},
        {"letters", "gr\xc3\xbc\xc3\x9f", "gr\xc3\xbc\xc3\x9f", "\"gr\xc3\xbc\xc3\x9f\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintableText(c.strIn), c.strPrintable) << c.szName;
        EXPECT_EQ(JsonString(c.strIn), c.strJson) << c.szName;
        // Whole output: tabs and line breaks stay the structure they are.
        EXPECT_EQ(PrintableLines("new\t" + c.strIn + "\n" + c.strIn + "\n"),
                  "new\t" + c.strPrintable + "\n" + c.strPrintable + "\n")
            << c.szName;
    }
}

TEST(OutputTextTest, ProgressLineFitsTheTerminal) {
    const std::string strLong(200, 'n');
    for (int iWidth : {20, 40, 80, 200}) {
        for (const std::string& strName : {std::string("a.pdf"), strLong}) {
            // 512 << 20 is exactly half of 1LL << 30, hence the " 50%" looked for below.
            std::string strLine =
                CliProgress::FormatLine(strName, true, 512 << 20, 1LL << 30, iWidth);
            EXPECT_LT(static_cast<int>(strLine.size()), iWidth) << strLine;
            EXPECT_NE(strLine.find(" 50%"), std::string::npos) << strLine;
        }
    }
    // A total of 0 leaves no share to work out, so the line has the amount alone, without
    // percentage or bar.
    EXPECT_EQ(CliProgress::FormatLine("x", false, 2048, 0, 80), "receiving x 2.0 KiB");
    EXPECT_NE(CliProgress::FormatLine("x", true, 10, 10, 80).find("[########"), std::string::npos);
}

// Names in many-byte and wide characters: the line counts columns, and a
// cut never falls inside a character.
TEST(OutputTextTest, ProgressLineCountsColumnsAndCutsBetweenCharacters) {
    auto repeat = [](const std::string& str, int n) {
        std::string strOut;
        for (int i = 0; i < n; ++i) strOut += str;
        return strOut;
    };
    struct Case {
        const char* pszWhat;
        std::string strName;
    };
    // Every name takes at least 120 columns, the emoji 60 times two for instance, so none fits
    // even the widest line and each combination has to cut.
    const Case cases[] = {
        {"two-byte letters", repeat("\xC3\xA9", 120)},  // é, one column each
        {"wide letters", repeat("\xE6\x96\x87", 120)},  // 文, two columns each
        {"emoji", repeat("\xF0\x9F\x93\x81", 60)},      // 📁, two columns each
        {"combining marks", repeat("e\xCC\x81", 120)},  // e + U+0301, one column
        {"mixed", "Q3 " + repeat("\xE6\x96\x87"
                                 "a\xC3\xA9",
                                 40)},
        {"invalid bytes", repeat("\xFF", 150)},
    };
    for (const Case& c : cases) {
        for (int iWidth : {20, 33, 40, 80, 120}) {
            SCOPED_TRACE(std::string(c.pszWhat) + " in " + std::to_string(iWidth));
            const std::string strLine =
                CliProgress::FormatLine(c.strName, true, 512 << 20, 1LL << 30, iWidth);
            EXPECT_LT(TextColumns(strLine), iWidth);
            EXPECT_NE(strLine.find(" 50%"), std::string::npos) << strLine;
            // Every character whole: what was cut off is whole characters.
            const std::string strHead = strLine.substr(0, strLine.find("..."));
            const std::string strShown = strHead.substr(std::string("sending ").size());
            if (c.strName != repeat("\xFF", 150)) {
                EXPECT_EQ(c.strName.compare(0, strShown.size(), strShown), 0);
                // A byte of the form 10xxxxxx continues a character, so the first byte left out
                // must not be one. Cutting é after C3 would leave A9, and A9 & C0 is 80.
                const unsigned char chNext = static_cast<unsigned char>(c.strName[strShown.size()]);
                EXPECT_NE(chNext & 0xC0, 0x80) << "cut inside a character";
            }
        }
    }
    // A name that fits is shown whole, counted by columns: 10 wide
    // characters take 20 columns, 30 bytes.
    const std::string strWide = repeat("\xE6\x96\x87", 10);
    EXPECT_EQ(CliProgress::FormatLine(strWide, false, 2048, 0, 40),
              "receiving " + strWide + " 2.0 KiB");
    // The line takes 10 + 20 + 8 = 38 columns and must stay below the width, so 39 is the
    // narrowest that shows the whole name and 38 already cuts it.
    EXPECT_EQ(CliProgress::FormatLine(strWide, false, 2048, 0, 39).find("..."), std::string::npos);
    EXPECT_NE(CliProgress::FormatLine(strWide, false, 2048, 0, 38).find("..."), std::string::npos);
}

TEST(OutputTextTest, TextColumnsAndCutToColumns) {
    const std::tuple<std::string, int> widths[] = {
        {"", 0},          {"abc", 3},
        {"\xC3\xA9", 1},  {"\xE6\x96\x87", 2},
        {"e\xCC\x81", 1}, {"\xF0\x9F\x93\x81", 2},
        {"\xFF\xFE", 2},  {"\xE6\x96", 2},  // a cut sequence: byte by byte
    };
    for (const auto& [str, iColumns] : widths) EXPECT_EQ(TextColumns(str), iColumns) << str;
    // The second character would need columns 3 and 4, so the result may be narrower than the
    // limit.
    EXPECT_EQ(CutToColumns("\xE6\x96\x87\xE6\x96\x87", 3), "\xE6\x96\x87");
    EXPECT_EQ(CutToColumns("\xE6\x96\x87\xE6\x96\x87", 4), "\xE6\x96\x87\xE6\x96\x87");
    // The literal is split because a hex escape takes in every hex digit after it, and the b would
    // become part of \xA9.
    EXPECT_EQ(CutToColumns("a\xC3\xA9"
                           "b",
                           2),
              "a\xC3\xA9");
    EXPECT_EQ(CutToColumns("abc", 0), "");
}

}  // namespace
