// SPDX-License-Identifier: GPL-3.0-or-later
// A server that lets anyone read but asks for a login to write (the
// "/writelogin/" area of Apache, lighttpd and nginx): a PUT answered 401 was
// not stored, so the client asks for the login as it does for a read, and
// writes again with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "ApacheServer.h"
#include "BoxServer.h"
#include "DevServer.h"
#include "FakeDesktop.h"
#include "Inbox.h"
#include "TempDir.h"

namespace parvane::test {
namespace {

namespace fs = std::filesystem;

const char kUser[] = "alice";
const char kPassword[] = "wonder land";

class LoginToWrite : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server->IsRunning()) << m_server->Why();
        m_server->Write("writelogin/boxes/alice.box",
                        "<box><box_list><boxname>bob</boxname></box_list><documents>"
                        "<document new=\"yes\">welcome.txt</document></documents></box>");
        m_server->Write("writelogin/boxes/bob.box",
                        "<box><box_list><boxname>alice</boxname></box_list><documents/></box>");
        m_server->Write("writelogin/documents/welcome.txt", "hello");
        m_inbox.UseSettings(
            {.strServerRoot = m_server->Root() + "writelogin/", .strBoxName = "alice"});
        m_inbox.UseConfigLocation({.strCachePath = (m_app.Path() / "cache").string()});
        fs::create_directories(m_inbox.strCachePath());
        WriteFile(m_local.Path() / "plan.txt", "the plan");
    }
    std::string ServerFile(const std::string& strRel) const {
        return ReadFile(m_server->DocRoot() / "writelogin" / strRel);
    }

    // The fixtures' one user is alice, "wonder land".
    const std::unique_ptr<BoxServer> m_server = MakeBoxServer(GetParam());
    TempDir m_app;
    TempDir m_local;
    FakeDesktop m_desk;
    Inbox m_inbox{m_desk.Services(false), m_app.Str()};
};

TEST_P(LoginToWrite, ASendAsksOnceAndTheLoginServesTheWritesAfterIt) {
    // Reading needs no login.
    m_inbox.RefreshBox(m_inbox.strMyBoxPath());
    ASSERT_EQ(m_inbox.lvDocs().Count(), 1);
    EXPECT_EQ(m_desk.prompts.iLoginCalls, 0);

    m_desk.prompts.loginAnswers = {LoginAnswer{true, kUser, kPassword}};
    m_desk.prompts.inputAnswers = {"about it"};
    const SendResult sent = m_inbox.CreateDocument("bob", (m_local.Path() / "plan.txt").string());

    EXPECT_EQ(sent.status, SendStatus::Sent) << sent.strWhy;
    EXPECT_EQ(m_desk.prompts.iLoginCalls, 1);
    EXPECT_TRUE(m_desk.prompts.messages.empty()) << m_desk.prompts.MessageTexts()[0];
    EXPECT_EQ(ServerFile("documents/plan.txt"), "the plan");
    EXPECT_NE(ServerFile("documents/plan_txt.log").find("<sender>alice</sender>"),
              std::string::npos);
    EXPECT_NE(ServerFile("boxes/bob.box").find(">plan.txt</document>"), std::string::npos);

    // A move then writes with the login given, without asking again.
    const UpdateResult moved = m_inbox.MoveDocument("welcome.txt", "bob");
    EXPECT_TRUE(moved) << moved.strWhy;
    EXPECT_EQ(m_desk.prompts.iLoginCalls, 1);
    EXPECT_EQ(ServerFile("boxes/alice.box").find("welcome.txt"), std::string::npos);
    EXPECT_NE(ServerFile("boxes/bob.box").find(">welcome.txt</document>"), std::string::npos);
}

TEST_P(LoginToWrite, ACancelledLoginStoresNothingAndAsksNoMore) {
    // No answers queued: the login prompt is cancelled.
    const SendResult sent = m_inbox.CreateDocument("bob", (m_local.Path() / "plan.txt").string());

    EXPECT_NE(sent.status, SendStatus::Sent);
    EXPECT_EQ(m_desk.prompts.iLoginCalls, 1);
    EXPECT_FALSE(fs::exists(m_server->DocRoot() / "writelogin/documents/plan.txt"));
    EXPECT_FALSE(fs::exists(m_server->DocRoot() / "writelogin/documents/plan_txt.log"));
    EXPECT_EQ(ServerFile("boxes/bob.box").find("plan.txt"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Servers, LoginToWrite, ::testing::Values("Apache", "Lighttpd", "Nginx"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace parvane::test

namespace parvane::test {
namespace {

int CountEnding(const std::string& strLog, const std::string& strEnd) {
    int n = 0;
    std::istringstream in(strLog);
    for (std::string strLine; std::getline(in, strLine);)
        n += strLine.size() >= strEnd.size() &&
             strLine.compare(strLine.size() - strEnd.size(), strEnd.size(), strEnd) == 0;
    return n;
}

// The dev server asking for a Digest login (an htdigest file): a send goes
// through with the right password and writes nothing with a wrong one.
TEST(DigestLogin, ASendGoesThroughADigestLogin) {
    TempDir dir;
    std::string strHash;
    ASSERT_EQ(
        RunWithInput({"openssl", "dgst", "-md5", "-r"}, "alice:Parvane:wonder land", &strHash), 0);
    WriteFile(dir.Path() / "users.digest", "alice:Parvane:" + strHash.substr(0, 32) + "\n");
    DevServer server(
        {.digestUsersFile = dir.Path() / "users.digest", .fSeed = true, .fFaults = true});
    for (const char* szPassword : {"wonder land", "wrong"}) {
        SCOPED_TRACE(szPassword);
        server.ClearRequestLog();
        TempDir app;
        FakeDesktop desk;
        Inbox inbox(desk.Services(false), app.Str());
        inbox.UseSettings({.strServerRoot = server.BaseURL(), .strBoxName = "alice"});
        inbox.UseConfigLocation({.strCachePath = (app.Path() / "cache").string()});
        fs::create_directories(inbox.strCachePath());
        inbox.UseLogin("alice", szPassword);
        desk.prompts.inputAnswers = {"figures"};
        WriteFile(dir.Path() / "q3.txt", "Q3");
        const SendResult sent = inbox.CreateDocument("bob", (dir.Path() / "q3.txt").string());
        const std::string strLog = server.RequestLog();
        const int iRequests = static_cast<int>(std::count(strLog.begin(), strLog.end(), '\n'));
        if (std::string(szPassword) == "wrong") {
            EXPECT_NE(sent.status, SendStatus::Sent);
            EXPECT_EQ(CountEnding(strLog, " 201") + CountEnding(strLog, " 204"), 0) << strLog;
            continue;
        }
        EXPECT_EQ(sent.status, SendStatus::Sent) << sent.strWhy;
        // libmicrohttpd ties each nonce to the method and the path, so a
        // nonce answered ahead is refused as stale and the request goes
        // again at once: at most one 401 per request, never a prompt.
        EXPECT_LE(CountEnding(strLog, " 401") * 2, iRequests) << strLog;
        EXPECT_EQ(desk.prompts.iLoginCalls, 0);
        std::cout << "[ measured ] Digest send on the dev server: " << iRequests << " requests, "
                  << CountEnding(strLog, " 401") << " of them 401\n";
    }
}

}  // namespace
}  // namespace parvane::test
