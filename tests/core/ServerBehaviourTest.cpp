// SPDX-License-Identifier: GPL-3.0-or-later
// What each web server of the matrix does with the requests the client
// sends: conditional PUTs, tags, empty files, missing folders, concurrent
// writes of one path. The table below is what docs/server.md tells users;
// a server that starts to behave otherwise fails here first.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ApacheServer.h"
#include "BoxServer.h"
#include "FakeDesktop.h"
#include "LighttpdServer.h"
#include "NginxServer.h"
#include "TempDir.h"
#include "box/BoxFileLock.h"
#include "net/Inet.h"

namespace parvane::test {
namespace {

namespace fs = std::filesystem;

struct Behaviour {
    std::string strKind;
    bool fIfMatchHonoured;          // a PUT with a stale If-Match: 412, nothing written
    bool fIfNoneMatchHonoured;      // a PUT with If-None-Match: * over a file: 412
    bool fTagOnGet;                 // GET and HEAD give a strong tag
    bool fTagOnPut;                 // the answer to a PUT carries the new tag
    std::int64_t iEmptyHeadLength;  // Content-Length on HEAD of an empty file (-1: none)
    bool fTagPerWrite;              // a rewrite of the same size within one second gets a new tag
    long iMissingFolder;            // the answer to a PUT into a folder that does not exist
    bool fReadsMayTear;  // a GET during a PUT of the file may end short or come back torn
};

const Behaviour kBehaviours[] = {
    {"DevServer", true, true, true, true, 0, true, 409, false},
    {"Apache", true, true, true, false, -1, true, 409, true},
    {"Lighttpd", true, true, true, true, 0, true, 409, false},
    {"LighttpdUntagged", true, true, false, true, 0, false, 409, false},
    {"Nginx", false, false, true, false, 0, false, 500, false},
};

const Behaviour& BehaviourOf(const std::string& strKind) {
    for (const Behaviour& b : kBehaviours)
        if (b.strKind == strKind) return b;
    throw std::logic_error("no behaviour for " + strKind);
}

HttpRequest Request(const std::string& strMethod, const std::string& strURL,
                    const std::string& strBody = "") {
    HttpRequest req;
    req.strMethod = strMethod;
    req.strURL = strURL;
    req.strBody = strBody;
    return req;
}

bool IsStrong(const std::string& strTag) {
    return strTag.size() >= 2 && strTag.front() == '"' && strTag.back() == '"';
}

class ServerBehaviour : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        m_server = MakeBoxServer(GetParam());
        ASSERT_TRUE(m_server->IsRunning()) << m_server->Why();
    }
    HttpResponse Run(const HttpRequest& req) { return m_inet.Execute(req); }
    std::string URL(const std::string& strRel) const { return m_server->Root() + strRel; }
    std::string OnDisk(const std::string& strRel) const {
        return ReadFile(m_server->DocRoot() / strRel);
    }

    std::unique_ptr<BoxServer> m_server;
    FakeEventPump m_pump;
    Inet m_inet{m_pump};
};

