// SPDX-License-Identifier: GPL-3.0-or-later
// The set-up's Check against a real server: what it says for a box, a
// missing box, a file that is not a box file, a login, and values that
// cannot work.
#include <gtest/gtest.h>

#include "ApacheServer.h"
#include "DevServer.h"
#include "FakeDesktop.h"
#include "Inbox.h"
#include "box/BoxProbe.h"

using namespace parvane;

TEST(BoxProbe, SaysWhatTheServerHolds) {
    test::TempDir users;
    test::RunWithInput({"htpasswd", "-ciB", (users.Path() / "users").string(), "ann"}, "pw\n");
    test::DevServer server({.usersFile = users.Path() / "users", .fSeed = true});
    test::WriteFile(server.Root() / "boxes" / "odd.box", "<html>not a box</html>");
    test::FakeDesktop desk;
    desk.prompts.loginAnswers = {LoginAnswer{true, "ann", "pw"}};
    Inbox inbox(desk.Services(), "/nowhere");
    struct Case {
        std::string strRoot, strBox;
        bool fFound;
        const char* pszSays;
    };
    const Case cases[] = {
        {server.BaseURL(), "alice", true,
         "Found the box \"alice\": 2 documents (1 new); it may send to 2 boxes."},
        {server.BaseURL(), "nobody", false, "There is no box \"nobody\" on this server"},
        {server.BaseURL(), "odd", false, "is not a box file"},
        {"ftp://h/", "alice", false, "must be a web address"},
        {server.BaseURL(), "../alice", false, "must be a plain name"},
        {"http://127.0.0.1:1/", "alice", false,
         "Could not read http://127.0.0.1:1/boxes/alice.box"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strRoot + " " + c.strBox);
        const BoxProbeResult result = ProbeBox(inbox, c.strRoot, c.strBox);
        EXPECT_EQ(result.fFound, c.fFound);
        EXPECT_NE(result.strSummary.find(c.pszSays), std::string::npos) << result.strSummary;
        EXPECT_EQ(inbox.strServerRoot(), "");  // the inbox's own root is left alone
    }
    // One login for all, asked at the first read.
    EXPECT_EQ(desk.prompts.iLoginCalls, 1);
    EXPECT_EQ(inbox.inet().UserName, "ann");
}

TEST(BoxProbe, ALoginThatIsCancelledIsSaid) {
    test::TempDir users;
    test::RunWithInput({"htpasswd", "-ciB", (users.Path() / "users").string(), "ann"}, "pw\n");
    test::DevServer server({.usersFile = users.Path() / "users", .fSeed = true});
    test::FakeDesktop desk;  // no answer: the prompt is cancelled
    Inbox inbox(desk.Services(), "/nowhere");
    const BoxProbeResult result = ProbeBox(inbox, server.BaseURL(), "alice");
    EXPECT_FALSE(result.fFound);
    EXPECT_NE(result.strSummary.find("asks for a login"), std::string::npos) << result.strSummary;
}

// Settings' Check against another server: the login held for the own
// server is not sent there, and is the inbox's again afterwards.
TEST(BoxProbe, TheOwnServersLoginNeverGoesToAnother) {
    test::TempDir users;
    test::RunWithInput({"htpasswd", "-ciB", (users.Path() / "users").string(), "ann"}, "pw\n");
    test::DevServer other({.usersFile = users.Path() / "users", .fSeed = true, .fFaults = true});
    test::FakeDesktop desk;  // the prompt there is cancelled
    Inbox inbox(desk.Services(), "/nowhere");
    inbox.UseSettings({.strServerRoot = "http://127.0.0.1:9/own/", .strBoxName = "alice"});
    inbox.UseLogin("ann", "pw");  // would be accepted there, were it sent
    const BoxProbeResult result = ProbeBox(inbox, other.BaseURL(), "alice");
    EXPECT_FALSE(result.fFound) << result.strSummary;
    EXPECT_NE(result.strSummary.find("asks for a login"), std::string::npos) << result.strSummary;
    EXPECT_EQ(desk.prompts.iLoginCalls, 1);
    EXPECT_EQ(inbox.inet().UserName, "ann");
    EXPECT_EQ(inbox.inet().Password, "pw");
    EXPECT_EQ(inbox.strServerRoot(), "http://127.0.0.1:9/own/");
}
