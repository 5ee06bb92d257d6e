// SPDX-License-Identifier: GPL-3.0-or-later
// parvane-cli's bash completion, run in bash with bash-completion as a
// user's shell runs it: the commands and each command's options as the
// parser takes them, files, and names from the configuration and from the
// dev server.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "DevServer.h"
#include "LoopbackPort.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using parvane::test::DevServer;
using parvane::test::TempDir;
using parvane::test::WriteFile;
using Words = std::set<std::string>;

namespace {

std::string Quoted(const std::string& str) {
    std::string strOut = "'";
    for (char c : str) strOut += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return strOut + "'";
}

class CompletionTest : public ::testing::Test {
protected:
    CompletionTest() {
        fs::create_directories(home.Path() / "config" / "parvane");
        config = home.Path() / "alice.xml";
        WriteFile(config, "<config><server_root>" + server.BaseURL() +
                              "</server_root><boxname>alice</boxname></config>");
    }

    // What completing the last word of the line offers (the line ends in
    // that word; "" completes a new one), run in folder strFolder.
    Words Complete(const std::vector<std::string>& line, const std::string& strFolder = "") {
        std::string strScript =
            "source /usr/share/bash-completion/bash_completion || exit 9\n"
            "source " +
            Quoted(std::string(PARVANE_SOURCE_DIR) + "/tools/cli/parvane-cli.bash-completion") +
            " || exit 9\n";
        // As bash hands them over: "=" (a word break) is a word of its own.
        std::string strWords, strLine;
        int iWords = 0;
        for (const std::string& strWord : line) {
            strLine += (strLine.empty() ? "" : " ") + strWord;
            const size_t iEq = strWord.rfind("--", 0) == 0 ? strWord.find('=') : std::string::npos;
            if (iEq == std::string::npos) {
                strWords += Quoted(strWord) + " ";
                ++iWords;
                continue;
            }
            strWords += Quoted(strWord.substr(0, iEq)) + " '=' ";
            iWords += 2;
            if (iEq + 1 < strWord.size()) {
                strWords += Quoted(strWord.substr(iEq + 1)) + " ";
                ++iWords;
            }
        }
        strScript +=
            "COMP_WORDS=(" + strWords + ")\nCOMP_CWORD=" + std::to_string(iWords - 1) +
            "\nCOMP_LINE=" + Quoted(strLine) +
            "\nCOMP_POINT=${#COMP_LINE}\n_parvane_cli\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
        WriteFile(home.Path() / "complete.sh", strScript);
        const std::string strCommand =
            (strFolder.empty() ? "" : "cd " + Quoted(strFolder) + " && ") +
            "env PATH=" + Quoted(std::string(PARVANE_BIN_DIR) + ":/usr/bin:/bin") +
            " HOME=" + Quoted(home.Str()) +
            // A busy machine (or a sanitizer) must not cut the server's list short.
            " PARVANE_CLI_COMPLETION_TIMEOUT=300" +
            " XDG_CONFIG_HOME=" + Quoted((home.Path() / "config").string()) +
            " bash --norc --noprofile " + Quoted((home.Path() / "complete.sh").string());
        Words offered;
        FILE* pPipe = popen(strCommand.c_str(), "r");
        if (!pPipe) return offered;
        char buf[4096];
        while (std::fgets(buf, sizeof buf, pPipe)) {
            std::string strWord = buf;
            if (!strWord.empty() && strWord.back() == '\n') strWord.pop_back();
            if (!strWord.empty()) offered.insert(strWord);
        }
        EXPECT_EQ(pclose(pPipe), 0) << "bash or bash-completion failed";
        return offered;
    }