TEST_P(ServerBehaviour, PreconditionsTagsAndFolders) {
    const Behaviour& expect = BehaviourOf(GetParam());
    const std::string strBox = URL("boxes/a.box");

    // A new file, and its tag on GET.
    const HttpResponse created = Run(Request("PUT", strBox, "<box>one</box>"));
    EXPECT_EQ(created.iStatus, 201) << created.strHeader;
    EXPECT_EQ(!created.strETag.empty(), expect.fTagOnPut) << created.strHeader;
    HttpResponse got = Run(Request("GET", strBox));
    ASSERT_EQ(got.iStatus, 200);
    EXPECT_EQ(got.strBody, "<box>one</box>");
    EXPECT_EQ(got.iContentLength, 14);
    if (expect.fTagOnGet) {
        EXPECT_TRUE(IsStrong(got.strETag)) << "tag on GET: " << got.strETag;
        if (expect.fTagOnPut) {
            EXPECT_EQ(created.strETag, got.strETag);
        }
        // An unchanged file on a GET with its tag.
        HttpRequest poll = Request("GET", strBox);
        poll.strIfNoneMatch = got.strETag;
        EXPECT_EQ(Run(poll).iStatus, 304);
    } else {
        EXPECT_EQ(got.strETag, "");
        EXPECT_EQ(Run(Request("HEAD", strBox)).strETag, "");
    }

    // A stale If-Match.
    HttpRequest stale = Request("PUT", strBox, "<box>stale</box>");
    stale.strIfMatch = "\"not-the-tag\"";
    const HttpResponse staleAnswer = Run(stale);
    if (expect.fIfMatchHonoured) {
        EXPECT_EQ(staleAnswer.iStatus, 412);
        EXPECT_EQ(OnDisk("boxes/a.box"), "<box>one</box>");
    } else {
        EXPECT_EQ(staleAnswer.iStatus, 204);
        EXPECT_EQ(OnDisk("boxes/a.box"), "<box>stale</box>");
        m_server->Write("boxes/a.box", "<box>one</box>");
    }

    // If-None-Match: * over a file that exists.
    HttpRequest fresh = Request("PUT", strBox, "<box>fresh</box>");
    fresh.strIfNoneMatch = "*";
    const HttpResponse freshAnswer = Run(fresh);
    if (expect.fIfNoneMatchHonoured) {
        EXPECT_EQ(freshAnswer.iStatus, 412);
        EXPECT_EQ(OnDisk("boxes/a.box"), "<box>one</box>");
    } else {
        EXPECT_EQ(freshAnswer.iStatus, 204);
        EXPECT_EQ(OnDisk("boxes/a.box"), "<box>fresh</box>");
    }
    // ... and over one that does not: stored.
    HttpRequest absent = Request("PUT", URL("boxes/b.box"), "<box/>");
    absent.strIfNoneMatch = "*";
    EXPECT_EQ(Run(absent).iStatus, 201);
    EXPECT_EQ(OnDisk("boxes/b.box"), "<box/>");

    // The right If-Match: stored, and the tag moves on.
    got = Run(Request("GET", strBox));
    HttpRequest right = Request("PUT", strBox, "<box>two!</box>");
    right.strIfMatch = got.strETag;
    const HttpResponse rightAnswer = Run(right);
    EXPECT_EQ(rightAnswer.iStatus, 204);
    EXPECT_EQ(!rightAnswer.strETag.empty(), expect.fTagOnPut) << rightAnswer.strHeader;
    EXPECT_EQ(OnDisk("boxes/a.box"), "<box>two!</box>");
    if (expect.fTagOnGet) {
        EXPECT_NE(Run(Request("HEAD", strBox)).strETag, got.strETag);
    }

    // A rewrite of the same size within the same second (tried until both
    // writes fall into one second on the file's clock).
    bool fSameSecond = false;
    for (int iTry = 0; iTry < 5 && !fSameSecond; ++iTry) {
        const HttpResponse put1 = Run(Request("PUT", strBox, "<box>AAAA</box>"));
        ASSERT_EQ(put1.iStatus / 100, 2);
        struct stat st1 {};
        ::stat((m_server->DocRoot() / "boxes/a.box").c_str(), &st1);
        const std::string strTag1 = Run(Request("HEAD", strBox)).strETag;
        const HttpResponse put2 = Run(Request("PUT", strBox, "<box>BBBB</box>"));
        ASSERT_EQ(put2.iStatus / 100, 2);
        struct stat st2 {};
        ::stat((m_server->DocRoot() / "boxes/a.box").c_str(), &st2);
        const std::string strTag2 = Run(Request("HEAD", strBox)).strETag;
        if (st1.st_mtim.tv_sec != st2.st_mtim.tv_sec) continue;
        fSameSecond = true;
        EXPECT_EQ(strTag1 != strTag2, expect.fTagPerWrite) << strTag1 << " " << strTag2;
    }
    EXPECT_TRUE(fSameSecond) << "no two writes within one second";

    // An empty file: HEAD and GET say 0 bytes.
    EXPECT_EQ(Run(Request("PUT", URL("documents/empty.txt"), "")).iStatus, 201);
    const HttpResponse head = Run(Request("HEAD", URL("documents/empty.txt")));
    EXPECT_EQ(head.iStatus, 200);
    EXPECT_EQ(head.iContentLength, expect.iEmptyHeadLength) << head.strHeader;
    const HttpResponse empty = Run(Request("GET", URL("documents/empty.txt")));
    EXPECT_EQ(empty.iStatus, 200);
    EXPECT_EQ(empty.iContentLength, 0) << empty.strHeader;
    EXPECT_EQ(empty.strBody, "");
    EXPECT_EQ(Run(Request("HEAD", URL("documents/none.txt"))).iStatus, 404);

    // A folder that does not exist is not made on the way.
    EXPECT_EQ(Run(Request("PUT", URL("nowhere/a.box"), "x")).iStatus, expect.iMissingFolder);
    EXPECT_FALSE(fs::exists(m_server->DocRoot() / "nowhere"));
}

