// SPDX-License-Identifier: GPL-3.0-or-later
// The first read of the own box file made ahead on another thread, and what
// the first refresh makes of it, against a scripted server that counts the
// requests it gets.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "FakeDesktop.h"
#include "Inbox.h"
#include "ScriptedServer.h"
#include "TempDir.h"
#include "net/inetUtils.h"
#include "ops/FirstRead.h"

using namespace parvane;
using namespace parvane::test;

namespace {

const char kBox[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<box><box_list><boxname>bob</boxname></box_list>"
    "<documents><document new=\"yes\">plan.doc</document></documents></box>";
const char kGoodAuth[] = "Basic YWxpY2U6d29uZGVyIGxhbmQ=";  // alice:wonder land

// Runs each piece of work on a thread of its own, joined when it goes.
class Threads {
public:
    ~Threads() { JoinAll(); }
    WorkRunner Runner() {
        return [this](std::function<void()> work) {
            ++iStarted;
            m_threads.emplace_back(std::move(work));
            return true;
        };
    }
    void JoinAll() {
        for (std::thread& thread : m_threads)
            if (thread.joinable()) thread.join();
    }
    int iStarted = 0;

private:
    std::vector<std::thread> m_threads;
};

// alice's box file, tagged "v1"; with fLogin only for alice's login.
struct BoxServer {
    explicit BoxServer(bool fLogin) : fLogin(fLogin) {}
    ScriptedServer::Reply Handle(const ScriptedServer::Request& req) const {
        if (fLogin && req.Header("Authorization") != kGoodAuth)
            return ScriptedServer::Answer("HTTP/1.1 401 Unauthorized", "login",
                                          {"WWW-Authenticate: Basic realm=\"Parvane\""});
        if (req.strPath != "/boxes/alice.box")
            return ScriptedServer::Answer("HTTP/1.1 404 Not Found", "none");
        if (req.Header("If-None-Match") == "\"v1\"")
            return ScriptedServer::Answer("HTTP/1.1 304 Not Modified", "", {"ETag: \"v1\""});
        return ScriptedServer::Answer("HTTP/1.1 200 OK", kBox, {"ETag: \"v1\""});
    }
    const bool fLogin;
    ScriptedServer server{[this](const ScriptedServer::Request& req) { return Handle(req); }};
};

struct Alice {
    explicit Alice(bool fLogin = false) : box(fLogin) {
        inbox.UseSettings({.strServerRoot = box.server.URL("/"), .strBoxName = "alice"});
    }
    BoxServer box;
    TempDir app;
    FakeDesktop desk;
    Inbox inbox{desk.Services(false), app.Str()};
    Threads threads;  // before the inbox goes, the reads end
};

TEST(FirstRead, TheFirstRefreshTakesTheAnswerReadAhead) {
    Alice alice;
    alice.inbox.ReadAheadMyBox(alice.threads.Runner());
    alice.threads.JoinAll();
    ASSERT_EQ(alice.box.server.RequestCount(), 1u);

    const RefreshResult first = alice.inbox.RefreshBox(alice.inbox.strMyBoxPath());
    EXPECT_EQ(first.status, RefreshStatus::Changed);
    EXPECT_EQ(alice.box.server.RequestCount(), 1u) << "the refresh asked again";
    ASSERT_EQ(alice.inbox.lvDocs().Count(), 1);
    EXPECT_EQ(alice.inbox.lvDocs().Item(1)->Key, "plan.doc");
    EXPECT_EQ(alice.inbox.lvBoxes().Count(), 1);
    EXPECT_EQ(alice.desk.face.strCaption, "Parvane - alice");
    EXPECT_EQ(alice.inbox.inet().URL, alice.inbox.strMyBoxPath());

    // The tag read ahead counts: the next poll is a 304.
    EXPECT_EQ(alice.inbox.RefreshBox(alice.inbox.strMyBoxPath()).status, RefreshStatus::Unchanged);
    const auto requests = alice.box.server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Header("If-None-Match"), "\"v1\"");
}

// Waited for when the refresh comes before the answer, with the desktop's
// events handled meanwhile as in any transfer's wait.
TEST(FirstRead, ARefreshWaitsForTheAnswerStillComing) {
    Alice alice;
    int iBusyTurns = 0;
    alice.desk.pump.onPump = [&iBusyTurns] { iBusyTurns += IsTransferBusy() ? 1 : 0; };
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    alice.inbox.ReadAheadMyBox([&](std::function<void()> work) {
        return alice.threads.Runner()([gate, work = std::move(work)] {
            gate.wait();
            work();
        });
    });
    std::thread opener([&open] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        open.set_value();
    });
    EXPECT_EQ(alice.inbox.RefreshBox(alice.inbox.strMyBoxPath()).status, RefreshStatus::Changed);
    opener.join();
    EXPECT_GT(iBusyTurns, 5);
    EXPECT_EQ(iBusyTurns, alice.desk.pump.iCalls);
    EXPECT_EQ(alice.box.server.RequestCount(), 1u);
    EXPECT_EQ(alice.inbox.lvDocs().Count(), 1);
}

