// SPDX-License-Identifier: GPL-3.0-or-later
// "A team in five minutes" of docs/server.md as it stands: the page's server
// script on a copy of Debian's /etc/apache2 under a temporary root, that
// Apache started on loopback, the page's administrator commands run through
// the real parvane-cli, and a document sent from one box to another.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ApacheServer.h"
#include "CliProcess.h"
#include "LoopbackPort.h"
#include "ServerProcess.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using parvane::test::ReadFile;
using parvane::test::RunWithInput;
using parvane::test::TempDir;
using parvane::test::WriteFile;

namespace {

const fs::path kSource = PARVANE_SOURCE_DIR;

void ReplaceAll(std::string& strText, const std::string& strFrom, const std::string& strTo) {
    for (std::size_t i = 0; (i = strText.find(strFrom, i)) != std::string::npos; i += strTo.size())
        strText.replace(i, strFrom.size(), strTo);
}

// The body of the first ```sh block of the page after strAfter.
std::string BlockAfter(const std::string& strPage, const std::string& strAfter) {
    const std::size_t iAt = strPage.find(strAfter);
    if (iAt == std::string::npos) return {};
    const std::size_t iOpen = strPage.find("```sh\n", iAt);
    if (iOpen == std::string::npos) return {};
    const std::size_t iBody = iOpen + 6;
    const std::size_t iClose = strPage.find("\n```", iBody);
    return strPage.substr(iBody, iClose == std::string::npos ? 0 : iClose + 1 - iBody);
}

// Runs a command with input, its standard error with its output.
int RunCommand(const std::vector<std::string>& argv, const std::string& strInput,
               std::string* pstrOut) {
    std::vector<std::string> all = {"sh", "-c", "exec \"$@\" 2>&1", "sh"};
    all.insert(all.end(), argv.begin(), argv.end());
    return RunWithInput(all, strInput, pstrOut);
}

TEST(TeamRecipe, ThePageWorksAsWrittenOnDebiansApache) {
    if (::geteuid() != 0 || !fs::exists("/etc/apache2/apache2.conf") ||
        !fs::exists("/usr/sbin/a2enmod"))
        GTEST_SKIP() << "needs root and Debian's Apache (apache2, apache2-utils)";
    const std::string strPage = ReadFile(kSource / "docs/server.md");
    const std::string strScript = ReadFile(kSource / "scripts/team-apache");
    // The page shows the script whole, so the two cannot drift apart.
    ASSERT_FALSE(strScript.empty());
    EXPECT_EQ(BlockAfter(strPage, "This is the whole script:"), strScript);

    // Debian's layout under a temporary root: its own port and run-time
    // folders, the rest as installed.
    TempDir root;
    const fs::path etc = root.Path() / "etc" / "apache2";
    fs::create_directories(etc.parent_path());
    fs::copy("/etc/apache2", etc, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::permissions(root.Path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    const int iPort = parvane::test::FreePort();
    WriteFile(etc / "ports.conf", "Listen 127.0.0.1:" + std::to_string(iPort) + "\n");
    std::string strEnv = ReadFile(etc / "envvars");
    for (const char* pszDir : {"/var/run/apache2", "/var/lock/apache2", "/var/log/apache2"}) {
        ReplaceAll(strEnv, pszDir, (root.Path() / (pszDir + 1)).string());
        fs::create_directories(root.Path() / (pszDir + 1));
    }
    WriteFile(etc / "envvars", strEnv);

    // The server's part, as the page runs it.
    std::string strOut;
    ASSERT_EQ(RunCommand({"env", "PARVANE_ROOT=" + root.Str(),
                          (kSource / "scripts/team-apache").string(), "alice", "bob", "carol"},
                         "alice-password\nbob-password\ncarol-password\n", &strOut),
              0)
        << strOut;
    for (const char* pszModule : {"dav", "dav_fs", "auth_basic", "authn_file", "alias"})
        EXPECT_TRUE(fs::exists(etc / "mods-enabled" / (std::string(pszModule) + ".load")))
            << pszModule;
    EXPECT_TRUE(fs::exists(etc / "conf-enabled" / "parvane.conf"));

    parvane::test::ServerProcess apache;
    std::string strWhy;
    ASSERT_TRUE(
        apache.Start({"/bin/sh", "-c",
                      ". '" + (etc / "envvars").string() + "' && exec /usr/sbin/apache2 -d '" +
                          etc.string() + "' -DFOREGROUND"},
                     root.Path() / "apache.log", iPort, &strWhy))
        << strWhy << ReadFile(root.Path() / "apache.log")
        << ReadFile(root.Path() / "var/log/apache2/error.log");

    // The administrator's part, as the page has it, on this server.
    const std::string strURL = "http://127.0.0.1:" + std::to_string(iPort) + "/inbox/";
    std::string strAdmin = BlockAfter(strPage, "Anywhere with `parvane-cli`");
    ASSERT_NE(strAdmin.find("box create alice"), std::string::npos) << strAdmin;
    ReplaceAll(strAdmin, "https://files.example.org/inbox/", strURL);
    ReplaceAll(strAdmin, "machine files.example.org", "machine 127.0.0.1");
    TempDir work;
    ASSERT_EQ(RunCommand({"sh", "-c",
                          "set -e; cd '" + work.Str() + "'; PATH='" + std::string(PARVANE_BIN_DIR) +
                              "':$PATH; " + strAdmin},
                         "", &strOut),
              0)
        << strOut;
    // box show carol: both boxes she may send to.
    EXPECT_NE(strOut.find("alice"), std::string::npos) << strOut;
    EXPECT_NE(strOut.find("bob"), std::string::npos) << strOut;
    const fs::path data = root.Path() / "var/www/inbox";
    for (const char* pszBox : {"alice", "bob", "carol"})
        EXPECT_TRUE(fs::exists(data / "boxes" / (std::string(pszBox) + ".box"))) << pszBox;

    // "Alice can now drop a file on bob's entry": a send through the Alias.
    WriteFile(work.Path() / "alice.xml",
              "<config><server_root>" + strURL + "</server_root><boxname>alice</boxname></config>");
    WriteFile(work.Path() / "plan.txt", "the plan");
    const parvane::test::CliResult sent = parvane::test::RunCliProgram(
        {"--config", (work.Path() / "alice.xml").string(), "--netrc-file",
         (work.Path() / "admin.netrc").string(), "send", (work.Path() / "plan.txt").string(),
         "--to", "bob", "--description", "for bob"});
    EXPECT_EQ(sent.iExit, 0) << sent.strErr;
    EXPECT_EQ(ReadFile(data / "documents/plan.txt"), "the plan");
    EXPECT_NE(ReadFile(data / "boxes/bob.box").find(">plan.txt<"), std::string::npos);
}

}  // namespace