// Two PUTs of one path at once, with a GET in between: both are taken, the
// file ends as one of the two bodies whole, and the GET sees a whole one.
TEST_P(ServerBehaviour, ConcurrentPutsOfOnePathLeaveOneWholeBody) {
    const std::string strOld(1 << 20, 'o');
    m_server->Write("documents/c.bin", strOld);
    const std::string strA(8 << 20, 'a'), strB(8 << 20, 'b');
    HttpResponse answerA, answerB, during;
    {
        std::thread a([&] {
            FakeEventPump pump;
            Inet inet(pump);
            answerA = inet.Execute(Request("PUT", URL("documents/c.bin"), strA));
        });
        std::thread b([&] {
            FakeEventPump pump;
            Inet inet(pump);
            answerB = inet.Execute(Request("PUT", URL("documents/c.bin"), strB));
        });
        during = Run(Request("GET", URL("documents/c.bin")));
        a.join();
        b.join();
    }
    EXPECT_EQ(answerA.iStatus / 100, 2) << answerA.strHeader;
    EXPECT_EQ(answerB.iStatus / 100, 2) << answerB.strHeader;
    ASSERT_EQ(during.iStatus, 200);
    EXPECT_TRUE(during.strBody == strOld || during.strBody == strA || during.strBody == strB)
        << during.strBody.size() << " bytes";
    const std::string strEnd = OnDisk("documents/c.bin");
    EXPECT_TRUE(strEnd == strA || strEnd == strB) << strEnd.size() << " bytes";
}

// WebDAV locks, as the box-file store uses them: what each server says of
// them in OPTIONS, and whether a write without the lock's token is kept out.
struct LockBehaviour {
    std::string strKind;
    bool fLocks;        // class 2 in the DAV header of OPTIONS, LOCK granted
    long iLockWithout;  // without locks: the answer to a LOCK
};

const LockBehaviour kLockBehaviours[] = {
    {"DevServer", true, 0},
    {"Apache", true, 0},
    {"Lighttpd", true, 0},
    {"LighttpdUntagged", true, 0},
    {"Nginx", true, 0},
    {"LighttpdNoLockDatabase", false, 500},  // no webdav.sqlite-db-name
    {"NginxNoDavExt", false, 405},           // dav_methods alone
};

