// SPDX-License-Identifier: GPL-3.0-or-later
// Reads and writes with the login prompt, against a scripted server that
// checks Basic credentials, against Apache httpd and against the dev
// server: the same table for each.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "ApacheServer.h"
#include "DevServer.h"
#include "FakeDesktop.h"
#include "Inbox.h"
#include "ScriptedServer.h"
#include "TempDir.h"
#include "net/inetUtils.h"

using namespace parvane;
using namespace parvane::test;

namespace {

// A PUT of a whole text.
HttpRequest PutOf(const std::string& strURL, const std::string& strBody) {
    HttpRequest request;
    request.strURL = strURL;
    request.strBody = strBody;
    return request;
}

const char kUser[] = "alice";
const char kPassword[] = "wonder land";
const char kGoodAuth[] = "Basic YWxpY2U6d29uZGVyIGxhbmQ=";  // alice:wonder land

std::string AllByteValues() {
    std::string str;
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 256; ++i) str += static_cast<char>(i);
    return str;
}

LoginAnswer Login(const std::string& strUser, const std::string& strPassword) {
    return {true, strUser, strPassword};
}
LoginAnswer Cancel() { return {}; }

// A server that asks for a login: the base URL of a folder with "boxes" and
// "documents" under it, a way to put files there, and the count of
// requests that reached it.
struct Peer {
    virtual ~Peer() = default;
    virtual std::string Base() const = 0;
    virtual void Write(const std::string& strRel, const std::string& strBytes) = 0;
    virtual std::string Read(const std::string& strRel) = 0;
    virtual int Requests() = 0;
    virtual std::vector<std::string> Methods() = 0;  // in order
};

// Speaks Basic auth for one user over files kept in memory.
class ScriptedPeer : public Peer {
public:
    ScriptedPeer() : m_server([this](const ScriptedServer::Request& req) { return Handle(req); }) {}
    std::string Base() const override { return m_server.URL("/"); }
    void Write(const std::string& strRel, const std::string& strBytes) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_files["/" + strRel] = strBytes;
    }
    std::string Read(const std::string& strRel) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_files["/" + strRel];
    }
    int Requests() override { return static_cast<int>(m_server.RequestCount()); }
    std::vector<std::string> Methods() override {
        std::vector<std::string> methods;
        for (const auto& r : m_server.Requests()) methods.push_back(r.strMethod);
        return methods;
    }
    const ScriptedServer& Server() const { return m_server; }

private:
    ScriptedServer::Reply Handle(const ScriptedServer::Request& req) {
        if (req.Header("Authorization") != kGoodAuth)
            return ScriptedServer::Answer("HTTP/1.1 401 Unauthorized", "login",
                                          {"WWW-Authenticate: Basic realm=\"Parvane\""});
        std::lock_guard<std::mutex> lock(m_mutex);
        if (req.strMethod == "PUT") {
            m_files[req.strPath] = req.strBody;
            return ScriptedServer::Answer("HTTP/1.1 204 No Content");
        }
        auto it = m_files.find(req.strPath);
        if (it == m_files.end()) return ScriptedServer::Answer("HTTP/1.1 404 Not Found", "none");
        return ScriptedServer::Answer("HTTP/1.1 200 OK", it->second);
    }

    std::mutex m_mutex;
    std::map<std::string, std::string> m_files;
    ScriptedServer m_server;
};

std::vector<std::string> LogMethods(const std::string& strLog) {
    std::vector<std::string> methods;
    std::size_t pos = 0;
    while (pos < strLog.size()) {
        std::size_t eol = strLog.find('\n', pos);
        if (eol == std::string::npos) eol = strLog.size();
        std::string strLine = strLog.substr(pos, eol - pos);
        if (!strLine.empty() && strLine.find("/__") == std::string::npos)
            methods.push_back(strLine.substr(0, strLine.find(' ')));
        pos = eol + 1;
    }
    return methods;
}

class ApachePeer : public Peer {
public:
    std::string Base() const override { return m_server.URL("basic/"); }
    void Write(const std::string& strRel, const std::string& strBytes) override {
        m_server.WriteDoc("basic/" + strRel, strBytes);
    }
    std::string Read(const std::string& strRel) override {
        return m_server.ReadDoc("basic/" + strRel);
    }
    int Requests() override { return static_cast<int>(Methods().size()); }
    std::vector<std::string> Methods() override { return LogMethods(m_server.AccessLog()); }
    ApacheServer m_server{ApacheServer::Options{kUser, kPassword}};
};

