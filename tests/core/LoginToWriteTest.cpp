// A server that lets anyone read but asks for a login to write (Apache's
// "/writelogin/" area): a PUT answered 401 was not stored, so the client asks
// for the login as it does for a read, and writes again with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ApacheServer.h"
#include "FakeDesktop.h"
#include "Inbox.h"
#include "TempDir.h"

namespace parvane::test {
namespace {

namespace fs = std::filesystem;

const char kUser[] = "alice";
const char kPassword[] = "wonder land";

class LoginToWrite : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.IsRunning()) << m_server.Why();
        m_server.WriteDoc("writelogin/boxes/alice.box",
                          "<box><box_list><boxname>bob</boxname></box_list><documents>"
                          "<document new=\"yes\">welcome.txt</document></documents></box>");
        m_server.WriteDoc("writelogin/boxes/bob.box",
                          "<box><box_list><boxname>alice</boxname></box_list><documents/></box>");
        m_server.WriteDoc("writelogin/documents/welcome.txt", "hello");
        m_inbox.strServerRoot = m_server.URL("writelogin/");
        m_inbox.strMyBox = "alice";
        m_inbox.strMyBoxPath = m_inbox.GetFullBoxConfigPath("alice");
        m_inbox.strCachePath = (m_app.Path() / "cache").string();
        fs::create_directories(m_inbox.strCachePath);
        WriteFile(m_local.Path() / "plan.txt", "the plan");
    }
    std::string ServerFile(const std::string& strRel) const { return m_server.ReadDoc("writelogin/" + strRel); }

    ApacheServer m_server{ApacheServer::Options{kUser, kPassword}};
    TempDir m_app;
    TempDir m_local;
    FakeDesktop m_desk;
    Inbox m_inbox{m_desk.Services(false), m_app.Str()};
};

TEST_F(LoginToWrite, ASendAsksOnceAndTheLoginServesTheWritesAfterIt) {
    // Reading needs no login.
    m_inbox.RefreshBox(m_inbox.strMyBoxPath);
    ASSERT_EQ(m_inbox.lvDocs.Count(), 1);
    EXPECT_EQ(m_desk.prompts.iLoginCalls, 0);

    m_desk.prompts.loginAnswers = {LoginAnswer{true, kUser, kPassword}};
    m_desk.prompts.inputAnswers = {"about it"};
    const SendResult sent = m_inbox.CreateDocument("bob", (m_local.Path() / "plan.txt").string());

    EXPECT_EQ(sent.status, SendStatus::Sent) << sent.strWhy;
    EXPECT_EQ(m_desk.prompts.iLoginCalls, 1);
    EXPECT_TRUE(m_desk.prompts.messages.empty()) << m_desk.prompts.MessageTexts()[0];
    EXPECT_EQ(ServerFile("documents/plan.txt"), "the plan");
    EXPECT_NE(ServerFile("documents/plan_txt.log").find("<sender>alice</sender>"), std::string::npos);
    EXPECT_NE(ServerFile("boxes/bob.box").find(">plan.txt</document>"), std::string::npos);

    // A move then writes with the login given, without asking again.
    const UpdateResult moved = m_inbox.MoveDocument("welcome.txt", "bob");
    EXPECT_TRUE(moved) << moved.strWhy;
    EXPECT_EQ(m_desk.prompts.iLoginCalls, 1);
    EXPECT_EQ(ServerFile("boxes/alice.box").find("welcome.txt"), std::string::npos);
    EXPECT_NE(ServerFile("boxes/bob.box").find(">welcome.txt</document>"), std::string::npos);
}

TEST_F(LoginToWrite, ACancelledLoginStoresNothingAndAsksNoMore) {
    // No answers queued: the login prompt is cancelled.
    const SendResult sent = m_inbox.CreateDocument("bob", (m_local.Path() / "plan.txt").string());

    EXPECT_NE(sent.status, SendStatus::Sent);
    EXPECT_EQ(m_desk.prompts.iLoginCalls, 1);
    EXPECT_FALSE(fs::exists(m_server.DocRoot() / "writelogin/documents/plan.txt"));
    EXPECT_FALSE(fs::exists(m_server.DocRoot() / "writelogin/documents/plan_txt.log"));
    EXPECT_EQ(ServerFile("boxes/bob.box").find("plan.txt"), std::string::npos);
}

}  // namespace
}  // namespace parvane::test
