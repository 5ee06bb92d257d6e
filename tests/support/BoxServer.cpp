#include "BoxServer.h"

#include "ApacheServer.h"
#include "DevServer.h"
#include "LighttpdServer.h"
#include "NginxServer.h"
#include "TempDir.h"

namespace parvane::test {

namespace {

namespace fs = std::filesystem;

struct OnDevServer : BoxServer {
    DevServer server;
    OnDevServer() {
        fs::create_directories(server.Root() / "boxes");
        fs::create_directories(server.Root() / "documents");
    }
    std::string Root() const override { return server.URL(""); }
    fs::path DocRoot() const override { return server.Root(); }
    void Write(const std::string& strRel, const std::string& strBytes) const override {
        WriteFile(server.Root() / strRel, strBytes);
    }
};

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
    return std::make_unique<OnDevServer>();
}

const std::vector<std::string>& BoxServerKinds() {
    static const std::vector<std::string> kinds = {"DevServer", "Apache", "Lighttpd",
                                                   "LighttpdUntagged", "Nginx"};
    return kinds;
}

}  // namespace parvane::test