class DevServerPeer : public Peer {
public:
    DevServerPeer() {
        RunWithInput({"htpasswd", "-ciB", (m_dir.Path() / "users").string(), kUser},
                     std::string(kPassword) + "\n");
        DevServerOptions options;
        options.usersFile = m_dir.Path() / "users";
        options.fFaults = true;  // for the request log
        m_pServer = std::make_unique<DevServer>(options);
    }
    std::string Base() const override { return m_pServer->BaseURL(); }
    void Write(const std::string& strRel, const std::string& strBytes) override {
        std::filesystem::create_directories((m_pServer->Root() / strRel).parent_path());
        WriteFile(m_pServer->Root() / strRel, strBytes);
    }
    std::string Read(const std::string& strRel) override {
        return ReadFile(m_pServer->Root() / strRel);
    }
    int Requests() override { return static_cast<int>(Methods().size()); }
    std::vector<std::string> Methods() override { return LogMethods(m_pServer->RequestLog()); }
    TempDir m_dir;
    std::unique_ptr<DevServer> m_pServer;
};

enum class PeerKind { Scripted, Apache, DevServer };

std::unique_ptr<Peer> MakePeer(PeerKind kind) {
    switch (kind) {
        case PeerKind::Scripted:
            return std::make_unique<ScriptedPeer>();
        case PeerKind::Apache:
            return std::make_unique<ApachePeer>();
        case PeerKind::DevServer:
            return std::make_unique<DevServerPeer>();
    }
    return nullptr;
}

class InboxTransfer : public ::testing::TestWithParam<PeerKind> {
protected:
    // Also run again for each case of a table: a fresh server and client.
    void SetUp() override {
        inbox.reset();
        desktop.prompts.loginAnswers.clear();
        desktop.prompts.messages.clear();
        desktop.prompts.iLoginCalls = 0;
        peer = MakePeer(GetParam());
        if (GetParam() == PeerKind::Apache) {
            auto& apache = static_cast<ApachePeer&>(*peer).m_server;
            ASSERT_TRUE(apache.IsRunning()) << apache.Why();
        }
        peer->Write("boxes/alice.box", "<box name=\"alice\"/>");
        peer->Write("documents/plan.doc", AllByteValues());
        peer->Write("documents/empty.doc", "");
        iRequestsBefore = peer->Requests();
        inbox = std::make_unique<Inbox>(desktop.Services(false), app.Str());
        inbox->UseSettings({.strServerRoot = peer->Base()});
    }
    int RequestsSince() { return peer->Requests() - iRequestsBefore; }

    FakeDesktop desktop;
    TempDir app;
    std::unique_ptr<Peer> peer;
    std::unique_ptr<Inbox> inbox;
    int iRequestsBefore = 0;
};

}  // namespace

TEST_P(InboxTransfer, LoginTable) {
    struct Case {
        const char* szName;
        std::vector<LoginAnswer> answers;
        const char* szPath;
        std::string strExpected;
        int iPrompts;
        int iRequests;
        std::string strUser, strPassword;  // on inet afterwards
    };
    const std::vector<Case> cases = {
        {"cancel", {Cancel()}, "boxes/alice.box", "", 1, 1, "", ""},
        {"OK then 200",
         {Login(kUser, kPassword)},
         "boxes/alice.box",
         "<box name=\"alice\"/>",
         1,
         2,
         kUser,
         kPassword},
        {"OK then 200, bytes",
         {Login(kUser, kPassword)},
         "documents/plan.doc",
         AllByteValues(),
         1,
         2,
         kUser,
         kPassword},
        {"OK, OK then 401 twice",
         {Login(kUser, "wrong"), Login("bob", "second")},
         "boxes/alice.box",
         "",
         2,
         2,
         "bob",
         "second"},
        {"OK then 404",
         {Login(kUser, kPassword)},
         "documents/none.doc",
         "",
         1,
         2,
         kUser,
         kPassword},
        {"OK with empty boxes",
         {Login("", ""), Login(kUser, kPassword)},
         "boxes/alice.box",
         "",
         2,
         2,
         kUser,
         kPassword},
        {"OK then 200 empty",
         {Login(kUser, kPassword)},
         "documents/empty.doc",
         "",
         1,
         2,
         kUser,
         kPassword},
    };
    for (const auto& c : cases) {
        SetUp();
        for (const auto& a : c.answers) desktop.prompts.loginAnswers.push_back(a);
        const int iType = std::string(c.szPath).find("documents") == 0 ? kTypeBytes : kTypeText;
        EXPECT_EQ(inbox->GetDocument(inbox->strServerRoot() + c.szPath, iType), c.strExpected)
            << c.szName;
        EXPECT_EQ(desktop.prompts.iLoginCalls, c.iPrompts) << c.szName;
        EXPECT_EQ(RequestsSince(), c.iRequests) << c.szName;
        EXPECT_EQ(inbox->inet().UserName, c.strUser) << c.szName;
        EXPECT_EQ(inbox->inet().Password, c.strPassword) << c.szName;
        EXPECT_TRUE(desktop.prompts.messages.empty()) << c.szName;
        EXPECT_EQ(inbox->inet().URL, inbox->strServerRoot() + c.szPath) << c.szName;
    }
}

