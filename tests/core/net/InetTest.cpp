// SPDX-License-Identifier: GPL-3.0-or-later
// The transfer object against a scripted server (odd answers, slow and
// stalled ones) and against Apache httpd (real bodies, real auth).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "ApacheServer.h"
#include "FakeDesktop.h"
#include "Inbox.h"
#include "ScriptedServer.h"
#include "TempDir.h"
#include "net/Inet.h"
#include "net/inetUtils.h"

using namespace parvane;
using namespace parvane::test;

namespace {

std::string AllByteValues(int iRepeat) {
    std::string str;
    for (int r = 0; r < iRepeat; ++r)
        for (int i = 0; i < 256; ++i) str += static_cast<char>(i);
    return str;
}

std::string RandomBytes(std::size_t iSize) {
    std::mt19937 rng(42);
    std::string str(iSize, '\0');
    for (char& ch : str) ch = static_cast<char>(rng() & 0xff);
    return str;
}

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

HttpRequest Get(const std::string& strURL) {
    HttpRequest r;
    r.strURL = strURL;
    return r;
}

HttpRequest Put(const std::string& strURL, const std::string& strBody) {
    HttpRequest r;
    r.strMethod = "PUT";
    r.strURL = strURL;
    r.strBody = strBody;
    return r;
}

// An HTTP server on loopback that keeps every connection open for as long
// as the client does, answering each request with a small 200, and keeps
// count of the connections and of the ones the client has closed.
class KeepAliveServer {
public:
    KeepAliveServer() {
        m_iListen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t iLen = sizeof addr;
        if (bind(m_iListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(m_iListen, 16) != 0 ||
            getsockname(m_iListen, reinterpret_cast<sockaddr*>(&addr), &iLen) != 0)
            ADD_FAILURE() << "cannot listen on loopback";
        m_iPort = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~KeepAliveServer() {
        m_fStop = true;
        m_thread.join();
        for (int fd : m_connections) close(fd);
        close(m_iListen);
    }
    std::string URL(const std::string& strPath) const {
        return "http://127.0.0.1:" + std::to_string(m_iPort) + strPath;
    }
    int Connections() const { return m_iConnections; }
    int ClosedByClient() const { return m_iClosed; }

private:
    void Run() {
        std::vector<std::string> pending;
        while (!m_fStop) {
            std::vector<pollfd> fds{{m_iListen, POLLIN, 0}};
            for (int fd : m_connections) fds.push_back({fd, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int fd = accept(m_iListen, nullptr, nullptr);
                if (fd >= 0) {
                    m_connections.push_back(fd);
                    pending.emplace_back();
                    ++m_iConnections;
                }
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
                char buf[4096];
                const ssize_t n = recv(fds[i].fd, buf, sizeof buf, 0);
                std::string& strIn = pending[i - 1];
                if (n <= 0) {
                    ++m_iClosed;
                    close(fds[i].fd);
                    m_connections[i - 1] = -1;
                    continue;
                }
                strIn.append(buf, static_cast<std::size_t>(n));
                for (std::size_t iEnd; (iEnd = strIn.find("\r\n\r\n")) != std::string::npos;) {
                    strIn.erase(0, iEnd + 4);
                    const char szAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
                    (void)send(fds[i].fd, szAnswer, sizeof szAnswer - 1, MSG_NOSIGNAL);
                }
            }
            for (std::size_t i = m_connections.size(); i-- > 0;) {
                if (m_connections[i] >= 0) continue;
                m_connections.erase(m_connections.begin() + static_cast<std::ptrdiff_t>(i));
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }

    int m_iListen = -1;
    int m_iPort = 0;
    std::vector<int> m_connections;  // the server thread's own
    std::atomic<int> m_iConnections{0};
    std::atomic<int> m_iClosed{0};
    std::atomic<bool> m_fStop{false};
    std::thread m_thread;
};

template <typename F>
bool Eventually(F f) {
    for (int i = 0; i < 200 && !f(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return f();
}

}  // namespace

// --- Connections

TEST(Inet, ALoneRequestClosesItsConnectionAndCloseOnesShareOne) {
    // The first request has no other before it, as a poll has none within
    // the server's keep-alive: its connection is closed once it is
    // answered, so that the server holds no slot for it. The requests that
    // follow closely share one connection, kept open between them.
    KeepAliveServer server;
    FakeDesktop desk;
    Inet inet(desk.pump);
    ASSERT_EQ(inet.Execute(Get(server.URL("/boxes/a.box"))).iStatus, 200);
    EXPECT_TRUE(Eventually([&] { return server.ClosedByClient() == 1; }));
    EXPECT_EQ(server.Connections(), 1);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(inet.Execute(Get(server.URL("/boxes/a.box"))).iStatus, 200);
    EXPECT_EQ(server.Connections(), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(server.ClosedByClient(), 1) << "the shared connection stays open";
}

TEST(Inet, ARunThatKeepsItsFirstConnectionUsesOneUntilItEnds) {
    // The command line's requests follow one another at once: the first
    // one's connection serves them all, and the end of the run closes it.
    KeepAliveServer server;
    {
        FakeDesktop desk;
        Inet inet(desk.pump);
        inet.KeepFirstConnection(true);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(inet.Execute(Get(server.URL("/boxes/a.box"))).iStatus, 200);
        EXPECT_EQ(server.Connections(), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(server.ClosedByClient(), 0) << "kept while the run goes on";
    }
    EXPECT_TRUE(Eventually([&] { return server.ClosedByClient() == 1; }))
        << "closed when the run ends";
}

// --- Scripted answers

TEST(Inet, StatusLinesAsTheServerSendsThem) {
    struct Case {
        std::string strRaw;
        long iStatus;
        bool fTransportError;
        std::string strBody;
    };
    const std::vector<Case> cases = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello", 200, false,
         "hello"},
        // A header block without any carriage return.
        {"HTTP/1.1 200 OK\nContent-Length: 5\nConnection: close\n\nhello", 200, false, "hello"},
        {"HTTP/1.0 200\r\nContent-Length: 2\r\n\r\nhi", 200, false, "hi"},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nConnection: close\r\n\r\ngone", 404, false,
         "gone"},
        // Two spaces: libcurl reads 200, the status line's second field is empty.
        {"HTTP/1.1  200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok", 0, false, "ok"},
        // No HTTP answer at all.
        {"garbage\r\n\r\n", 0, true, ""},
    };
    for (const auto& c : cases) {
        ScriptedServer server([&](const ScriptedServer::Request&) {
            ScriptedServer::Reply reply;
            reply.pieces.push_back({c.strRaw, 0});
            return reply;
        });
        FakeEventPump pump;
        Inet inet(pump);
        HttpResponse r = inet.Execute(Get(server.URL("/boxes/a.box")));
        EXPECT_EQ(r.iStatus, c.iStatus) << c.strRaw;
        EXPECT_EQ(r.fTransportError, c.fTransportError) << c.strRaw << r.strError;
        if (!c.fTransportError) {
            EXPECT_EQ(r.strBody, c.strBody) << c.strRaw;
            EXPECT_EQ(r.strHeader, c.strRaw.substr(0, c.strRaw.size() - c.strBody.size()))
                << c.strRaw;
            EXPECT_EQ(GetStatusCode(r), c.iStatus);
        }
        EXPECT_EQ(inet.URL, server.URL("/boxes/a.box"));
    }
}

TEST(Inet, KeepsOnlyTheLastResponsesHeaderAndAsksForNoCompression) {
    ScriptedServer server([](const ScriptedServer::Request&) {
        ScriptedServer::Reply reply;
        reply.pieces.push_back({"HTTP/1.1 100 Continue\r\n\r\n", 0});
        reply.pieces.push_back(
            {ScriptedServer::AnswerBytes("HTTP/1.1 200 OK", "body", {"ETag: \"abc-1\""}), 0});
        return reply;
    });
    FakeEventPump pump;
    Inet inet(pump);
    HttpResponse r = inet.Execute(Put(server.URL("/documents/x"), "data"));
    EXPECT_EQ(r.iStatus, 200);
    EXPECT_EQ(r.strHeader.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << r.strHeader;
    EXPECT_EQ(r.strHeader.find("100 Continue"), std::string::npos);
    EXPECT_EQ(r.strETag, "\"abc-1\"");
    EXPECT_EQ(r.iContentLength, 4);
    ASSERT_EQ(server.RequestCount(), 1u);
    auto req = server.Requests()[0];
    EXPECT_EQ(req.strMethod, "PUT");
    EXPECT_EQ(req.strBody, "data");
    EXPECT_FALSE(req.HasHeader("Accept-Encoding"));
    EXPECT_FALSE(req.HasHeader("Authorization"));
}

TEST(Inet, NeverFollowsARedirectNorTakesCredentialsElsewhere) {
    ScriptedServer elsewhere([](const ScriptedServer::Request&) {
        return ScriptedServer::Answer("HTTP/1.1 200 OK", "x");
    });
    ScriptedServer server([&](const ScriptedServer::Request& req) {
        if (req.strPath == "/login")
            return ScriptedServer::Answer("HTTP/1.1 401 Unauthorized", "",
                                          {"WWW-Authenticate: Basic realm=\"P\""});
        return ScriptedServer::Answer("HTTP/1.1 302 Found", "",
                                      {"Location: " + elsewhere.URL("/stolen")});
    });
    FakeEventPump pump;
    Inet inet(pump);
    inet.Execute(Get(server.URL("/login")));  // learns that the server speaks Basic
    inet.UserName = "alice";
    inet.Password = "secret";
    for (const char* szMethod : {"GET", "HEAD", "PUT"}) {
        HttpRequest req = Get(server.URL("/moved"));
        req.strMethod = szMethod;
        HttpResponse r = inet.Execute(req);
        EXPECT_EQ(r.iStatus, 302) << szMethod;
        EXPECT_FALSE(r.fTransportError) << szMethod;
    }
    EXPECT_EQ(elsewhere.RequestCount(), 0u);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    // Credentials go as a header to the server's own host, never in the URL.
    EXPECT_EQ(requests[1].Header("Authorization"), "Basic YWxpY2U6c2VjcmV0");
    for (const auto& req : requests) EXPECT_EQ(req.strPath.find("alice"), std::string::npos);
}

TEST(Inet, TransportErrorsSayWhyWithoutTheCredentials) {
    int iPort;
    {
        ScriptedServer gone([](const ScriptedServer::Request&) {
            return ScriptedServer::Answer("HTTP/1.1 200 OK");
        });
        iPort = gone.Port();
    }
    FakeEventPump pump;
    Inet inet(pump);
    inet.UserName = "someuser";
    inet.Password = "hunter2pw";
    TempDir dir;
    const std::vector<HttpRequest> requests = {
        Get("http://127.0.0.1:" + std::to_string(iPort) + "/boxes/a.box"),  // refused
        Get("ftp://127.0.0.1/boxes/a.box"),                                 // not http
        [&] {
            HttpRequest r = Put("http://127.0.0.1:1/x", "");
            r.strBodyFile = (dir.Path() / "none").string();
            return r;
        }(),
    };
    for (const auto& req : requests) {
        HttpResponse r = inet.Execute(req);
        EXPECT_TRUE(r.fTransportError) << req.strURL;
        EXPECT_FALSE(r.IsOK());
        EXPECT_FALSE(r.strError.empty());
        EXPECT_EQ(r.strError.find("someuser"), std::string::npos) << r.strError;
        EXPECT_EQ(r.strError.find("hunter2pw"), std::string::npos) << r.strError;
    }
}

TEST(Inet, StallsBecomeTimedOutTransportErrors) {
    struct Case {
        const char* szName;
        std::vector<ScriptedServer::Piece> pieces;
    };
    const std::vector<Case> cases = {
        {"no answer", {}},
        {"body stops", {{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart", 0}}},
    };
    for (const auto& c : cases) {
        ScriptedServer server([&](const ScriptedServer::Request&) {
            ScriptedServer::Reply reply;
            reply.pieces = c.pieces;
            reply.fStall = true;
            return reply;
        });
        FakeEventPump pump;
        Inet inet(pump);
        inet.SetTimeouts(1000, 1);
        HttpResponse r = inet.Execute(Get(server.URL("/boxes/a.box")));
        EXPECT_TRUE(r.fTransportError) << c.szName;
        EXPECT_TRUE(r.fTimedOut) << c.szName << ": " << r.strError;
        EXPECT_FALSE(r.IsOK());
        // Given up by the stall limit of one second (libcurl's low-speed
        // check, or the wait's own), not by a longer limit.
        EXPECT_TRUE(r.strError.find("the last 1 seconds") != std::string::npos ||
                    r.strError.rfind("no data moved for 1 s", 0) == 0)
            << c.szName << ": " << r.strError;
        EXPECT_GT(pump.iCalls, 20) << c.szName;  // the window went on meanwhile
    }
}

// Every answer kept in memory has a size bound and a deadline: past either
// the read fails with its reason and nothing of the body is kept. The
// limits are lowered here; the program's are 64 MiB and 60 s.
TEST(Inet, AnswersPastTheBoundsFailWithTheirReason) {
    const std::string strChunk(64 * 1024, 'x');
    auto forever = [](std::string strPiece, int iDelayMs) {
        return [strPiece, iDelayMs](ScriptedServer::Piece& piece) {
            piece = {strPiece, iDelayMs};
            return true;
        };
    };
    const std::string strChunked = "10000\r\n" + strChunk + "\r\n";
    struct Case {
        const char* szName;
        std::string strHead;
        std::function<bool(ScriptedServer::Piece&)> more;
        bool fStall;
        bool fTooLarge;     // else past the deadline
        const char* szWhy;  // a part of strError
    };
    const std::vector<Case> cases = {
        {"announced past the bound", "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n",
         nullptr, true, true, "larger than 1 MiB"},
        {"chunked, never ends", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
         forever(strChunked, 0), false, true, "larger than 1 MiB"},
        {"no length, never ends", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n",
         forever(strChunk, 0), false, true, "larger than 1 MiB"},
        {"an error page that never ends",
         "HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n", forever(strChunked, 0),
         false, true, "larger than 1 MiB"},
        {"drips a byte at a time", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n",
         forever("x", 50), false, false, "took longer than 800 ms"},
        {"silent after its headers", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", nullptr,
         true, false, "took longer than 800 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        ScriptedServer server([&](const ScriptedServer::Request&) {
            ScriptedServer::Reply reply;
            reply.pieces = {{c.strHead, 0}};
            reply.more = c.more;
            reply.fStall = c.fStall;
            return reply;
        });
        FakeEventPump pump;
        Inet inet(pump);
        TransferLimits limits;
        limits.iMaxMemoryBody = 1024 * 1024;
        limits.iDeadlineMs = 800;
        inet.SetLimits(limits);
        HttpResponse r = inet.Execute(Get(server.URL("/boxes/a.box")));
        EXPECT_TRUE(r.fTransportError);
        EXPECT_FALSE(r.IsOK());
        EXPECT_EQ(r.fTooLarge, c.fTooLarge) << r.strError;
        EXPECT_EQ(r.fTimedOut, !c.fTooLarge) << r.strError;
        EXPECT_NE(r.strError.find(c.szWhy), std::string::npos) << r.strError;
        EXPECT_NE(r.strError.find("127.0.0.1"), std::string::npos) << r.strError;
        EXPECT_EQ(r.strBody.capacity(), std::string().capacity()) << "the body was kept";
        EXPECT_GT(pump.iCalls, 0);  // the window went on meanwhile
    }
}

// A HEAD carries no body, so the bound of answers kept in memory does not
// apply to the length it gives: a send checks its stored document that way,
// however large the document.
TEST(Inet, AHeadTellsTheLengthOfADocumentPastTheBound) {
    ScriptedServer server([&](const ScriptedServer::Request&) {
        ScriptedServer::Reply reply;
        reply.pieces = {{"HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n", 0}};
        return reply;
    });
    FakeEventPump pump;
    Inet inet(pump);
    TransferLimits limits;
    limits.iMaxMemoryBody = 1024 * 1024;
    inet.SetLimits(limits);
    HttpRequest head = Get(server.URL("/documents/big.bin"));
    head.strMethod = "HEAD";
    const HttpResponse r = inet.Execute(head);
    EXPECT_FALSE(r.fTransportError) << r.strError;
    EXPECT_FALSE(r.fTooLarge);
    EXPECT_EQ(r.iStatus, 200);
    EXPECT_EQ(r.iContentLength, 2147483648LL);
    // The same length on a GET is still refused before its body.
    const HttpResponse get = inet.Execute(Get(server.URL("/documents/big.bin")));
    EXPECT_TRUE(get.fTooLarge) << get.strError;
}

// A document streamed into a file has neither bound: only the stall check.
TEST(Inet, StreamedDocumentsHaveNoBoundButTheStall) {
    const std::string strPiece(512 * 1024, 'd');
    constexpr int kPieces = 6;
    ScriptedServer server([&](const ScriptedServer::Request&) {
        ScriptedServer::Reply reply;
        reply.pieces = {{"HTTP/1.1 200 OK\r\nContent-Length: " +
                             std::to_string(kPieces * strPiece.size()) + "\r\n\r\n",
                         0}};
        for (int i = 0; i < kPieces; ++i) reply.pieces.push_back({strPiece, 100});
        return reply;
    });
    TempDir dir;
    FakeEventPump pump;
    Inet inet(pump);
    TransferLimits limits;
    limits.iMaxMemoryBody = 1024 * 1024;
    limits.iDeadlineMs = 200;
    inet.SetLimits(limits);
    HttpRequest request = Get(server.URL("/documents/big.bin"));
    request.strOutputFile = dir.Str() + "/big.bin";
    const auto start = std::chrono::steady_clock::now();
    HttpResponse r = inet.Execute(request);
    ASSERT_TRUE(r.IsOK()) << r.strError;
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(std::filesystem::file_size(request.strOutputFile), kPieces * strPiece.size());
}

// A body that ends before its Content-Length is told as such, whether the
// server closed the connection early or reset it.
TEST(Inet, ABodyCutShortIsTold) {
    struct Case {
        const char* szName;
        bool fReset;
    };
    const std::vector<Case> cases = {{"closed early", false}, {"reset", true}};
    for (const auto& c : cases) {
        ScriptedServer server([&](const ScriptedServer::Request&) {
            ScriptedServer::Reply reply;
            reply.pieces = {{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart", 0},
                            {"more", 50}};
            reply.fReset = c.fReset;
            return reply;
        });
        FakeEventPump pump;
        Inet inet(pump);
        HttpResponse r = inet.Execute(Get(server.URL("/boxes/a.box")));
        EXPECT_TRUE(r.fTransportError) << c.szName;
        EXPECT_TRUE(r.fShortBody) << c.szName << ": " << r.strError;
        EXPECT_FALSE(r.fTimedOut) << c.szName;
    }
    // A whole body, and a failure before any answer, are not short.
    ScriptedServer whole([](const ScriptedServer::Request&) {
        return ScriptedServer::Answer("HTTP/1.1 200 OK", "all");
    });
    FakeEventPump pump;
    Inet inet(pump);
    EXPECT_FALSE(inet.Execute(Get(whole.URL("/a"))).fShortBody);
    EXPECT_FALSE(inet.Execute(Get("http://127.0.0.1:1/a")).fShortBody);
}

// A slow answer: the wait handles the desktop's events regularly, with the
// transfer marked busy, and sleeps on the sockets in between.
TEST(Inet, WaitsForASlowAnswerWithoutSpinning) {
    for (const char* szMethod : {"PUT", "GET"}) {
        ScriptedServer server([&](const ScriptedServer::Request&) {
            ScriptedServer::Reply reply;
            std::string strBytes =
                ScriptedServer::AnswerBytes("HTTP/1.1 200 OK", std::string(30, 'b'));
            std::size_t iHalf = strBytes.size() - 15;
            reply.pieces.push_back(
                {strBytes.substr(0, iHalf), 700});  // the GET's body comes slowly
            reply.pieces.push_back({strBytes.substr(iHalf), 800});
            return reply;
        });
        FakeEventPump pump;
        int iBusyCalls = 0;
        pump.onPump = [&] { iBusyCalls += IsTransferBusy() ? 1 : 0; };
        Inet inet(pump);
        HttpRequest req = Get(server.URL("/documents/slow"));
        req.strMethod = szMethod;
        req.strBody = std::string(2000, 'p');
        const double dCpuStart = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        HttpResponse r = inet.Execute(req);
        const double dWall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double dCpu = CpuSeconds() - dCpuStart;
        EXPECT_TRUE(r.IsOK()) << szMethod << r.strError;
        EXPECT_GE(dWall, 1.4) << szMethod;
        EXPECT_LT(dCpu, 0.15 * dWall) << szMethod << ": cpu " << dCpu << " s of " << dWall << " s";
        EXPECT_GT(pump.iCalls, 40) << szMethod;
        EXPECT_EQ(iBusyCalls, pump.iCalls) << szMethod;
        EXPECT_FALSE(IsTransferBusy());
        std::cout << szMethod << ": " << pump.iCalls << " event turns, cpu " << dCpu << " s of "
                  << dWall << " s\n";
    }
}

// A handler run inside the wait starts another transfer on the same object:
// both finish.
TEST(Inet, ATransferStartedInsideTheWaitDrivesBoth) {
    ScriptedServer server([](const ScriptedServer::Request& req) {
        ScriptedServer::Reply reply = ScriptedServer::Answer("HTTP/1.1 200 OK", req.strPath);
        if (req.strPath == "/slow") reply.pieces[0].iDelayMs = 600;
        return reply;
    });
    FakeEventPump pump;
    Inet inet(pump);
    std::vector<std::string> inner;
    std::vector<bool> innerBusy;
    pump.onPump = [&] {
        if (pump.iCalls == 3) {
            HttpResponse r = inet.Execute(Get(server.URL("/fast")));
            inner.push_back(r.strBody);
            innerBusy.push_back(IsTransferBusy());
        }
    };
    HttpResponse outer = inet.Execute(Put(server.URL("/slow"), "x"));
    EXPECT_TRUE(outer.IsOK()) << outer.strError;
    EXPECT_EQ(outer.strBody, "/slow");
    EXPECT_EQ(inner, std::vector<std::string>{"/fast"});
    EXPECT_EQ(innerBusy, std::vector<bool>{true});
    EXPECT_EQ(inet.URL, server.URL("/fast"));  // the last request set it
}

TEST(Inet, ProgressIsToldAndItsCancelAbortsTheTransfer) {
    ScriptedServer server([](const ScriptedServer::Request&) {
        ScriptedServer::Reply reply;
        std::string strBytes =
            ScriptedServer::AnswerBytes("HTTP/1.1 200 OK", std::string(1000, 'b'));
        reply.pieces.push_back({strBytes.substr(0, strBytes.size() - 500), 0});
        reply.pieces.push_back({strBytes.substr(strBytes.size() - 500), 400});
        return reply;
    });
    for (bool fCancel : {false, true}) {
        FakeEventPump pump;
        FakeProgress progress;
        progress.fCancel = fCancel;
        Inet inet(pump);
        HttpRequest req = Get(server.URL("/documents/big"));
        req.pProgress = &progress;
        req.strProgressName = "big";
        HttpResponse r = inet.Execute(req);
        EXPECT_EQ(progress.names, std::vector<std::string>{"big"});
        EXPECT_EQ(progress.uploads, std::vector<bool>{false});
        EXPECT_EQ(progress.iEnds, 1);
        EXPECT_GT(progress.iUpdates, 0);
        EXPECT_EQ(r.fCancelled, fCancel);
        EXPECT_EQ(r.IsOK(), !fCancel) << r.strError;
        if (fCancel) {
            // Aborted before the rest came: a cancel that only took effect
            // at the end would have received all of it.
            EXPECT_LT(progress.iLastDone, 1000);
        } else {
            EXPECT_EQ(progress.iLastDone, 1000);
            EXPECT_EQ(progress.iLastTotal, 1000);
        }
    }
}

TEST(Inet, AnOutputFileThatCannotBeWrittenFailsTheTransfer) {
    ScriptedServer server([](const ScriptedServer::Request&) {
        return ScriptedServer::Answer("HTTP/1.1 200 OK", std::string(200000, 'z'));
    });
    FakeEventPump pump;
    Inet inet(pump);
    TempDir dir;
    for (std::string strOut : {std::string("/dev/full"), (dir.Path() / "no" / "such").string()}) {
        HttpRequest req = Get(server.URL("/documents/x"));
        req.strOutputFile = strOut;
        HttpResponse r = inet.Execute(req);
        EXPECT_TRUE(r.fTransportError) << strOut;
        EXPECT_FALSE(r.IsOK()) << strOut;
    }
}

// --- Apache httpd

class InetApache : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new ApacheServer(); }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_server->IsRunning()) << s_server->Why(); }
    static ApacheServer* s_server;
    FakeEventPump pump;
    Inet inet{pump};
    TempDir dir;
};
ApacheServer* InetApache::s_server = nullptr;

TEST_F(InetApache, BodiesPassByteForByte) {
    const std::vector<std::pair<std::string, std::string>> bodies = {
        {"all bytes", AllByteValues(4)},
        {"nuls", std::string("\0\0a\0b\0\0", 7)},
        {"crlf", "line\r\nline\n\rline\r"},
        {"empty", ""},
        {"random", RandomBytes(3 * 1024 * 1024 + 17)},
    };
    for (const auto& [strName, strBody] : bodies) {
        const std::string strURL =
            s_server->URL("documents/" + std::string(strName == "all bytes" ? "all" : strName));
        // In memory.
        HttpResponse put = inet.Execute(Put(strURL, strBody));
        EXPECT_TRUE(put.iStatus == 201 || put.iStatus == 204)
            << strName << " " << put.iStatus << put.strError;
        EXPECT_EQ(
            s_server->ReadDoc("documents/" + std::string(strName == "all bytes" ? "all" : strName)),
            strBody)
            << strName;
        HttpResponse get = inet.Execute(Get(strURL));
        EXPECT_TRUE(get.IsOK()) << strName;
        EXPECT_EQ(get.strBody, strBody) << strName;
        EXPECT_EQ(get.iContentLength, static_cast<std::int64_t>(strBody.size())) << strName;
        EXPECT_FALSE(get.strETag.empty()) << strName;
        EXPECT_NE(get.strETag.rfind("W/", 0), 0u) << strName << " " << get.strETag;
        // Streamed, both ways.
        const auto local = dir.Path() / "local.bin";
        WriteFile(local, strBody);
        HttpRequest putFile = Put(strURL + ".2", "");
        putFile.strBodyFile = local.string();
        EXPECT_TRUE(inet.Execute(putFile).iStatus / 100 == 2) << strName;
        HttpRequest getFile = Get(strURL + ".2");
        getFile.strOutputFile = (dir.Path() / "fetched.bin").string();
        HttpResponse got = inet.Execute(getFile);
        EXPECT_TRUE(got.IsOK()) << strName;
        EXPECT_TRUE(got.strBody.empty()) << strName;
        EXPECT_EQ(ReadFile(dir.Path() / "fetched.bin"), strBody) << strName;
    }
}

TEST_F(InetApache, ConditionalPutsAreHonoured) {
    s_server->WriteDoc("boxes/cond.box", "<box/>");
    HttpResponse get = inet.Execute(Get(s_server->URL("boxes/cond.box")));
    ASSERT_TRUE(get.IsOK());
    HttpRequest stale = Put(s_server->URL("boxes/cond.box"), "<box a=\"1\"/>");
    stale.strIfMatch = "\"not-the-tag\"";
    EXPECT_EQ(inet.Execute(stale).iStatus, 412);
    HttpRequest create = Put(s_server->URL("boxes/cond.box"), "<box b=\"1\"/>");
    create.strIfNoneMatch = "*";
    EXPECT_EQ(inet.Execute(create).iStatus, 412);
    HttpRequest fresh = Put(s_server->URL("boxes/cond.box"), "<box c=\"1\"/>");
    fresh.strIfMatch = get.strETag;
    EXPECT_EQ(inet.Execute(fresh).iStatus / 100, 2);
    EXPECT_EQ(s_server->ReadDoc("boxes/cond.box"), "<box c=\"1\"/>");
    HttpRequest unchanged = Get(s_server->URL("boxes/cond.box"));
    unchanged.strIfNoneMatch = inet.Execute(Get(s_server->URL("boxes/cond.box"))).strETag;
    EXPECT_EQ(inet.Execute(unchanged).iStatus, 304);
}

// Once a server is known to ask for Digest, its challenge is answered ahead
// on the handle that met it: a send to a box over a Digest login costs
// about one 401 for all its requests, not one for each.
TEST_F(InetApache, DigestIsAnsweredAheadOnceKnown) {
    s_server->WriteDoc("digest/boxes/alice.box", "<box><documents/></box>");
    s_server->WriteDoc("digest/boxes/bob.box", "<box><documents/></box>");
    s_server->WriteDoc("digest/documents/.keep", "");
    const std::string strBefore = s_server->AccessLog();
    FakeDesktop desk;
    TempDir app;
    WriteFile(app.Path() / "ParvaneConfig.xml",
              "<config><server_root>" + s_server->URL("digest/") +
                  "</server_root><boxname>alice</boxname></config>");
    Inbox inbox(desk.Services(), app.Str());
    inbox.LoadConfig();
    inbox.UseLogin("alice", "wonder land");
    desk.prompts.inputAnswers = {"figures"};
    WriteFile(dir.Path() / "q3.txt", "Q3");
    const SendResult sent = inbox.CreateDocument("bob", (dir.Path() / "q3.txt").string());
    EXPECT_EQ(sent.status, SendStatus::Sent) << sent.strWhy;
    const std::string strLog = s_server->AccessLog().substr(strBefore.size());
    int iRequests = 0, iChallenged = 0;
    std::istringstream in(strLog);
    for (std::string strLine; std::getline(in, strLine);) {
        if (strLine.find("/digest/") == std::string::npos) continue;
        ++iRequests;
        iChallenged += strLine.size() > 4 && strLine.compare(strLine.size() - 4, 4, " 401") == 0;
    }
    std::cout << "[ measured ] Digest send: " << iRequests << " requests, " << iChallenged
              << " of them 401\n";
    EXPECT_GE(iRequests - iChallenged, 6) << strLog;
    // One challenge per handle that met the server first, at most a few.
    EXPECT_LE(iChallenged, 2) << strLog;
}

TEST_F(InetApache, NegotiatesBasicAndDigest) {
    for (const char* szFolder : {"basic", "digest"}) {
        s_server->WriteDoc(std::string(szFolder) + "/boxes/alice.box", "<box/>");
        const std::string strURL = s_server->URL(std::string(szFolder) + "/boxes/alice.box");
        Inet fresh(pump);
        EXPECT_EQ(fresh.Execute(Get(strURL)).iStatus, 401) << szFolder;
        fresh.UserName = "alice";
        fresh.Password = "wrong";
        EXPECT_EQ(fresh.Execute(Get(strURL)).iStatus, 401) << szFolder;
        fresh.Password = "wonder land";
        HttpResponse r = fresh.Execute(Get(strURL));
        EXPECT_TRUE(r.IsOK()) << szFolder << " " << r.iStatus;
        EXPECT_EQ(r.strBody, "<box/>");
        // Only the final answer's block: one status line, the 200.
        EXPECT_EQ(r.strHeader.rfind("HTTP/1.1 200", 0), 0u) << r.strHeader;
        EXPECT_EQ(r.strHeader.find("\nHTTP/"), std::string::npos) << r.strHeader;
        HttpResponse put = fresh.Execute(Put(strURL, AllByteValues(1)));
        EXPECT_EQ(put.iStatus / 100, 2) << szFolder << " " << put.iStatus;
        EXPECT_EQ(s_server->ReadDoc(std::string(szFolder) + "/boxes/alice.box"), AllByteValues(1));
    }
}
