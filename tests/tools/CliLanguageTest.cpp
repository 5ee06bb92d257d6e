// SPDX-License-Identifier: GPL-3.0-or-later
// parvane-cli in the user's language: German under LANG=de_DE.UTF-8, its
// own messages and the core's, and the English of today under LANG=C.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "CliProcess.h"
#include "ScriptedServer.h"
#include "TempDir.h"

namespace parvane::test {
namespace {

namespace fs = std::filesystem;

// The locale from LANG alone: LC_ALL and LANGUAGE (which would override it)
// set empty, which counts as not set.
std::map<std::string, std::string> Language(const std::string& strLang) {
    return {{"LANG", strLang}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANGUAGE", ""}};
}

TEST(CliLanguage, ItsOwnMessagesFollowLang) {
    struct Case {
        const char* pszLang;
        const char* pszErr;
    };
    const Case cases[] = {
        {"de_DE.UTF-8",
         "parvane-cli: unbekannter Befehl frobnicate\nRufen Sie „parvane-cli --help“ auf.\n"},
        {"C", "parvane-cli: unknown command frobnicate\nTry 'parvane-cli --help'.\n"},
    };
    for (const Case& c : cases) {
        const CliResult run = RunCliProgram({"frobnicate"}, Language(c.pszLang));
        EXPECT_EQ(run.iExit, 1) << c.pszLang;
        EXPECT_EQ(run.strErr, c.pszErr) << c.pszLang;
    }
}

TEST(CliLanguage, TheHelpFollowsLang) {
    const CliResult german = RunCliProgram({"--help"}, Language("de_DE.UTF-8"));
    EXPECT_EQ(german.iExit, 0);
    EXPECT_EQ(german.strOut.rfind("Aufruf: parvane-cli [OPTIONEN] BEFEHL [ARGUMENTE]\n", 0), 0u)
        << german.strOut;
    EXPECT_NE(german.strOut.find("  --netrc-file DATEI   die Anmeldung aus dieser netrc-Datei"),
              std::string::npos)
        << german.strOut;
    const CliResult c = RunCliProgram({"--help"}, Language("C"));
    EXPECT_EQ(c.iExit, 0);
    EXPECT_EQ(c.strOut.rfind("Usage: parvane-cli [OPTIONS] COMMAND [ARGS]\n\nCommands:\n", 0), 0u)
        << c.strOut;
}

// A send the server refuses: the core's message, told by parvane-cli.
TEST(CliLanguage, TheCoresMessagesFollowLang) {
    ScriptedServer server([](const ScriptedServer::Request& request) {
        if (request.strMethod == "GET" && request.strPath == "/boxes/alice.box")
            return ScriptedServer::Answer("HTTP/1.1 200 OK", "<box><box_list/><documents/></box>");
        if (request.strMethod == "PUT") return ScriptedServer::Answer("HTTP/1.1 403 Forbidden");
        return ScriptedServer::Answer("HTTP/1.1 404 Not Found");
    });
    TempDir client, local;
    const fs::path config = client.Path() / "ParvaneConfig.xml";
    WriteFile(config, "<config><server_root>" + server.URL("/") +
                          "</server_root><boxname>alice</boxname></config>");
    const std::string strFile = (local.Path() / "plan.txt").string();
    WriteFile(strFile, "plan");

    struct Case {
        const char* pszLang;
        std::string strErr;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", "parvane-cli: Die Datei „" + strFile +
                            "“ konnte nicht als „plan.txt“ gesendet werden: der Server antwortete "
                            "mit „403 Forbidden“.\n"},
        {"C", "parvane-cli: The file '" + strFile +
                  "' could not be sent as 'plan.txt': the server answered 403 Forbidden.\n"},
    };
    for (const Case& c : cases) {
        const CliResult run =
            RunCliProgram({"--config", config.string(), "send", strFile, "--description", "x"},
                          Language(c.pszLang));
        EXPECT_EQ(run.iExit, 2) << c.pszLang;
        EXPECT_EQ(run.strErr, c.strErr) << c.pszLang;
    }
}

}  // namespace
}  // namespace parvane::test