TEST_P(InboxTransfer, StoredCredentialsGoWithLaterReadsAndWrites) {
    desktop.prompts.loginAnswers.push_back(Login(kUser, kPassword));
    ASSERT_EQ(inbox->GetDocument(inbox->strServerRoot() + "boxes/alice.box", kTypeText),
              "<box name=\"alice\"/>");
    const int iAfterLogin = RequestsSince();
    EXPECT_EQ(inbox->GetDocument(inbox->strServerRoot() + "documents/plan.doc", kTypeBytes),
              AllByteValues());
    inbox->PutDocument(
        PutOf(inbox->strServerRoot() + "boxes/alice.box", "<box name=\"alice\" v=\"2\"/>"));
    HttpRequest put;
    put.strURL = inbox->strServerRoot() + "documents/new.doc";
    put.strBody = AllByteValues() + std::string("\0tail", 5);
    HttpResponse r = inbox->PutDocument(put);
    EXPECT_EQ(r.iStatus / 100, 2) << r.iStatus;
    EXPECT_EQ(desktop.prompts.iLoginCalls, 1);
    EXPECT_EQ(RequestsSince() - iAfterLogin, 3);  // each at once with the credentials
    EXPECT_EQ(peer->Read("boxes/alice.box"), "<box name=\"alice\" v=\"2\"/>");
    EXPECT_EQ(peer->Read("documents/new.doc"), put.strBody);
    EXPECT_EQ(inbox->GetDocument(inbox->strServerRoot() + "documents/new.doc", kTypeText),
              put.strBody);
}

