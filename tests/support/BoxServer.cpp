#include "BoxServer.h"

#include "ApacheServer.h"
#include "DevServer.h"
#include "TempDir.h"

namespace parvane::test {

namespace {

namespace fs = std::filesystem;

struct OnDevServer : BoxServer {
    DevServer server;
    OnDevServer() { fs::create_directories(server.Root() / "boxes"); }
    std::string Root() const override { return server.URL(""); }
    fs::path DocRoot() const override { return server.Root(); }
    void Write(const std::string& strRel, const std::string& strBytes) const override {
        WriteFile(server.Root() / strRel, strBytes);
    }
};

struct OnApache : BoxServer {
    ApacheServer server;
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
    if (strKind == "Apache") return std::make_unique<OnApache>();
    return std::make_unique<OnDevServer>();
}

}  // namespace parvane::test
