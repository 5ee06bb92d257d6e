// SPDX-License-Identifier: GPL-3.0-or-later
// parvane-devserver: a small web server for trying Parvane out and for the
// tests. It serves the files under a root folder to 127.0.0.1 only.
//
//   parvane-devserver --root DIR --port N [--users HTPASSWD] [--seed] [--faults] [--no-locks]
//
// --port 0 picks a free port. The first line on stdout is always
// "listening on http://127.0.0.1:PORT/". One line per request goes to stderr.
// --seed writes sample boxes and documents that are missing; --faults turns
// on the fault-injection control for tests (see Faults.h). SIGINT and
// SIGTERM stop the server; it then exits with 0.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "Faults.h"
#include "FileStore.h"
#include "Htpasswd.h"
#include "HttpServer.h"
#include "ParvaneVersion.h"
#include "Seed.h"

using namespace parvane::devserver;

namespace {

const char kUsage[] =
    "Usage: parvane-devserver --root DIR --port N [--users HTPASSWD] [--seed] [--faults] "
    "[--no-locks]\n"
    "\n"
    "Options:\n"
    "  --root DIR        the folder whose files are served (boxes/, documents/)\n"
    "  --port N          the port on 127.0.0.1; 0 picks a free one\n"
    "  --users HTPASSWD  ask for a login checked against this file (bcrypt or SHA-512-crypt)\n"
    "  --digest-users HTDIGEST\n"
    "                    ask for a Digest login instead, checked against this file (htdigest)\n"
    "  --seed            write sample boxes (alice, bob, carol) and documents that are missing\n"
    "  --faults          accept fault rules for tests at /__faults\n"
    "  --no-locks        offer no WebDAV locks (OPTIONS without class 2, LOCK refused with 405)\n"
    "  --help            print this and exit\n"
    "  --version         print the version and exit\n";

int Usage(const char* pszWhy) {
    std::fprintf(stderr, "parvane-devserver: %s\n%s", pszWhy, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string strRoot, strUsers, strDigestUsers;
    int iPort = -1;
    bool fSeed = false, fFaults = false, fLocks = true;
    for (int i = 1; i < argc; ++i) {
        std::string strArg = argv[i];
        bool fHasValue = i + 1 < argc;
        if (strArg == "--help" || strArg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (strArg == "--version") {
            std::printf("parvane-devserver %s\n", parvane::kVersion);
            return 0;
        }
        if (strArg == "--root" && fHasValue) {
            strRoot = argv[++i];
        } else if (strArg == "--port" && fHasValue) {
            char* pEnd = nullptr;
            long iValue = std::strtol(argv[++i], &pEnd, 10);
            if (*pEnd != '\0' || iValue < 0 || iValue > 65535) return Usage("bad port");
            iPort = static_cast<int>(iValue);
        } else if (strArg == "--users" && fHasValue) {
            strUsers = argv[++i];
        } else if (strArg == "--digest-users" && fHasValue) {
            strDigestUsers = argv[++i];
        } else if (strArg == "--seed") {
            fSeed = true;
        } else if (strArg == "--faults") {
            fFaults = true;
        } else if (strArg == "--no-locks") {
            fLocks = false;
        } else {
            return Usage(("unknown argument " + strArg).c_str());
        }
    }
    if (strRoot.empty()) return Usage("--root is missing");
    if (iPort < 0) return Usage("--port is missing");

    std::error_code ec;
    if (fSeed) std::filesystem::create_directories(strRoot, ec);
    std::filesystem::path root = std::filesystem::weakly_canonical(strRoot, ec);
    if (ec || !std::filesystem::is_directory(root)) {
        std::fprintf(stderr, "parvane-devserver: %s is not a folder\n", strRoot.c_str());
        return 1;
    }

    std::string strError;
    if (fSeed && !SeedRoot(root, strError)) {
        std::fprintf(stderr, "parvane-devserver: seeding failed: %s\n", strError.c_str());
        return 1;
    }
    std::unique_ptr<Htpasswd> pUsers;
    if (!strUsers.empty()) {
        pUsers = std::make_unique<Htpasswd>();
        if (!pUsers->Load(strUsers, strError)) {
            std::fprintf(stderr, "parvane-devserver: %s\n", strError.c_str());
            return 1;
        }
    }
    std::unique_ptr<Htdigest> pDigestUsers;
    if (!strDigestUsers.empty()) {
        pDigestUsers = std::make_unique<Htdigest>();
        if (!pDigestUsers->Load(strDigestUsers, strError)) {
            std::fprintf(stderr, "parvane-devserver: %s\n", strError.c_str());
            return 1;
        }
    }
    std::unique_ptr<Faults> pFaults;
    if (fFaults) pFaults = std::make_unique<Faults>();

    // The server's threads inherit this mask, so the signals reach sigwait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    FileStore store(root);
    HttpServer server(store, pUsers.get(), pFaults.get(), fLocks);
    server.UseDigest(pDigestUsers.get());
    if (!server.Start(iPort, strError)) {
        std::fprintf(stderr, "parvane-devserver: %s\n", strError.c_str());
        return 1;
    }
    std::printf("listening on http://127.0.0.1:%d/\n", server.Port());
    std::fflush(stdout);
    std::fprintf(stderr, "parvane-devserver: serving %s%s%s\n", root.c_str(),
                 pDigestUsers ? ", Digest login required"
                 : pUsers     ? ", login required"
                              : "",
                 fFaults ? ", fault control at /__faults" : "");

    int iSignal = 0;
    sigwait(&stopSignals, &iSignal);
    server.Stop();
    std::fprintf(stderr, "parvane-devserver: stopped (%s)\n",
                 iSignal == SIGINT ? "SIGINT" : "SIGTERM");
    return 0;
}