// A PUT answered 401 stored nothing: the login is asked for as for a read
// (at most two prompts), then the PUT goes again, the streamed body whole.
TEST_P(InboxTransfer, PutAnswered401AsksForTheLoginAndRepeats) {
    struct Case {
        const char* szName;
        std::vector<LoginAnswer> answers;
        long iStatus;
        int iPrompts;
        bool fStored;
        bool fLoginKept;  // the next PUT goes with a good login, unasked
    };
    // As for a read: two requests at most; the login typed at the second
    // prompt is kept for the next request without being tried.
    const std::vector<Case> cases = {
        {"confirmed", {Login(kUser, kPassword)}, 204, 1, true, true},
        {"cancelled", {Cancel()}, 401, 1, false, false},
        {"wrong twice", {Login(kUser, "nope"), Login(kUser, "nope either")}, 401, 2, false, false},
        {"wrong, then right", {Login(kUser, "nope"), Login(kUser, kPassword)}, 401, 2, false, true},
    };
    TempDir local;
    const std::string strBytes = AllByteValues();
    const std::string strBodyFile = (local.Path() / "body.bin").string();
    WriteFile(strBodyFile, strBytes);
    int iCase = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        FakeDesktop desk;
        TempDir app;
        Inbox fresh(desk.Services(false), app.Str());
        fresh.UseSettings({.strServerRoot = inbox->strServerRoot()});
        for (const LoginAnswer& answer : c.answers) desk.prompts.loginAnswers.push_back(answer);
        HttpRequest put;
        const std::string strRel = "documents/streamed-" + std::to_string(++iCase) + ".bin";
        put.strURL = fresh.strServerRoot() + strRel;
        put.strBodyFile = strBodyFile;
        const HttpResponse response = fresh.PutDocument(put);
        EXPECT_EQ(desk.prompts.iLoginCalls, c.iPrompts);
        EXPECT_TRUE(desk.prompts.messages.empty());
        if (c.fStored) {
            EXPECT_TRUE(response.IsSuccess()) << response.iStatus << " " << response.strError;
            EXPECT_EQ(peer->Read(strRel), strBytes);
        } else {
            EXPECT_EQ(response.iStatus, c.iStatus);
            EXPECT_NE(peer->Read(strRel), strBytes);
        }
        if (c.fLoginKept) {
            fresh.PutDocument(PutOf(fresh.strServerRoot() + "boxes/alice.box", "<changed/>"));
            EXPECT_EQ(desk.prompts.iLoginCalls, c.iPrompts);
            EXPECT_EQ(peer->Read("boxes/alice.box"), "<changed/>");
            peer->Write("boxes/alice.box", "<box name=\"alice\"/>");
        }
    }
    // A cancel leaves the credentials as they were.
    desktop.prompts.loginAnswers.push_back(Cancel());
    inbox->PutDocument(PutOf(inbox->strServerRoot() + "boxes/alice.box", "<changed/>"));
    EXPECT_EQ(desktop.prompts.iLoginCalls, 1);
    EXPECT_EQ(peer->Read("boxes/alice.box"), "<box name=\"alice\"/>");
    EXPECT_TRUE(inbox->inet().UserName.empty());
}

TEST_P(InboxTransfer, PresenceAsksWithHead) {
    desktop.prompts.loginAnswers.push_back(Login(kUser, kPassword));
    EXPECT_TRUE(inbox->ServerDocExists("plan.doc"));
    EXPECT_EQ(desktop.prompts.iLoginCalls, 1);
    EXPECT_FALSE(inbox->ServerDocExists("empty.doc"));
    EXPECT_FALSE(inbox->ServerDocExists("none.doc"));
    EXPECT_EQ(inbox->CheckDocPresence("none.doc"), DocPresence::Absent);
    // Apache answers HEAD for an empty file without a length: a GET follows.
    std::vector<std::string> expected = {"HEAD", "HEAD", "HEAD", "HEAD", "HEAD"};
    if (GetParam() == PeerKind::Apache) expected.insert(expected.begin() + 3, "GET");
    EXPECT_EQ(peer->Methods(), expected);
    EXPECT_EQ(desktop.prompts.iLoginCalls, 1);
}

INSTANTIATE_TEST_SUITE_P(Peers, InboxTransfer,
                         ::testing::Values(PeerKind::Scripted, PeerKind::Apache,
                                           PeerKind::DevServer),
                         [](const auto& info) {
                             switch (info.param) {
                                 case PeerKind::Scripted:
                                     return std::string("Scripted");
                                 case PeerKind::Apache:
                                     return std::string("Apache");
                                 case PeerKind::DevServer:
                                     return std::string("DevServer");
                             }
                             return std::string("?");
                         });

// --- Answers only a scripted server gives

TEST(InboxTransferScripted, OtherStatusesFailWithoutAPrompt) {
    for (const char* szStatus :
         {"HTTP/1.1 404 Not Found", "HTTP/1.1 500 Internal Server Error", "HTTP/1.1 302 Found",
          "HTTP/1.1 403 Forbidden", "HTTP/1.1 304 Not Modified", "HTTP/1.1 201 Created",
          "HTTP/1.1  200 OK"}) {
        ScriptedServer server([&](const ScriptedServer::Request&) {
            return ScriptedServer::Answer(szStatus, "a body", {"Location: http://127.0.0.1:1/"});
        });
        FakeDesktop desktop;
        TempDir app;
        Inbox inbox(desktop.Services(false), app.Str());
        desktop.prompts.loginAnswers.push_back(Login(kUser, kPassword));
        EXPECT_EQ(inbox.GetDocument(server.URL("/boxes/a.box"), kTypeText), "") << szStatus;
        HttpResponse r = inbox.FetchDocument(server.URL("/boxes/a.box"));
        EXPECT_FALSE(r.IsOK()) << szStatus;
        EXPECT_FALSE(r.fTransportError) << szStatus;
        EXPECT_EQ(server.RequestCount(), 2u) << szStatus;
        EXPECT_EQ(desktop.prompts.iLoginCalls, 0) << szStatus;
        EXPECT_TRUE(desktop.prompts.messages.empty()) << szStatus;
    }
}

