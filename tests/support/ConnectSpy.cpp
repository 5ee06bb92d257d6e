// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into a program by a test: notes each connect call the program
// makes, in the file PARVANE_CONNECT_SPY names, then connects as asked.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

extern "C" int connect(int iFd, const struct sockaddr* pAddr, socklen_t iLen) {
    using Connect = int (*)(int, const struct sockaddr*, socklen_t);
    static const auto real = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
    if (const char* pszLog = std::getenv("PARVANE_CONNECT_SPY")) {
        const int iLog = open(pszLog, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (iLog >= 0) {
            (void)!write(iLog, "connect\n", 8);
            close(iLog);
        }
    }
    return real(iFd, pAddr, iLen);
}
