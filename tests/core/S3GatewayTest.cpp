// SPDX-License-Identifier: GPL-3.0-or-later
// What Ceph's RADOS Gateway does with the requests the client sends, signed
// by the client's own transfer object: preconditions, tags, refusals. The
// quirks found here are what the box-file update copes with and what
// docs/server.md tells users; a gateway that starts to behave otherwise
// fails here first.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "CephCluster.h"
#include "FakeDesktop.h"
#include "net/Inet.h"

namespace parvane {
namespace {

using test::CephCluster;

HttpRequest Request(const std::string& strMethod, const std::string& strURL,
                    const std::string& strBody = "") {
    HttpRequest req;
    req.strMethod = strMethod;
    req.strURL = strURL;
    req.strBody = strBody;
    return req;
}

std::string Bare(const std::string& strTag) {
    return strTag.size() >= 2 && strTag.front() == '"' ? strTag.substr(1, strTag.size() - 2)
                                                       : strTag;
}

bool HasHeader(const std::string& strHeader, const std::string& strName) {
    std::string strLower = strHeader;
    for (char& ch : strLower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return strLower.find("\n" + strName + ":") != std::string::npos;
}

class S3Gateway : public ::testing::Test {
protected:
    void SetUp() override {
        std::string strWhy;
        if (!CephCluster::Installed(&strWhy)) GTEST_SKIP() << strWhy;
        m_cluster = &CephCluster::Shared();
        ASSERT_TRUE(m_cluster->IsRunning()) << m_cluster->Why();
        m_strPrefix = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                      "-" + std::to_string(::getpid());
        m_strRoot = m_cluster->Root(m_strPrefix);
        Sign(m_inet);
    }
    void Sign(Inet& inet) const {
        inet.S3Region = "us-east-1";
        inet.UserName = m_cluster->AccessKey();
        inet.Password = m_cluster->SecretKey();
    }
    HttpResponse Run(const HttpRequest& req) { return m_inet.Execute(req); }

    CephCluster* m_cluster = nullptr;
    std::string m_strPrefix;
    std::string m_strRoot;  // the prefix's URL
    test::FakeEventPump m_pump;
    Inet m_inet{m_pump};
};

TEST_F(S3Gateway, PreconditionsAndTags) {
    const std::string strBox = m_strRoot + "boxes/a.box";
    const HttpResponse created = Run(Request("PUT", strBox, "<box>one</box>"));
    ASSERT_EQ(created.iStatus, 200) << created.strHeader << created.strBody;
    // Tags are the body's MD5, strong, and given on PUT.
    EXPECT_EQ(created.strETag, "\"51cdd4ea9f946e884293ab85c1945eba\"");
    HttpResponse got = Run(Request("GET", strBox));
    ASSERT_EQ(got.iStatus, 200);
    EXPECT_EQ(got.strBody, "<box>one</box>");
    EXPECT_EQ(got.strETag, created.strETag);
    const std::string strTag = got.strETag;

    struct Case {
        const char* szName;
        std::string strIfMatch;
        std::string strIfNoneMatch;
        long iStatus;
        bool fStored;
    };
    const Case cases[] = {
        {"stale If-Match", "\"0123456789abcdef0123456789abcdef\"", "", 412, false},
        {"the tag as the gateway sends it, quoted", strTag, "", 412, false},
        {"If-None-Match: * over an object", "", "*", 412, false},
        {"the bare tag", Bare(strTag), "", 200, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        HttpRequest put = Request("PUT", strBox, std::string("<box>") + c.szName + "</box>");
        put.strIfMatch = c.strIfMatch;
        put.strIfNoneMatch = c.strIfNoneMatch;
        const HttpResponse answer = Run(put);
        EXPECT_EQ(answer.iStatus, c.iStatus) << answer.strHeader;
        EXPECT_EQ(m_cluster->Get(m_strPrefix + "/boxes/a.box").strBody ==
                      std::string("<box>") + c.szName + "</box>",
                  c.fStored);
    }

    // If-None-Match: * over nothing: stored.
    HttpRequest fresh = Request("PUT", m_strRoot + "boxes/b.box", "<box/>");
    fresh.strIfNoneMatch = "*";
    EXPECT_EQ(Run(fresh).iStatus, 200);

    // An unchanged object on a poll: 304, without a tag.
    got = Run(Request("GET", strBox));
    HttpRequest poll = Request("GET", strBox);
    poll.strIfNoneMatch = got.strETag;
    const HttpResponse notModified = Run(poll);
    EXPECT_EQ(notModified.iStatus, 304);
    EXPECT_EQ(notModified.strETag, "") << notModified.strHeader;

    // The same bytes again keep their tag; other bytes of the same size do not.
    EXPECT_EQ(Run(Request("PUT", strBox, "<box>AAAA</box>")).iStatus, 200);
    const std::string strTagA = Run(Request("HEAD", strBox)).strETag;
    EXPECT_EQ(Run(Request("PUT", strBox, "<box>BBBB</box>")).iStatus, 200);
    EXPECT_NE(Run(Request("HEAD", strBox)).strETag, strTagA);
    EXPECT_EQ(Run(Request("PUT", strBox, "<box>AAAA</box>")).iStatus, 200);
    EXPECT_EQ(Run(Request("HEAD", strBox)).strETag, strTagA);

    // An empty object: HEAD and GET give 0 bytes; a missing one is 404.
    EXPECT_EQ(Run(Request("PUT", m_strRoot + "documents/empty.txt", "")).iStatus, 200);
    const HttpResponse head = Run(Request("HEAD", m_strRoot + "documents/empty.txt"));
    EXPECT_EQ(head.iStatus, 200);
    EXPECT_EQ(head.iContentLength, 0) << head.strHeader;
    EXPECT_EQ(Run(Request("HEAD", m_strRoot + "documents/none.txt")).iStatus, 404);
    // Keys are not folders: nothing has to exist on the way.
    EXPECT_EQ(Run(Request("PUT", m_strRoot + "nowhere/deep/a.box", "x")).iStatus, 200);
}

// Without keys, or with wrong ones, every request gets 403 with a code in
// an XML body, and never a WWW-Authenticate.
TEST_F(S3Gateway, RefusalsAre403WithoutAChallenge) {
    ASSERT_EQ(Run(Request("PUT", m_strRoot + "boxes/a.box", "<box/>")).iStatus, 200);
    struct Case {
        const char* szName;
        std::string strUser, strPassword;
        const char* szCode;
    };
    const Case cases[] = {
        {"no keys", "", "", "AccessDenied"},
        {"wrong secret", m_cluster->AccessKey(), "wrong", "SignatureDoesNotMatch"},
        {"unknown key", "NOSUCHKEY0000000", "wrong", "InvalidAccessKeyId"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        test::FakeEventPump pump;
        Inet inet(pump);
        inet.S3Region = "us-east-1";
        inet.UserName = c.strUser;
        inet.Password = c.strPassword;
        for (const char* szMethod : {"GET", "PUT"}) {
            const HttpResponse answer =
                inet.Execute(Request(szMethod, m_strRoot + "boxes/a.box", "<box>x</box>"));
            EXPECT_EQ(answer.iStatus, 403) << szMethod;
            EXPECT_NE(answer.strBody.find(std::string("<Code>") + c.szCode + "</Code>"),
                      std::string::npos)
                << szMethod << ": " << answer.strBody;
            EXPECT_FALSE(HasHeader(answer.strHeader, "www-authenticate")) << answer.strHeader;
        }
    }
    EXPECT_EQ(Run(Request("GET", m_strRoot + "boxes/a.box")).strBody, "<box/>");
}

// Writers holding the same tag at once, through one gateway or split
// between two: one wins; each loser gets 412, or 500 when it lost inside
// the store, and its body is never applied.
TEST_F(S3Gateway, RacingConditionalWritesOneWinsLosersGet412Or500) {
    constexpr int kRacers = 8;
    constexpr int kRounds = 10;
    for (int iGateways : {1, 2}) {
        SCOPED_TRACE(std::to_string(iGateways) + " gateway(s)");
        const std::string strURL = m_strRoot + "boxes/race.box";
        int i500 = 0, i412 = 0, iOther = 0;
        for (int iRound = 0; iRound < kRounds; ++iRound) {
            const HttpResponse base =
                Run(Request("PUT", strURL, "<box>round " + std::to_string(iRound) + "</box>"));
            ASSERT_EQ(base.iStatus, 200);
            std::vector<long> statuses(kRacers, 0);
            std::atomic<int> ready{0};
            std::vector<std::thread> racers;
            for (int i = 0; i < kRacers; ++i) {
                racers.emplace_back([&, i] {
                    test::FakeEventPump pump;
                    Inet inet(pump);
                    Sign(inet);
                    HttpRequest put = Request(
                        "PUT", m_cluster->Root(m_strPrefix, i % iGateways) + "boxes/race.box",
                        "<box>racer " + std::to_string(i) + "</box>");
                    put.strIfMatch = Bare(base.strETag);
                    ++ready;
                    while (ready < kRacers) std::this_thread::yield();
                    statuses[static_cast<std::size_t>(i)] = inet.Execute(put).iStatus;
                });
            }
            for (auto& t : racers) t.join();
            int iWinner = -1, iWinners = 0;
            for (int i = 0; i < kRacers; ++i) {
                const long iStatus = statuses[static_cast<std::size_t>(i)];
                if (iStatus == 200) {
                    iWinner = i;
                    ++iWinners;
                } else if (iStatus == 412) {
                    ++i412;
                } else if (iStatus == 500) {
                    ++i500;
                } else {
                    ++iOther;
                }
            }
            EXPECT_EQ(iWinners, 1) << "round " << iRound;
            if (iWinners == 1) {
                EXPECT_EQ(Run(Request("GET", strURL)).strBody,
                          "<box>racer " + std::to_string(iWinner) + "</box>");
            }
        }
        std::printf(
            "%d rounds of %d racers on one tag, %d gateway(s): %d lost with 412, %d with 500\n",
            kRounds, kRacers, iGateways, i412, i500);
        EXPECT_EQ(iOther, 0);
    }
}

// A body of unknown length is refused: uploads must always give theirs.
TEST_F(S3Gateway, UploadWithoutLengthIsRefused) {
    EXPECT_EQ(m_cluster->Put(m_strPrefix + "/documents/chunked.txt", "no length", false).iStatus,
              411);
    EXPECT_EQ(m_cluster->Get(m_strPrefix + "/documents/chunked.txt").iStatus, 404);
}

}  // namespace
}  // namespace parvane