// A refused PUT shows no message; only a 401 asks for the login (and the
// PUT then goes once more with it).
TEST(InboxTransferScripted, RefusedPutsShowNoMessage) {
    struct Case {
        const char* szStatus;
        std::size_t iRequests;
        int iPrompts;
    };
    for (const Case& c : {Case{"HTTP/1.1 401 Unauthorized", 2, 2},
                          Case{"HTTP/1.1 403 Forbidden", 1, 0}, Case{"HTTP/1.1 500 Oops", 1, 0}}) {
        ScriptedServer server([&](const ScriptedServer::Request&) {
            return ScriptedServer::Answer(c.szStatus, "no",
                                          {"WWW-Authenticate: Basic realm=\"P\""});
        });
        FakeDesktop desktop;
        TempDir app;
        Inbox inbox(desktop.Services(false), app.Str());
        desktop.prompts.loginAnswers.push_back(Login(kUser, kPassword));
        inbox.PutDocument(PutOf(server.URL("/boxes/a.box"), "<box/>"));
        ASSERT_EQ(server.RequestCount(), c.iRequests) << c.szStatus;
        for (const auto& request : server.Requests()) EXPECT_EQ(request.strBody, "<box/>");
        EXPECT_EQ(desktop.prompts.iLoginCalls, c.iPrompts) << c.szStatus;
        EXPECT_TRUE(desktop.prompts.messages.empty()) << c.szStatus;
    }
}

TEST(InboxTransferScripted, PresenceTable) {
    struct Case {
        const char* szName;
        std::string strHead;  // the raw answer to HEAD
        std::string strGet;   // the raw answer to GET, if asked
        std::vector<LoginAnswer> answers;
        DocPresence expected;
        std::vector<std::string> methods;
    };
    auto raw = [](const std::string& strStatus, const std::string& strBody = "") {
        return ScriptedServer::AnswerBytes(strStatus, strBody);
    };
    const std::string strHead200 =
        "HTTP/1.1 200 OK\r\nContent-Length: 12\r\nConnection: close\r\n\r\n";
    const std::string strHeadNoLength = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    const std::string str401 = ScriptedServer::AnswerBytes("HTTP/1.1 401 Unauthorized", "",
                                                           {"WWW-Authenticate: Basic realm=\"P\""});
    const std::vector<Case> cases = {
        {"200 with length", strHead200, "", {}, DocPresence::Present, {"HEAD"}},
        // No length: the GET tells.
        {"200 without length",
         strHeadNoLength,
         raw("HTTP/1.1 200 OK", "content"),
         {},
         DocPresence::Present,
         {"HEAD", "GET"}},
        {"200 without length, empty",
         strHeadNoLength,
         raw("HTTP/1.1 200 OK"),
         {},
         DocPresence::Absent,
         {"HEAD", "GET"}},
        {"200 empty", raw("HTTP/1.1 200 OK"), "", {}, DocPresence::Absent, {"HEAD"}},
        {"404", raw("HTTP/1.1 404 Not Found"), "", {}, DocPresence::Absent, {"HEAD"}},
        {"500", raw("HTTP/1.1 500 Oops"), "", {}, DocPresence::Failed, {"HEAD"}},
        {"302", raw("HTTP/1.1 302 Found"), "", {}, DocPresence::Failed, {"HEAD"}},
        {"405 then 200",
         raw("HTTP/1.1 405 Method Not Allowed"),
         raw("HTTP/1.1 200 OK", "content"),
         {},
         DocPresence::Present,
         {"HEAD", "GET"}},
        {"501 then 200 empty",
         raw("HTTP/1.1 501 Not Implemented"),
         raw("HTTP/1.1 200 OK"),
         {},
         DocPresence::Absent,
         {"HEAD", "GET"}},
        {"405 then 404",
         raw("HTTP/1.1 405 Method Not Allowed"),
         raw("HTTP/1.1 404 Not Found"),
         {},
         DocPresence::Absent,
         {"HEAD", "GET"}},
        {"405 then 500",
         raw("HTTP/1.1 405 Method Not Allowed"),
         raw("HTTP/1.1 500 Oops"),
         {},
         DocPresence::Failed,
         {"HEAD", "GET"}},
        {"401 cancel", str401, "", {Cancel()}, DocPresence::Failed, {"HEAD"}},
        {"401 twice",
         str401,
         "",
         {Login("a", "b"), Login("c", "d")},
         DocPresence::Failed,
         {"HEAD", "HEAD"}},
        {"405 then 401 twice",
         raw("HTTP/1.1 405 Method Not Allowed"),
         str401,
         {Login("a", "b"), Login("c", "d")},
         DocPresence::Failed,
         {"HEAD", "GET", "GET"}},
    };
    for (const auto& c : cases) {
        ScriptedServer server([&](const ScriptedServer::Request& req) {
            ScriptedServer::Reply reply;
            reply.pieces.push_back({req.strMethod == "HEAD" ? c.strHead : c.strGet, 0});
            return reply;
        });
        FakeDesktop desktop;
        TempDir app;
        Inbox inbox(desktop.Services(false), app.Str());
        inbox.UseSettings({.strServerRoot = server.URL("/")});
        for (const auto& a : c.answers) desktop.prompts.loginAnswers.push_back(a);
        std::string strWhy;
        EXPECT_EQ(inbox.CheckDocPresence("plan.doc", &strWhy), c.expected) << c.szName;
        EXPECT_EQ(strWhy.empty(), c.expected != DocPresence::Failed) << c.szName << ": " << strWhy;
        std::vector<std::string> methods;
        for (const auto& r : server.Requests()) {
            methods.push_back(r.strMethod);
            EXPECT_EQ(r.strPath, "/documents/plan.doc") << c.szName;
        }
        EXPECT_EQ(methods, c.methods) << c.szName;
        EXPECT_EQ(desktop.prompts.iLoginCalls, static_cast<int>(c.answers.size())) << c.szName;
    }
    // Unreachable: failed, with why.
    FakeDesktop desktop;
    TempDir app;
    Inbox inbox(desktop.Services(false), app.Str());
    inbox.UseSettings({.strServerRoot = "http://127.0.0.1:1/"});
    std::string strWhy;
    EXPECT_EQ(inbox.CheckDocPresence("plan.doc", &strWhy), DocPresence::Failed);
    EXPECT_FALSE(strWhy.empty());
    EXPECT_FALSE(inbox.ServerDocExists("plan.doc"));
}