class ServerLocks : public ServerBehaviour {
protected:
    void SetUp() override {
        if (GetParam() == "LighttpdNoLockDatabase") {
            m_server = std::make_unique<Lighttpd>(DavServer::Options{.fLocks = false});
        } else if (GetParam() == "NginxNoDavExt") {
            m_server = std::make_unique<Nginx>(DavServer::Options{.fLocks = false});
        } else {
            m_server = MakeBoxServer(GetParam());
        }
        ASSERT_TRUE(m_server->IsRunning()) << m_server->Why();
    }
    // The two servers as BoxServer does them, without locks.
    template <class Server>
    struct Without : BoxServer {
        explicit Without(DavServer::Options options) : server(std::move(options)) {}
        Server server;
        std::string Root() const override { return server.URL(""); }
        fs::path DocRoot() const override { return server.DocRoot(); }
        void Write(const std::string& strRel, const std::string& strBytes) const override {
            server.WriteDoc(strRel, strBytes);
        }
        std::string Why() const override { return server.Why(); }
        bool IsRunning() const override { return server.IsRunning(); }
        std::string FinalRequestLog() override {
            server.Stop();
            return server.AccessLog();
        }
    };
    using Lighttpd = Without<LighttpdServer>;
    using Nginx = Without<NginxServer>;
};

TEST_P(ServerLocks, LocksKeepOutAWriteWithoutTheToken) {
    const LockBehaviour* pExpect = nullptr;
    for (const LockBehaviour& b : kLockBehaviours)
        if (b.strKind == GetParam()) pExpect = &b;
    ASSERT_NE(pExpect, nullptr) << "no lock behaviour for " << GetParam();
    m_server->Write("boxes/l.box", "<box>one</box>");
    const std::string strBox = URL("boxes/l.box");
    const HttpResponse options = Run(Request("OPTIONS", strBox));
    if (pExpect->fLocks) {
        EXPECT_EQ(options.iStatus / 100, 2) << options.strHeader;
    }
    EXPECT_EQ(BoxFileLock::OffersLocks(options.strHeader), pExpect->fLocks) << options.strHeader;

    auto lock = [&] {
        HttpRequest req = Request(
            "LOCK", strBox,
            "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/>"
            "</D:lockscope><D:locktype><D:write/></D:locktype></D:lockinfo>");
        req.vecHeaders = {"Content-Type: application/xml", "Timeout: Second-30"};
        return Run(req);
    };
    auto put = [&](const std::string& strBody, const std::string& strToken) {
        HttpRequest req = Request("PUT", strBox, strBody);
        if (!strToken.empty()) req.vecHeaders = {"If: (<" + strToken + ">)"};
        return Run(req).iStatus;
    };
    auto unlock = [&](const std::string& strToken) {
        HttpRequest req = Request("UNLOCK", strBox);
        req.vecHeaders = {"Lock-Token: <" + strToken + ">"};
        return Run(req).iStatus;
    };
    const HttpResponse locked = lock();
    if (!pExpect->fLocks) {
        EXPECT_EQ(locked.iStatus, pExpect->iLockWithout) << locked.strHeader;
        EXPECT_EQ(put("<box>two</box>", ""), 204);
        EXPECT_EQ(OnDisk("boxes/l.box"), "<box>two</box>");
        return;
    }
    ASSERT_EQ(locked.iStatus, 200) << locked.strHeader;
    const std::string strToken = BoxFileLock::TokenOf(locked.strHeader);
    ASSERT_FALSE(strToken.empty()) << locked.strHeader;
    // Another writer, and another lock, are kept out.
    EXPECT_EQ(put("<box>other</box>", ""), 423);
    EXPECT_EQ(OnDisk("boxes/l.box"), "<box>one</box>");
    EXPECT_EQ(lock().iStatus, 423);
    // A refresh (a LOCK without a body, the lock named in its If header)
    // keeps the lock and its token.
    HttpRequest refresh = Request("LOCK", strBox);
    refresh.vecHeaders = {"If: (<" + strToken + ">)", "Timeout: Second-30"};
    const HttpResponse refreshed = Run(refresh);
    EXPECT_EQ(refreshed.iStatus, 200) << refreshed.strHeader << refreshed.strBody;
    EXPECT_EQ(put("<box>other</box>", ""), 423);
    // The holder writes.
    EXPECT_EQ(put("<box>two</box>", strToken), 204);
    EXPECT_EQ(OnDisk("boxes/l.box"), "<box>two</box>");
    EXPECT_EQ(unlock(strToken), 204);
    EXPECT_EQ(put("<box>three</box>", ""), 204);
    EXPECT_EQ(OnDisk("boxes/l.box"), "<box>three</box>");
}

