// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace parvane::test {

namespace {

// Folds ASCII letters only, so header matching doesn't depend on the locale.
std::string Lower(std::string str) {
    for (char& ch : str)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return str;
}

// send may take only part of the bytes, so the loop goes on from iSent. MSG_NOSIGNAL turns a
// client that has gone away into a false return; without it SIGPIPE could end the whole test
// process.
bool SendAll(int fd, const std::string& strBytes) {
    std::size_t iSent = 0;
    while (iSent < strBytes.size()) {
        ssize_t n = ::send(fd, strBytes.data() + iSent, strBytes.size() - iSent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        iSent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// Compares only at line starts and with the colon included, so "Host" doesn't match "Hostname: x"
// or text inside a value. Unlike Header, it tells a header with an empty value from an absent one.
bool ScriptedServer::Request::HasHeader(const std::string& strName) const {
    const std::string strWanted = Lower(strName) + ":";
    std::size_t pos = 0;
    while (pos < strHeaders.size()) {
        std::size_t eol = strHeaders.find('\n', pos);
        if (eol == std::string::npos) eol = strHeaders.size();
        if (Lower(strHeaders.substr(pos, strWanted.size())) == strWanted) return true;
        pos = eol + 1;
    }
    return false;
}

// The first matching line wins when a header is repeated. The value loses its leading spaces, its
// trailing spaces and the '\r' left by splitting at '\n': "Content-Length: 5\r" gives "5".
std::string ScriptedServer::Request::Header(const std::string& strName) const {
    const std::string strWanted = Lower(strName) + ":";
    std::size_t pos = 0;
    while (pos < strHeaders.size()) {
        std::size_t eol = strHeaders.find('\n', pos);
        if (eol == std::string::npos) eol = strHeaders.size();
        std::string strLine = strHeaders.substr(pos, eol - pos);
        if (Lower(strLine.substr(0, strWanted.size())) == strWanted) {
            std::string strValue = strLine.substr(strWanted.size());
            while (!strValue.empty() && (strValue.front() == ' ')) strValue.erase(0, 1);
            while (!strValue.empty() && (strValue.back() == '\r' || strValue.back() == ' '))
                strValue.pop_back();
            return strValue;
        }
        pos = eol + 1;
    }
    return "";
}

ScriptedServer::ScriptedServer(Handler handler) : m_handler(std::move(handler)) {
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) throw std::runtime_error("socket failed");
    int iOne = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &iOne, sizeof iOne);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below, so servers
    // running side by side don't collide.
    addr.sin_port = 0;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listenFd, 16) != 0)
        throw std::runtime_error("bind/listen failed");
    socklen_t len = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_iPort = ntohs(addr.sin_port);
    // Started last: the thread uses the listening socket, and clients can already queue on it once
    // listen has succeeded.
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

ScriptedServer::~ScriptedServer() {
    {
        // Setting the flag under the mutex means a waiter can't miss the notify between its check
        // and its sleep. The shutdowns make workers blocked in recv or send return.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fStop = true;
        for (int fd : m_openFds) ::shutdown(fd, SHUT_RDWR);
    }
    m_cvStop.notify_all();
    ::shutdown(m_listenFd, SHUT_RDWR);
    // The accept thread must end before the workers are collected, since it is the one that adds
    // to m_workers.
    m_acceptThread.join();
    ::close(m_listenFd);
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The threads are moved out and joined without the mutex, because each worker locks it to
        // remove its descriptor before it ends.
        workers.swap(m_workers);
    }
    for (auto& w : workers) w.join();
}

std::string ScriptedServer::URL(const std::string& strPath) const {
    return "http://127.0.0.1:" + std::to_string(m_iPort) + strPath;
}

// Returns a copy, so the caller can look through it while workers go on recording.
std::vector<ScriptedServer::Request> ScriptedServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::size_t ScriptedServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

// For "HTTP/1.1 200 OK" and body "hi" the result is the status line, any extra headers,
// "Content-Length: 2", "Connection: close", an empty line and "hi". Extra headers come without
// their line ends.
std::string ScriptedServer::AnswerBytes(const std::string& strStatusLine,
                                        const std::string& strBody,
                                        const std::vector<std::string>& extraHeaders) {
    std::string strOut = strStatusLine + "\r\n";
    for (const auto& h : extraHeaders) strOut += h + "\r\n";
    strOut += "Content-Length: " + std::to_string(strBody.size()) + "\r\nConnection: close\r\n\r\n";
    return strOut + strBody;
}