    DevServer server{{.fSeed = true}};
    TempDir home;
    fs::path config;
};

const Words kGlobal = {"--config", "--netrc-file", "--cacert", "--keyring", "--help", "--version"};

TEST_F(CompletionTest, CommandsAndTheOptionsEachTakes) {
    const std::vector<std::string> names = parvane::cli::CommandNames();
    EXPECT_EQ(Complete({"parvane-cli", ""}), Words(names.begin(), names.end()));
    EXPECT_EQ(Complete({"parvane-cli", "li"}), Words{"list"});
    EXPECT_EQ(Complete({"parvane-cli", "--"}), kGlobal);
    EXPECT_EQ(Complete({"parvane-cli", "box", ""}), (Words{"create", "allow", "deny", "show"}));
    // --send-to goes with box create only, as the parser has it.
    Words withSendTo = kGlobal;
    withSendTo.insert("--send-to");
    EXPECT_EQ(Complete({"parvane-cli", "box", "create", "team", "--"}), withSendTo);
    EXPECT_EQ(Complete({"parvane-cli", "box", "show", "team", "--"}), kGlobal);
    std::string strWhy;
    EXPECT_FALSE(parvane::cli::ParseCommandLine({"box", "show", "team", "--send-to", "a"}, strWhy));
    // Each command's options are the parser's, no more and no fewer. The
    // parser names the command from a line it takes whole.
    const std::map<std::string, std::vector<std::string>> kWholeLines = {
        {"list", {"list"}},
        {"send", {"send", "f"}},
        {"open", {"open", "d"}},
        {"move", {"move", "d", "b"}},
        {"box", {"box", "show", "b"}},
        {"remove", {"remove", "d"}},
        {"info", {"info", "d"}},
        {"help", {"help"}}};
    for (const std::string& strCommand : names) {
        SCOPED_TRACE(strCommand);
        ASSERT_EQ(kWholeLines.count(strCommand), 1u) << "a command this test does not know";
        std::string strWhy;
        auto options = parvane::cli::ParseCommandLine(kWholeLines.at(strCommand), strWhy);
        ASSERT_TRUE(options) << strWhy;
        Words expected = kGlobal;
        if (options->command != parvane::cli::Command::Help) {
            const std::vector<std::string> taken = parvane::cli::OptionsOf(options->command);
            expected = Words(taken.begin(), taken.end());
        }
        EXPECT_EQ(Complete({"parvane-cli", strCommand, "--"}), expected);
        // Options before the command do not hide it.
        EXPECT_EQ(Complete({"parvane-cli", "--keyring", strCommand, "--"}), expected);
    }
}

TEST_F(CompletionTest, FilesWhereAFileGoes) {
    TempDir folder;
    WriteFile(folder.Path() / "report.pdf", "x");
    WriteFile(folder.Path() / "other.txt", "x");
    EXPECT_EQ(Complete({"parvane-cli", "send", "rep"}, folder.Str()), Words{"report.pdf"});
    EXPECT_EQ(Complete({"parvane-cli", "--config", "oth"}, folder.Str()), Words{"other.txt"});
    EXPECT_EQ(Complete({"parvane-cli", "list", "--cacert", "oth"}, folder.Str()),
              Words{"other.txt"});
    EXPECT_EQ(Complete({"parvane-cli", "list", "--cacert=oth"}, folder.Str()), Words{"other.txt"});
    EXPECT_EQ(Complete({"parvane-cli", "open", "x", "--output", "rep"}, folder.Str()),
              Words{"report.pdf"});
    // Where free text goes, nothing is offered.
    EXPECT_EQ(Complete({"parvane-cli", "send", "report.pdf", "--description", ""}, folder.Str()),
              Words{});
}

TEST_F(CompletionTest, DocumentsAndBoxesFromTheServerAndTheConfiguration) {
    const std::string strConfig = config.string();
    EXPECT_EQ(Complete({"parvane-cli", "--config", strConfig, "open", ""}),
              (Words{"welcome.txt", "minutes.2024-05.txt"}));
    EXPECT_EQ(Complete({"parvane-cli", "--config", strConfig, "info", "w"}), Words{"welcome.txt"});
    EXPECT_EQ(Complete({"parvane-cli", "--config=" + strConfig, "info", "w"}),
              Words{"welcome.txt"});
    EXPECT_EQ(Complete({"parvane-cli", "--config=" + strConfig, "send", "f", "--to=b"}),
              Words{"bob"});
    // The second word of move is a box: those the server lists, and the own.
    EXPECT_EQ(Complete({"parvane-cli", "--config", strConfig, "move", "welcome.txt", ""}),
              (Words{"alice", "bob", "carol"}));
    EXPECT_EQ(Complete({"parvane-cli", "--config", strConfig, "send", "f", "--to", "b"}),
              Words{"bob"});
    EXPECT_EQ(Complete({"parvane-cli", "--config", strConfig, "box", "allow", "bob", ""}),
              (Words{"alice", "bob", "carol"}));
    // A new box's name is not guessed.
    EXPECT_EQ(Complete({"parvane-cli", "--config", strConfig, "box", "create", ""}), Words{});

    // The user's own configuration, its server gone: the own box still
    // comes, from the configuration alone.
    WriteFile(fs::path(home.Path()) / "config" / "parvane" / "ParvaneConfig.xml",
              "<config><server_root>http://127.0.0.1:" + std::to_string(parvane::test::FreePort()) +
                  "/</server_root><boxname>dora</boxname></config>");
    EXPECT_EQ(Complete({"parvane-cli", "box", "show", ""}), Words{"dora"});
    EXPECT_EQ(Complete({"parvane-cli", "open", ""}), Words{});
}

}  // namespace
