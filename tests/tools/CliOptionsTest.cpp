// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "CliOptions.h"

using namespace parvane::cli;

namespace {

std::optional<CliOptions> Parse(std::vector<std::string> argv, std::string* pstrWhy = nullptr) {
    std::string strWhy;
    auto options = ParseCommandLine(argv, strWhy);
    if (pstrWhy) *pstrWhy = strWhy;
    EXPECT_EQ(options.has_value(), strWhy.empty());
    return options;
}

TEST(CliOptionsTest, UsageErrors) {
    const std::vector<std::vector<std::string>> kBad = {
        {},
        {"frobnicate"},
        {"list", "extra"},
        {"list", "--to", "bob"},
        {"send"},
        {"send", "a", "b", "--as", "c"},
        {"send", "a", "--to"},
        {"send", "a", "--password", "x"},
        {"open"},
        {"open", "a", "b"},
        {"open", "a", "--json"},
        {"move", "a"},
        {"move", "a", "b", "c"},
        {"list", "--json=yes"},
        {"box"},
        {"box", "erase", "a"},
        {"box", "create"},
        {"box", "create", "a", "b"},
        {"box", "allow", "a"},
        {"box", "deny", "a"},
        {"box", "show"},
        {"box", "allow", "a", "b", "--send-to", "c"},
        {"send", "a", "--send-to", "b"},
        {"list", "--keyring=yes"},
    };
    for (const auto& argv : kBad) {
        std::string strWhy;
        EXPECT_FALSE(Parse(argv, &strWhy).has_value()) << ::testing::PrintToString(argv);
        EXPECT_FALSE(strWhy.empty());
    }
}

TEST(CliOptionsTest, OptionsBeforeOrAfterTheCommand) {
    auto options = Parse({"--config", "c.xml", "send", "a.txt", "--to=bob", "--description", "",
                          "b.txt", "--netrc-file", "n", "--", "--odd"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->command, Command::Send);
    EXPECT_EQ(options->strConfigFile, "c.xml");
    EXPECT_EQ(options->strNetrcFile, "n");
    EXPECT_EQ(options->strTo, "bob");
    EXPECT_EQ(options->strDescription, "");
    EXPECT_FALSE(options->strAs);
    EXPECT_EQ(options->args, (std::vector<std::string>{"a.txt", "b.txt", "--odd"}));
}

TEST(CliOptionsTest, BoxCommandsAndTheirOptions) {
    auto created = Parse({"--keyring", "box", "create", "team", "--send-to", "a,b", "--send-to=c"});
    ASSERT_TRUE(created);
    EXPECT_EQ(created->command, Command::Box);
    EXPECT_TRUE(created->fKeyring);
    EXPECT_EQ(created->args, (std::vector<std::string>{"create", "team"}));
    EXPECT_EQ(created->sendTo, (std::vector<std::string>{"a", "b", "c"}));
    // An empty part stays, so that it is refused as a name rather than
    // dropped unseen.
    auto empty = Parse({"box", "create", "team", "--send-to", "a,,b,"});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->sendTo, (std::vector<std::string>{"a", "", "b", ""}));
    auto allowed = Parse({"box", "allow", "team", "x", "y"});
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->args, (std::vector<std::string>{"allow", "team", "x", "y"}));
    EXPECT_FALSE(allowed->fKeyring);
    EXPECT_NE(UsageText().find("box create NAME [--send-to A,B,...]"), std::string::npos);
    EXPECT_NE(UsageText().find("--keyring"), std::string::npos);
}

TEST(CliOptionsTest, HelpWinsOverEverythingElse) {
    auto options = Parse({"move", "--help"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->command, Command::Help);
    EXPECT_NE(UsageText().find("--netrc-file"), std::string::npos);
}

// --version answers alone, whatever stands beside it; only --help wins
// over it, and after "--" it is no option at all.
TEST(CliOptionsTest, VersionAnswersAlone) {
    const std::vector<std::pair<std::vector<std::string>, Command>> kCases = {
        {{"--version"}, Command::Version},         {{"list", "--version"}, Command::Version},
        {{"--version", "send"}, Command::Version}, {{"--version", "--help"}, Command::Help},
        {{"help", "--version"}, Command::Help},
    };
    for (const auto& [args, command] : kCases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        auto options = Parse(args);
        ASSERT_TRUE(options);
        EXPECT_EQ(options->command, command);
    }
    std::string strWhy;
    EXPECT_FALSE(Parse({"--", "--version"}, &strWhy));
    EXPECT_EQ(strWhy, "unknown command --version");
    EXPECT_NE(UsageText().find("\n  --version "), std::string::npos);
}

}  // namespace