TEST(InboxTransferScripted, FetchSendsIfNoneMatchAndStreamsToAFile) {
    ScriptedServer server([](const ScriptedServer::Request& req) {
        if (req.Header("If-None-Match") == "\"v1\"")
            return ScriptedServer::Answer("HTTP/1.1 304 Not Modified");
        return ScriptedServer::Answer("HTTP/1.1 200 OK", AllByteValues(), {"ETag: \"v1\""});
    });
    FakeDesktop desktop;
    TempDir app;
    Inbox inbox(desktop.Services(false), app.Str());
    FetchOptions options;
    options.strOutputFile = (app.Path() / "plan.doc").string();
    HttpResponse r = inbox.FetchDocument(server.URL("/documents/plan.doc"), options);
    EXPECT_TRUE(r.IsOK());
    EXPECT_EQ(r.strETag, "\"v1\"");
    EXPECT_EQ(ReadFile(app.Path() / "plan.doc"), AllByteValues());
    FetchOptions again;
    again.strIfNoneMatch = r.strETag;
    HttpResponse r2 = inbox.FetchDocument(server.URL("/boxes/a.box"), again);
    EXPECT_EQ(r2.iStatus, 304);
    EXPECT_FALSE(r2.IsOK());
    EXPECT_FALSE(r2.fTransportError);
}

