// SPDX-License-Identifier: GPL-3.0-or-later
#include "ByteCountingProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <unordered_map>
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
    // epoll, since hundreds of idle keep-alive connections must not cost
    // every request a scan over all of them. A pair is closed as a whole
    // when either side ends.
    struct Pair {
        int client;
        int server;
    };
    struct Side {
        Pair* pPair;
        bool fFromClient;
    };
    const int ep = ::epoll_create1(EPOLL_CLOEXEC);
    auto watch = [&](int fd, void* pData) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.ptr = pData;
        ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
    };
    int iStop = 0, iListen = 0;  // their addresses tag the two fixed fds
    watch(m_stopPipe[0], &iStop);
    watch(m_iListen, &iListen);
    std::unordered_map<Pair*, std::unique_ptr<Pair>> pairs;
    std::unordered_map<Side*, std::unique_ptr<Side>> sides;
    auto closePair = [&](Pair* pPair) {
        if (!pairs.count(pPair)) return;
        ::close(pPair->client);  // closing also takes them out of the epoll set
        ::close(pPair->server);
        for (auto it = sides.begin(); it != sides.end();) {
            it = it->second->pPair == pPair ? sides.erase(it) : std::next(it);
        }
        pairs.erase(pPair);
    };
    std::vector<char> buffer(256 * 1024);
    epoll_event events[64];
    bool fRunning = true;
    while (fRunning) {
        const int n = ::epoll_wait(ep, events, 64, 1000);
        std::vector<Pair*> closed;
        for (int e = 0; e < n; ++e) {
            void* pData = events[e].data.ptr;
            if (pData == &iStop) {
                fRunning = false;
                break;
            }
            if (pData == &iListen) {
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
                auto pPair = std::make_unique<Pair>(Pair{client, server});
                auto pUp = std::make_unique<Side>(Side{pPair.get(), true});
                auto pDown = std::make_unique<Side>(Side{pPair.get(), false});
                watch(client, pUp.get());
                watch(server, pDown.get());
                sides.emplace(pUp.get(), std::move(pUp));
                sides.emplace(pDown.get(), std::move(pDown));
                pairs.emplace(pPair.get(), std::move(pPair));
                continue;
            }
            auto it = sides.find(static_cast<Side*>(pData));
            if (it == sides.end()) continue;
            const Side side = *it->second;
            const int from = side.fFromClient ? side.pPair->client : side.pPair->server;
            const int to = side.fFromClient ? side.pPair->server : side.pPair->client;
            const ssize_t got = ::read(from, buffer.data(), buffer.size());
            if (got <= 0) {
                closed.push_back(side.pPair);
                continue;
            }
            (side.fFromClient ? m_iUp : m_iDown) += got;
            // Blocking write: loopback peers read promptly, and the relay
            // must not reorder bytes.
            for (ssize_t iDone = 0; iDone < got;) {
                const ssize_t w =
                    ::write(to, buffer.data() + iDone, static_cast<std::size_t>(got - iDone));
                if (w <= 0) {
                    closed.push_back(side.pPair);
                    break;
                }
                iDone += w;
            }
        }
        for (Pair* pPair : closed) closePair(pPair);
    }
    while (!pairs.empty()) closePair(pairs.begin()->first);
    ::close(ep);
}

}  // namespace parvane::bench