// The read ahead meets the challenge; the refresh asks for the login once,
// as without it, and the server sees no more requests than then.
TEST(FirstRead, ALoginChallengeMetAheadGoesTheUsualWay) {
    for (const bool fAhead : {false, true}) {
        SCOPED_TRACE(fAhead ? "read ahead" : "not read ahead");
        Alice alice(true);
        alice.desk.prompts.loginAnswers.push_back({true, "alice", "wonder land"});
        if (fAhead) alice.inbox.ReadAheadMyBox(alice.threads.Runner());
        EXPECT_EQ(alice.inbox.RefreshBox(alice.inbox.strMyBoxPath()).status,
                  RefreshStatus::Changed);
        EXPECT_EQ(alice.desk.prompts.iLoginCalls, 1);
        const auto requests = alice.box.server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_FALSE(requests[0].HasHeader("Authorization"));
        EXPECT_EQ(requests[1].Header("Authorization"), kGoodAuth);
        EXPECT_EQ(alice.inbox.lvDocs().Count(), 1);
    }
}

// Another request first: it gets its own answer, and the read ahead is let
// go, so the refresh reads for itself.
TEST(FirstRead, OnlyTheSameRequestTakesIt) {
    Alice alice;
    alice.inbox.ReadAheadMyBox(alice.threads.Runner());
    alice.threads.JoinAll();
    EXPECT_EQ(alice.inbox.FetchDocument(alice.inbox.GetFullDocPath("x.doc")).iStatus, 404);
    FetchOptions conditional;
    conditional.strIfNoneMatch = "\"v0\"";
    alice.inbox.ReadAheadMyBox(alice.threads.Runner());
    alice.threads.JoinAll();
    EXPECT_EQ(alice.inbox.FetchDocument(alice.inbox.strMyBoxPath(), conditional).iStatus, 200);
    EXPECT_EQ(alice.inbox.RefreshBox(alice.inbox.strMyBoxPath()).status, RefreshStatus::Changed);
    // Two reads ahead, the other document, the conditional read, the refresh.
    EXPECT_EQ(alice.box.server.RequestCount(), 5u);
}

// An object store, a login already known, a runner that takes nothing: the
// refresh reads as it always did.
TEST(FirstRead, NotMadeWhereItWouldAskOtherwise) {
    struct Case {
        const char* pszWhat;
        std::function<void(Inbox&, const std::string&)> prepare;
        int iOffers;  // how often the runner is offered the read
    };
    const Case cases[] = {
        {"object store",
         [](Inbox& inbox, const std::string& strRoot) {
             inbox.UseSettings(
                 {.strServerRoot = strRoot, .strBoxName = "alice", .strS3Region = "us-east-1"});
         },
         0},
        {"login known", [](Inbox& inbox, const std::string&) { inbox.UseLogin("alice", "x"); }, 0},
        {"runner refuses", [](Inbox&, const std::string&) {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        Alice alice;
        c.prepare(alice.inbox, alice.box.server.URL("/"));
        int iOffered = 0;
        alice.inbox.ReadAheadMyBox([&](std::function<void()>) {
            ++iOffered;
            return false;
        });
        EXPECT_EQ(iOffered, c.iOffers);
        EXPECT_EQ(alice.box.server.RequestCount(), 0u);
        alice.inbox.RefreshBox(alice.inbox.strMyBoxPath());
        EXPECT_EQ(alice.box.server.RequestCount(), 1u);
    }
}

}  // namespace

// The read ahead keeps the inbox's limits, and the window's transfer object
// still has them once it took that read's over.
TEST(FirstRead, KeepsTheInboxsLimits) {
    Alice alice;
    TransferLimits limits;
    limits.iMaxMemoryBody = 100;
    limits.iDeadlineMs = 12345;
    alice.inbox.SetLimits(limits);
    alice.inbox.ReadAheadMyBox(alice.threads.Runner());
    alice.threads.JoinAll();
    const RefreshResult first = alice.inbox.RefreshBox(alice.inbox.strMyBoxPath());
    EXPECT_EQ(first.failure, ReadFault::TooLarge) << first.strWhy;
    EXPECT_EQ(alice.box.server.RequestCount(), 1u);
    EXPECT_EQ(alice.inbox.inet().Limits().iMaxMemoryBody, 100);
    EXPECT_EQ(alice.inbox.inet().Limits().iDeadlineMs, 12345);
}