namespace {

// Apache's "anyone may read, a login is needed to write": the first write
// asks for the login once; sending, marking read and moving all go with it.
TEST(WriteLogin, SendMarkReadAndMoveWithOnePrompt) {
    ApacheServer server;
    ASSERT_TRUE(server.IsRunning()) << server.Why();
    const std::string strBox =
        "<box><box_list><boxname>bob</boxname></box_list><documents>"
        "<document new=\"yes\">welcome.txt</document></documents></box>";
    server.WriteDoc("writelogin/boxes/alice.box", strBox);
    server.WriteDoc("writelogin/boxes/bob.box", "<box><box_list/><documents/></box>");
    server.WriteDoc("writelogin/documents/welcome.txt", "hello");
    FakeDesktop desktop;
    TempDir app;
    TempDir local;
    Inbox inbox(desktop.Services(false), app.Str());
    inbox.UseSettings({.strServerRoot = server.URL("writelogin/"), .strBoxName = "alice"});
    inbox.UseConfigLocation({.strCachePath = (app.Path() / "cache").string()});
    std::filesystem::create_directories(inbox.strCachePath());

    ASSERT_EQ(inbox.RefreshBox(inbox.strMyBoxPath()).status, RefreshStatus::Changed);
    EXPECT_EQ(desktop.prompts.iLoginCalls, 0) << "reading needs no login";

    desktop.prompts.loginAnswers.push_back(Login(kUser, kPassword));
    desktop.prompts.inputAnswers = {"signed"};
    const std::string strFile = (local.Path() / "report.txt").string();
    WriteFile(strFile, std::string(300000, 'r'));  // streamed, sent again whole
    const SendResult sent = inbox.CreateDocument("bob", strFile);
    EXPECT_EQ(sent.status, SendStatus::Sent) << sent.strWhy;
    EXPECT_EQ(server.ReadDoc("writelogin/documents/report.txt"), std::string(300000, 'r'));
    EXPECT_NE(server.ReadDoc("writelogin/documents/report_txt.log")
                  .find("<description>signed</description>"),
              std::string::npos);
    EXPECT_NE(server.ReadDoc("writelogin/boxes/bob.box").find(">report.txt<"), std::string::npos);

    const OpenResult opened = inbox.OpenDocument("welcome.txt");
    EXPECT_EQ(opened.status, OpenStatus::Opened) << opened.strWhy;
    EXPECT_TRUE(opened.fMarkedRead) << opened.strWhy;
    EXPECT_NE(server.ReadDoc("writelogin/boxes/alice.box").find("new=\"no\">welcome.txt<"),
              std::string::npos);

    const UpdateResult moved = inbox.MoveDocument("welcome.txt", "bob");
    EXPECT_TRUE(moved) << moved.strWhy;
    EXPECT_NE(server.ReadDoc("writelogin/boxes/bob.box").find(">welcome.txt<"), std::string::npos);
    EXPECT_EQ(server.ReadDoc("writelogin/boxes/alice.box").find("welcome.txt"), std::string::npos);

    EXPECT_EQ(desktop.prompts.iLoginCalls, 1);
    EXPECT_TRUE(desktop.prompts.messages.empty()) << desktop.prompts.MessageTexts()[0];
    // The refused first upload stored nothing; the repeat stored it whole.
    const std::string strLog = server.AccessLog();
    EXPECT_NE(strLog.find("PUT /writelogin/documents/report.txt 401"), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("PUT /writelogin/documents/report.txt 201"), std::string::npos) << strLog;
}

}  // namespace

namespace {

// Digest needs the server's challenge before it can sign: the streamed
// body is sent again from its start after the prompt, as with Basic.
TEST(WriteLogin, StreamedPutAfterThePromptOnDigest) {
    ApacheServer server;
    ASSERT_TRUE(server.IsRunning()) << server.Why();
    FakeDesktop desktop;
    TempDir app;
    TempDir local;
    Inbox inbox(desktop.Services(false), app.Str());
    const std::string strBytes =
        AllByteValues() + std::string(2 << 20, 'd');  // past the Expect threshold
    const std::string strFile = (local.Path() / "big.bin").string();
    WriteFile(strFile, strBytes);
    desktop.prompts.loginAnswers.push_back(Login(kUser, kPassword));
    HttpRequest put;
    put.strURL = server.URL("digest/documents/big.bin");
    put.strBodyFile = strFile;
    put.strIfNoneMatch = "*";
    const HttpResponse response = inbox.PutDocument(put);
    EXPECT_TRUE(response.IsSuccess()) << response.iStatus << " " << response.strError;
    EXPECT_EQ(desktop.prompts.iLoginCalls, 1);
    EXPECT_EQ(server.ReadDoc("digest/documents/big.bin"), strBytes);
}

}  // namespace
