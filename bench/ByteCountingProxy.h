// SPDX-License-Identifier: GPL-3.0-or-later
// A TCP relay on a loopback port that counts the bytes going each way, so
// that what a client puts on the wire can be measured without trusting the
// client's own figures. One thread, epoll over every connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace parvane::bench {

class ByteCountingProxy {
public:
    // Relays 127.0.0.1:<own port> to 127.0.0.1:iTargetPort.
    explicit ByteCountingProxy(int iTargetPort);
    ~ByteCountingProxy();
    ByteCountingProxy(const ByteCountingProxy&) = delete;
    ByteCountingProxy& operator=(const ByteCountingProxy&) = delete;

    int Port() const { return m_iPort; }
    std::string URL() const { return "http://127.0.0.1:" + std::to_string(m_iPort) + "/"; }

    std::int64_t BytesUp() const { return m_iUp.load(); }      // client to server
    std::int64_t BytesDown() const { return m_iDown.load(); }  // server to client
    std::int64_t Connections() const { return m_iConnections.load(); }
    void ResetCounters();

private:
    void Run();

    int m_iTargetPort;
    int m_iListen = -1;
    int m_iPort = 0;
    int m_stopPipe[2] = {-1, -1};
    std::atomic<std::int64_t> m_iUp{0};
    std::atomic<std::int64_t> m_iDown{0};
    std::atomic<std::int64_t> m_iConnections{0};
    std::thread m_thread;
};

// Port of an http://127.0.0.1:PORT/ URL, or 0.
int PortOfURL(const std::string& strURL);

}  // namespace parvane::bench