ScriptedServer::Reply ScriptedServer::Answer(const std::string& strStatusLine,
                                             const std::string& strBody,
                                             const std::vector<std::string>& extraHeaders) {
    Reply reply;
    reply.pieces.push_back({AnswerBytes(strStatusLine, strBody, extraHeaders), 0});
    return reply;
}

// wait_for returns the predicate's value, so true means the full pause passed and false that the
// server is stopping. The destructor's notify cuts a long pause short.
bool ScriptedServer::SleepUnlessStopped(int iMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return !m_cvStop.wait_for(lock, std::chrono::milliseconds(iMs),
                              [this] { return m_fStop.load(); });
}

void ScriptedServer::AcceptLoop() {
    for (;;) {
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (m_fStop) return;
            if (errno == EINTR) continue;
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // Checked under the same mutex the destructor holds while it shuts descriptors down: a
        // connection is either listed in time to be shut down or dropped here.
        if (m_fStop) {
            ::close(fd);
            return;
        }
        m_openFds.push_back(fd);
        m_workers.emplace_back([this, fd] { Serve(fd); });
    }
}

void ScriptedServer::Serve(int fd) {
    std::string strIn;
    char buf[65536];
    auto readMore = [&]() {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        strIn.append(buf, static_cast<std::size_t>(n));
        return true;
    };
    Request request;
    bool fComplete = false;
    std::size_t iHeaderEnd = std::string::npos;
    while (!m_fStop) {
        iHeaderEnd = strIn.find("\r\n\r\n");
        if (iHeaderEnd != std::string::npos) break;
        if (!readMore()) break;
    }
    if (iHeaderEnd != std::string::npos) {
        request.strHeaders = strIn.substr(0, iHeaderEnd + 2);
        std::string strFirst = request.strHeaders.substr(0, request.strHeaders.find("\r\n"));
        std::size_t sp1 = strFirst.find(' ');
        std::size_t sp2 = strFirst.find(' ', sp1 + 1);
        request.strMethod = strFirst.substr(0, sp1);
        request.strPath = strFirst.substr(sp1 + 1, sp2 - sp1 - 1);
        std::size_t iLength = 0;
        std::string strLength = request.Header("Content-Length");
        if (!strLength.empty()) iLength = std::stoul(strLength);
        if (Lower(request.Header("Expect")) == "100-continue")
            SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
        std::string strRest = strIn.substr(iHeaderEnd + 4);
        strIn = strRest;
        while (strIn.size() < iLength && readMore()) {
        }
        request.strBody = strIn.substr(0, iLength);
        fComplete = request.strBody.size() == iLength;
    }
    if (fComplete) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(request);
        }
        Reply reply = m_handler(request);
        bool fOK = true;
        for (const auto& piece : reply.pieces) {
            if (piece.iDelayMs > 0 && !SleepUnlessStopped(piece.iDelayMs)) {
                fOK = false;
                break;
            }
            if (!SendAll(fd, piece.strBytes)) {
                fOK = false;
                break;
            }
        }
        while (fOK && reply.more) {
            Piece piece;
            if (!reply.more(piece)) break;
            if (piece.iDelayMs > 0 && !SleepUnlessStopped(piece.iDelayMs)) fOK = false;
            if (fOK && !SendAll(fd, piece.strBytes)) fOK = false;
        }
        if (fOK && reply.fReset) {
            // A close with unsent-data discarding: the peer sees a reset.
            const linger lingerNow{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lingerNow, sizeof lingerNow);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_openFds.erase(std::remove(m_openFds.begin(), m_openFds.end(), fd), m_openFds.end());
            ::close(fd);
            return;
        }
        if (fOK && reply.fStall) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cvStop.wait(lock, [this] { return m_fStop.load(); });
        }
        ::shutdown(fd, SHUT_WR);
        // Let the client read the rest before the socket goes.
        pollfd p{fd, POLLIN, 0};
        for (int i = 0; i < 50 && ::poll(&p, 1, 20) > 0 && ::recv(fd, buf, sizeof buf, 0) > 0;
             ++i) {
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_openFds.erase(std::remove(m_openFds.begin(), m_openFds.end(), fd), m_openFds.end());
    ::close(fd);
}

}  // namespace parvane::test
