// SPDX-License-Identifier: GPL-3.0-or-later
// A tiny HTTP server on loopback that answers with whatever bytes a test
// scripts: odd status lines, header blocks without CR, redirects, slow
// bodies, stalls. Every request it gets is recorded, headers included.
// One request per connection; each connection has its own thread, so a
// request made while another one waits is served too.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace parvane::test {

class ScriptedServer {
public:
    struct Request {
        std::string strMethod;
        std::string strPath;
        std::string strHeaders;  // the whole header block as received
        std::string strBody;
        // The value of a header (name in any letter case); "" when absent.
        std::string Header(const std::string& strName) const;
        bool HasHeader(const std::string& strName) const;
    };

    // A piece of the answer, sent after a pause.
    struct Piece {
        std::string strBytes;
        int iDelayMs = 0;
    };
    struct Reply {
        std::vector<Piece> pieces;
        // After the pieces, keep the connection open without a byte more
        // until the server stops (for time-outs).
        bool fStall = false;
        // After the pieces, reset the connection instead of closing it.
        bool fReset = false;
        // After the pieces, more of them from this until it returns false or
        // the client goes (an answer that never ends, or drips for long).
        std::function<bool(Piece&)> more = nullptr;
    };
    using Handler = std::function<Reply(const Request&)>;

    explicit ScriptedServer(Handler handler);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int Port() const { return m_iPort; }
    // http://127.0.0.1:PORT + strPath
    std::string URL(const std::string& strPath = "/") const;

    std::vector<Request> Requests() const;
    std::size_t RequestCount() const;

    // A whole answer with Content-Length and "Connection: close".
    static Reply Answer(const std::string& strStatusLine, const std::string& strBody = "",
                        const std::vector<std::string>& extraHeaders = {});
    // The same as raw bytes, for answers a test wants to send in pieces.
    static std::string AnswerBytes(const std::string& strStatusLine,
                                   const std::string& strBody = "",
                                   const std::vector<std::string>& extraHeaders = {});

private:
    void AcceptLoop();
    void Serve(int fd);
    bool SleepUnlessStopped(int iMs);

    Handler m_handler;
    int m_listenFd = -1;
    int m_iPort = 0;
    std::atomic<bool> m_fStop{false};
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    std::condition_variable m_cvStop;
    std::vector<std::thread> m_workers;
    std::vector<int> m_openFds;
    std::vector<Request> m_requests;
};

}  // namespace parvane::test
