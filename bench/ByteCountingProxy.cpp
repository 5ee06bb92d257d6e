#include "ByteCountingProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace parvane::bench {

namespace {

sockaddr_in Loopback(int iPort) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(iPort));
    return addr;
}

void NoDelay(int fd) {
    int iOne = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &iOne, sizeof iOne);
}

}  // namespace

int PortOfURL(const std::string& strURL) {
    const std::string strPrefix = "http://127.0.0.1:";
    if (strURL.rfind(strPrefix, 0) != 0) return 0;
    return std::atoi(strURL.c_str() + strPrefix.size());
}

ByteCountingProxy::ByteCountingProxy(int iTargetPort) : m_iTargetPort(iTargetPort) {
    m_iListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int iOne = 1;
    ::setsockopt(m_iListen, SOL_SOCKET, SO_REUSEADDR, &iOne, sizeof iOne);
    sockaddr_in addr = Loopback(0);
    if (::bind(m_iListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_iListen, 4096) != 0) {
        throw std::runtime_error("proxy: cannot listen");
    }
    socklen_t len = sizeof addr;
    ::getsockname(m_iListen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_iPort = ntohs(addr.sin_port);
    if (::pipe2(m_stopPipe, O_CLOEXEC) != 0) throw std::runtime_error("proxy: pipe");
    m_thread = std::thread([this] { Run(); });
}

ByteCountingProxy::~ByteCountingProxy() {
    if (::write(m_stopPipe[1], "x", 1) < 0) {
    }
    m_thread.join();
    ::close(m_stopPipe[0]);
    ::close(m_stopPipe[1]);
    ::close(m_iListen);
}

void ByteCountingProxy::ResetCounters() {
    m_iUp = 0;
    m_iDown = 0;
    m_iConnections = 0;
}

void ByteCountingProxy::Run() {
    // pairs[i] = {client fd, server fd}; a pair is closed as a whole when
    // either side ends.
    struct Pair {
        int client;
        int server;
    };
    std::vector<Pair> pairs;
    std::vector<pollfd> fds;
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        fds.clear();
        fds.push_back({m_stopPipe[0], POLLIN, 0});
        fds.push_back({m_iListen, POLLIN, 0});
        for (const Pair& pair : pairs) {
            fds.push_back({pair.client, POLLIN, 0});
            fds.push_back({pair.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), 1000) < 0) continue;
        if (fds[0].revents) break;
        std::vector<bool> closed(pairs.size(), false);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            for (int iSide = 0; iSide < 2; ++iSide) {
                const pollfd& p = fds[2 + 2 * i + iSide];
                if (!p.revents || closed[i]) continue;
                const int from = iSide == 0 ? pairs[i].client : pairs[i].server;
                const int to = iSide == 0 ? pairs[i].server : pairs[i].client;
                const ssize_t n = ::read(from, buffer.data(), buffer.size());
                if (n <= 0) {
                    closed[i] = true;
                    continue;
                }
                (iSide == 0 ? m_iUp : m_iDown) += n;
                // Blocking write: loopback peers read promptly, and the
                // relay must not reorder bytes.
                for (ssize_t iDone = 0; iDone < n;) {
                    const ssize_t w = ::write(to, buffer.data() + iDone, static_cast<std::size_t>(n - iDone));
                    if (w <= 0) {
                        closed[i] = true;
                        break;
                    }
                    iDone += w;
                }
            }
        }
        std::vector<Pair> kept;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            if (closed[i]) {
                ::close(pairs[i].client);
                ::close(pairs[i].server);
            } else {
                kept.push_back(pairs[i]);
            }
        }
        pairs.swap(kept);
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(m_iListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr = Loopback(m_iTargetPort);
            if (::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            NoDelay(client);
            NoDelay(server);
            ++m_iConnections;
            pairs.push_back({client, server});
        }
    }
    for (const Pair& pair : pairs) {
        ::close(pair.client);
        ::close(pair.server);
    }
}

}  // namespace parvane::bench