// GETs of a file while it is rewritten over and over: each comes back as one
// of the versions whole; on a server that sizes its answer before it opens
// the file (Apache) one may instead end short (a transport error) or come
// back torn: complete by its Content-Length, but the start of the other
// version. Never anything else.
TEST_P(ServerBehaviour, ReadsDuringRewritesAreWholeUnlessTheServerTearsThem) {
    const Behaviour& expect = BehaviourOf(GetParam());
    const std::string strA(64 << 10, 'a'), strB(96 << 10, 'b');
    m_server->Write("boxes/r.box", strA);
    std::atomic<bool> fDone{false};
    std::thread writer([&] {
        FakeEventPump pump;
        Inet inet(pump);
        for (int i = 0; i < 200; ++i)
            inet.Execute(Request("PUT", URL("boxes/r.box"), i % 2 ? strA : strB));
        fDone = true;
    });
    int iWhole = 0, iShort = 0, iTorn = 0;
    while (!fDone) {
        const HttpResponse got = Run(Request("GET", URL("boxes/r.box")));
        const auto isStartOf = [&](const std::string& strVersion) {
            return !got.strBody.empty() && got.strBody.size() < strVersion.size() &&
                   strVersion.compare(0, got.strBody.size(), got.strBody) == 0;
        };
        if (got.iStatus == 200 && (got.strBody == strA || got.strBody == strB)) {
            ++iWhole;
        } else if (got.fTransportError) {
            ++iShort;
        } else if (got.iStatus == 200 && isStartOf(strB) && got.strBody.size() == strA.size()) {
            ++iTorn;
        } else {
            ADD_FAILURE() << "status " << got.iStatus << ", " << got.strBody.size()
                          << " bytes, length " << got.iContentLength << ": " << got.strError;
        }
    }
    writer.join();
    std::printf("%s: %d whole, %d ended short, %d torn\n", GetParam().c_str(), iWhole, iShort,
                iTorn);
    EXPECT_GT(iWhole, 0);
    if (!expect.fReadsMayTear) {
        EXPECT_EQ(iShort, 0);
        EXPECT_EQ(iTorn, 0);
    }
}

// The login and refusal areas of the configurations (the development server
// has none: its logins are tested with its --users). "/writelogin/" is the
// common set-up "anyone may read, a login is needed to write".
class ServerAreas : public ServerBehaviour {};

TEST_P(ServerAreas, AskForALoginRefuseAndRedirect) {
    // "/writelogin/": anyone reads, a write asks for the login.
    m_server->Write("writelogin/boxes/alice.box", "<box/>");
    const std::string strOpenRead = URL("writelogin/boxes/alice.box");
    EXPECT_EQ(Run(Request("GET", strOpenRead)).strBody, "<box/>");
    EXPECT_EQ(Run(Request("HEAD", strOpenRead)).iStatus, 200);
    const HttpResponse refused = Run(Request("PUT", strOpenRead, "<box>x</box>"));
    EXPECT_EQ(refused.iStatus, 401);
    EXPECT_NE(refused.strHeader.find("Basic realm=\"Parvane\""), std::string::npos)
        << refused.strHeader;
    EXPECT_EQ(OnDisk("writelogin/boxes/alice.box"), "<box/>");

    EXPECT_EQ(Run(Request("GET", URL("basic/boxes/x.box"))).iStatus, 401);
    EXPECT_EQ(Run(Request("PUT", URL("basic/boxes/x.box"), "x")).iStatus, 401);
    m_inet.UserName = "alice";
    m_inet.Password = "wonder land";
    EXPECT_EQ(Run(Request("PUT", strOpenRead, "<box>x</box>")).iStatus, 204);
    EXPECT_EQ(OnDisk("writelogin/boxes/alice.box"), "<box>x</box>");
    EXPECT_EQ(Run(Request("PUT", URL("basic/boxes/x.box"), "x")).iStatus, 201);
    EXPECT_EQ(Run(Request("GET", URL("basic/boxes/x.box"))).strBody, "x");
    m_inet.Password = "wonder";
    EXPECT_EQ(Run(Request("GET", URL("basic/boxes/x.box"))).iStatus, 401);
    EXPECT_EQ(Run(Request("GET", URL("denied/boxes/x.box"))).iStatus, 403);
    const HttpResponse moved = Run(Request("GET", URL("moved/x.txt")));
    EXPECT_EQ(moved.iStatus, 302);
    EXPECT_NE(moved.strHeader.find(m_server->Root() + "documents/x.txt"), std::string::npos)
        << moved.strHeader;
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerBehaviour, ::testing::ValuesIn(BoxServerKinds()),
                         [](const auto& info) { return info.param; });
