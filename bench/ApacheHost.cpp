// Apache on loopback for the shell part of the benchmark: the test fixture's
// server (the project's configuration template), kept running until this
// program gets SIGTERM or SIGINT.
#include <signal.h>

#include <cstdio>

#include "ApacheServer.h"
#include "BenchCommon.h"

namespace parvane::bench {

int RunApacheHost(const Args&) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    test::ApacheServer server;
    if (!server.IsRunning()) {
        std::fprintf(stderr, "serve-apache: %s\n", server.Why().c_str());
        return 1;
    }
    // The boxes every part of the benchmark uses.
    server.WriteDoc("boxes/alice.box", BoxFileText({"bob", "carol"}, {}));
    server.WriteDoc("boxes/bob.box", BoxFileText({"alice", "carol"}, {}));
    server.WriteDoc("boxes/carol.box", BoxFileText({"alice", "bob"}, {}));
    const std::string strPidFile = (server.DocRoot().parent_path() / "run" / "httpd.pid").string();
    std::printf("listening on %s root %s pidfile %s\n", server.URL().c_str(), server.DocRoot().c_str(),
                strPidFile.c_str());
    std::fflush(stdout);
    int iSignal = 0;
    sigwait(&signals, &iSignal);
    return 0;
}

}  // namespace parvane::bench
