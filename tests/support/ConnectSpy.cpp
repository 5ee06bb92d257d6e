// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into a program by a test: notes each connect call the program
// makes, in the file PARVANE_CONNECT_SPY names, then connects as asked; and
// each quick-ACK request with what the socket reports right after it.
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

void Note(const std::string& strLine) {
    if (const char* pszLog = std::getenv("PARVANE_CONNECT_SPY")) {
        const int iLog = open(pszLog, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (iLog >= 0) {
            (void)!write(iLog, strLine.data(), strLine.size());
            close(iLog);
        }
    }
}

}  // namespace

extern "C" int setsockopt(int iFd, int iLevel, int iName, const void* pValue, socklen_t iLen) {
    using SetSockOpt = int (*)(int, int, int, const void*, socklen_t);
    static const auto real = reinterpret_cast<SetSockOpt>(dlsym(RTLD_NEXT, "setsockopt"));
    const int iResult = real(iFd, iLevel, iName, pValue, iLen);
    if (iLevel == IPPROTO_TCP && iName == TCP_QUICKACK && iResult == 0) {
        int iNow = -1;
        socklen_t iNowLen = sizeof iNow;
        if (getsockopt(iFd, IPPROTO_TCP, TCP_QUICKACK, &iNow, &iNowLen) != 0) iNow = -1;
        Note("quickack " + std::to_string(iFd) + " " + std::to_string(iNow) + "\n");
    }
    return iResult;
}

extern "C" int connect(int iFd, const struct sockaddr* pAddr, socklen_t iLen) {
    using Connect = int (*)(int, const struct sockaddr*, socklen_t);
    static const auto real = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
    Note("connect\n");
    return real(iFd, pAddr, iLen);
}