std::vector<std::string> LockServerKinds() {
    std::vector<std::string> kinds = {
        "Apache",       "Lighttpd", "LighttpdUntagged", "Nginx", "LighttpdNoLockDatabase",
        "NginxNoDavExt"};
#ifdef PARVANE_HAVE_DEVSERVER
    kinds.insert(kinds.begin(), "DevServer");
#endif
    return kinds;
}
INSTANTIATE_TEST_SUITE_P(Servers, ServerLocks, ::testing::ValuesIn(LockServerKinds()),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Servers, ServerAreas,
                         ::testing::Values("Apache", "Lighttpd", "LighttpdUntagged", "Nginx"),
                         [](const auto& info) { return info.param; });

// No process of a server is left once its object is gone, workers included.
template <class Server>
void ExpectNoSurvivors() {
    pid_t group = -1;
    {
        Server server;
        ASSERT_TRUE(server.IsRunning()) << server.Why();
        group = server.Group();
        ASSERT_GT(group, 0);
        EXPECT_FALSE(ProcessesInGroup(group).empty());
    }
    EXPECT_TRUE(ProcessesInGroup(group).empty());
}

// ... nor once the process that started it dies without its destructors.
// (Its folder, which no destructor removed then, goes after.)
template <class Server>
void ExpectNoSurvivorsOfACrash() {
    struct Started {
        pid_t group = -1;
        char szFolder[4096] = {};
    };
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        auto* pServer = new Server;  // never deleted
        Started started;
        started.group = pServer->IsRunning() ? pServer->Group() : -1;
        const std::string strFolder = pServer->DocRoot().parent_path().string();
        if (strFolder.size() < sizeof started.szFolder)
            std::memcpy(started.szFolder, strFolder.c_str(), strFolder.size());
        if (::write(fds[1], &started, sizeof started) != sizeof started) {
        }
        std::abort();
    }
    ::close(fds[1]);
    Started started;
    ASSERT_EQ(::read(fds[0], &started, sizeof started), static_cast<ssize_t>(sizeof started));
    ::close(fds[0]);
    int iStatus = 0;
    ASSERT_EQ(::waitpid(child, &iStatus, 0), child);
    EXPECT_TRUE(WIFSIGNALED(iStatus));
    ASSERT_GT(started.group, 0) << "the server did not start";
    // The keeper stops the group within its 5 s grace.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ProcessesInGroup(started.group).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ProcessesInGroup(started.group).empty());
    std::error_code ec;
    if (started.szFolder[0]) std::filesystem::remove_all(started.szFolder, ec);
}

TEST(ServerFixtures, ApacheLeavesNoProcessBehind) {
    ExpectNoSurvivors<ApacheServer>();
    ExpectNoSurvivorsOfACrash<ApacheServer>();
}
TEST(ServerFixtures, LighttpdLeavesNoProcessBehind) {
    ExpectNoSurvivors<LighttpdServer>();
    ExpectNoSurvivorsOfACrash<LighttpdServer>();
}
TEST(ServerFixtures, NginxLeavesNoProcessBehind) {
    ExpectNoSurvivors<NginxServer>();
    ExpectNoSurvivorsOfACrash<NginxServer>();
}

}  // namespace
}  // namespace parvane::test
