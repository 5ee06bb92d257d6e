// SPDX-License-Identifier: GPL-3.0-or-later
// Apache on loopback for the shell part of the benchmark: the test fixture's
// server (the project's configuration template), kept running until this
// program gets SIGTERM or SIGINT.
//
// Two things differ from the tests' server, both as a real installation has
// them: the process and thread limits are those of Debian's apache2 package
// (the tests' one process of 16 threads cannot hold the connections of
// hundreds of pollers), and files get "MTime Size" tags, as docs/server.md
// recommends where DavLockDB gives locks: a digest tag makes Apache read the
// whole file for every request that names it. --box-etag Digest gives the
// box files digest tags instead (the choice for a server without locks).
#include <signal.h>

#include <cstdio>

#include "ApacheServer.h"
#include "BenchCommon.h"
#include "LoopbackPort.h"

namespace parvane::bench {

int RunApacheHost(const Args& args) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    test::ApacheServer::Options options;
    options.strExtraConfig =
        "\n# bench: Debian's mpm_event.conf and apache2.conf defaults\n"
        "StartServers 2\nServerLimit 16\nThreadLimit 64\nThreadsPerChild 25\nMaxRequestWorkers "
        "150\n"
        "MinSpareThreads 25\nMaxSpareThreads 75\nMaxKeepAliveRequests 100\n"
        "KeepAliveTimeout " +
        args.Get("keep-alive-timeout", "5") +
        "\n"
        "<Directory \"@DOCROOT@/documents\">\n    FileETag MTime Size\n</Directory>\n"
        "<Directory \"@DOCROOT@/boxes\">\n    FileETag " +
        args.Get("box-etag", "MTime Size") + "\n</Directory>\n";
    // --tls-cert FILE --tls-key FILE: the same site over https on a second
    // port as well, with Debian's default session cache.
    int iTlsPort = 0;
    if (args.Has("tls-cert")) {
        iTlsPort = test::FreePort();
        options.strExtraConfig +=
            "\n# bench: https beside http\n"
            "LoadModule socache_shmcb_module @MODDIR@/mod_socache_shmcb.so\n"
            "LoadModule ssl_module @MODDIR@/mod_ssl.so\n"
            "SSLSessionCache shmcb:@DIR@/ssl_scache(512000)\n"
            "Listen 127.0.0.1:" +
            std::to_string(iTlsPort) +
            " https\n"
            "<VirtualHost 127.0.0.1:" +
            std::to_string(iTlsPort) +
            ">\n"
            "    SSLEngine on\n"
            "    SSLCertificateFile \"" +
            args.Get("tls-cert") +
            "\"\n"
            "    SSLCertificateKeyFile \"" +
            args.Get("tls-key") +
            "\"\n"
            // Whether each connection resumed a session, for the clients'
            // own polls.
            "    CustomLog \"@DIR@/tls.log\" \"%m %U %>s %{SSL_SESSION_RESUMED}x\"\n"
            "</VirtualHost>\n";
    }
    test::ApacheServer server(options);
    if (!server.IsRunning()) {
        std::fprintf(stderr, "serve-apache: %s\n", server.Why().c_str());
        return 1;
    }
    // The boxes every part of the benchmark uses.
    server.WriteDoc("boxes/alice.box", BoxFileText({"bob", "carol"}, {}));
    server.WriteDoc("boxes/bob.box", BoxFileText({"alice", "carol"}, {}));
    server.WriteDoc("boxes/carol.box", BoxFileText({"alice", "bob"}, {}));
    const std::string strPidFile = (server.DocRoot().parent_path() / "run" / "httpd.pid").string();
    std::printf("listening on %s root %s pidfile %s", server.URL().c_str(),
                server.DocRoot().c_str(), strPidFile.c_str());
    if (iTlsPort) std::printf(" https https://127.0.0.1:%d/", iTlsPort);
    std::printf("\n");
    std::fflush(stdout);
    int iSignal = 0;
    sigwait(&signals, &iSignal);
    return 0;
}

}  // namespace parvane::bench
