// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxServer.h"

#include <stdexcept>

#include "ApacheServer.h"
#ifdef PARVANE_HAVE_DEVSERVER
#include "DevServer.h"
#endif
#include "LighttpdServer.h"
#include "NginxServer.h"
#include "TempDir.h"

namespace parvane::test {

namespace {

namespace fs = std::filesystem;

#ifdef PARVANE_HAVE_DEVSERVER
// Why() and IsRunning() keep the base class defaults, so this adapter reports itself as running at
// all times.
struct OnDevServer : BoxServer {
    DevServer server;
    explicit OnDevServer(bool fLocks = true) : server({.fLocks = fLocks}) {
        fs::create_directories(server.Root() / "boxes");
        fs::create_directories(server.Root() / "documents");
    }
    std::string Root() const override { return server.URL(""); }
    fs::path DocRoot() const override { return server.Root(); }
    void Write(const std::string& strRel, const std::string& strBytes) const override {
        WriteFile(server.Root() / strRel, strBytes);
    }
    std::string FinalRequestLog() override {
        server.Stop();
        return server.Log();
    }
};
#endif

// Apache and the servers of DavServer share one shape.
template <class Server>
struct On : BoxServer {
    On() = default;
    explicit On(typename Server::Options options) : server(std::move(options)) {}
    Server server;
    std::string Root() const override { return server.URL(""); }
    fs::path DocRoot() const override { return server.DocRoot(); }
    void Write(const std::string& strRel, const std::string& strBytes) const override {
        server.WriteDoc(strRel, strBytes);
    }
    std::string Why() const override { return server.Why(); }
    bool IsRunning() const override { return server.IsRunning(); }
    std::string FinalRequestLog() override {
        // The check lets one template serve types with and without a public Stop(). ApacheServer
        // has none, so its access log is read while it still runs.
        if constexpr (requires { server.Stop(); }) server.Stop();
        return server.AccessLog();
    }
};

}  // namespace

std::unique_ptr<BoxServer> MakeBoxServer(const std::string& strKind) {
    if (strKind == "Apache") return std::make_unique<On<ApacheServer>>();
    if (strKind == "Lighttpd") return std::make_unique<On<LighttpdServer>>();
    if (strKind == "Nginx") return std::make_unique<On<NginxServer>>();
    if (strKind == "LighttpdUntagged") {
        // Served without tags (as also happens when a file's extension has
        // no entry in mimetype.assign): the client must do without If-Match.
        auto server = std::make_unique<On<LighttpdServer>>(
            LighttpdServer::Options{.strExtraConfig = "static-file.etags = \"disable\"\n"});
        return server;
    }
#ifdef PARVANE_HAVE_DEVSERVER
    if (strKind == "DevServerNoLocks") return std::make_unique<OnDevServer>(false);
    // Any name not matched above ends here, "DevServer" included; a build without that server
    // throws instead.
    return std::make_unique<OnDevServer>();
#else
    throw std::invalid_argument("no such server in this build: " + strKind);
#endif
}

// A build without the dev server runs the matrix on the real servers only.
const std::vector<std::string>& BoxServerKinds() {
    static const std::vector<std::string> kinds = {
#ifdef PARVANE_HAVE_DEVSERVER
        "DevServer",
#endif
        "Apache", "Lighttpd", "LighttpdUntagged", "Nginx"};
    return kinds;
}

}  // namespace parvane::test
