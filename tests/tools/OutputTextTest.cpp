#include <gtest/gtest.h>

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
    EXPECT_EQ(PrintableText("a\nb\tc\x1b[2J\x7f\xc3\xbc"), "a?b?c?[2J?\xc3\xbc");
}

TEST(OutputTextTest, ProgressLineFitsTheTerminal) {
    const std::string strLong(200, 'n');
    for (int iWidth : {20, 40, 80, 200}) {
        for (const std::string& strName : {std::string("a.pdf"), strLong}) {
            std::string strLine =
                CliProgress::FormatLine(strName, true, 512 << 20, 1LL << 30, iWidth);
            EXPECT_LT(static_cast<int>(strLine.size()), iWidth) << strLine;
            EXPECT_NE(strLine.find(" 50%"), std::string::npos) << strLine;
        }
    }
    EXPECT_EQ(CliProgress::FormatLine("x", false, 2048, 0, 80), "receiving x 2.0 KiB");
    EXPECT_NE(CliProgress::FormatLine("x", true, 10, 10, 80).find("[########"), std::string::npos);
}

}  // namespace
