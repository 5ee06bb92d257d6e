// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program's command line, run as a user runs it: --help and
// --version answer without a display, anything unknown is refused.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "CliProcess.h"
#include "ProjectVersion.h"

namespace {

using parvane::test::CliResult;
using parvane::test::RunCliProgram;

const std::string kParvane = std::string(PARVANE_BIN_DIR) + "/parvane";
// No display of any kind: the X platform plug-in would fail to start.
const std::map<std::string, std::string> kNoDisplay = {
    {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", "xcb"}};

TEST(CommandLine, VersionAndHelpNeedNoDisplay) {
    ASSERT_NE(parvane::test::ProjectVersion(), "");
    for (const char* pszOption : {"--version", "-v"}) {
        SCOPED_TRACE(pszOption);
        const CliResult run = RunCliProgram({pszOption}, kNoDisplay, kParvane);
        EXPECT_EQ(run.iExit, 0) << run.strErr;
        EXPECT_EQ(run.strOut, "parvane " + parvane::test::ProjectVersion() + "\n");
    }
    const CliResult help = RunCliProgram({"--help"}, kNoDisplay, kParvane);
    EXPECT_EQ(help.iExit, 0) << help.strErr;
    EXPECT_EQ(help.strOut.rfind("Usage: ", 0), 0u) << help.strOut;
    for (const char* pszLine : {"\n  -h, --help ", "\n  -v, --version ", "\n  --hidden "})
        EXPECT_NE(help.strOut.find(pszLine), std::string::npos) << help.strOut;
    EXPECT_NE(help.strOut.find("shared document inbox"), std::string::npos) << help.strOut;
}

// --help in the person's language: Parvane's lines and Qt's own; under C
// the English of today, whatever LANGUAGE says.
TEST(CommandLine, HelpSpeaksTheLanguageOfTheLocale) {
    std::map<std::string, std::string> german = kNoDisplay;
    german.insert({{"LANG", "de_DE.UTF-8"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANGUAGE", ""}});
    const CliResult help = RunCliProgram({"--help"}, german, kParvane);
    EXPECT_EQ(help.iExit, 0) << help.strErr;
    EXPECT_EQ(help.strOut.rfind("Aufruf: ", 0), 0u) << help.strOut;
    EXPECT_NE(help.strOut.find("\n  --hidden       Im Benachrichtigungsbereich starten"),
              std::string::npos)
        << help.strOut;

    std::map<std::string, std::string> c = kNoDisplay;
    c.insert({{"LANG", "C.UTF-8"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANGUAGE", "de"}});
    const CliResult english = RunCliProgram({"--help"}, c, kParvane);
    EXPECT_EQ(english.strOut.rfind("Usage: ", 0), 0u) << english.strOut;
    EXPECT_NE(english.strOut.find("\n  --hidden       Start in the notification area"),
              std::string::npos)
        << english.strOut;
}

TEST(CommandLine, UnknownOptionsAreRefused) {
    // Beside --help, before any display is asked for...
    CliResult run = RunCliProgram({"--help", "--bogus"}, kNoDisplay, kParvane);
    EXPECT_EQ(run.iExit, 1);
    EXPECT_NE(run.strErr.find("Unknown option 'bogus'"), std::string::npos) << run.strErr;
    EXPECT_EQ(run.strOut, "");
    // ...and alone, on the display, before any window.
    run = RunCliProgram({"--bogus"}, {}, kParvane);
    EXPECT_EQ(run.iExit, 1);
    EXPECT_NE(run.strErr.find("Unknown option 'bogus'"), std::string::npos) << run.strErr;
}

}  // namespace
