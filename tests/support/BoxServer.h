// A web server whose files the test reads and writes directly on disk: the
// development server or Apache httpd, for tests run against both.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace parvane::test {

struct BoxServer {
    virtual ~BoxServer() = default;
    virtual std::string Root() const = 0;  // the server_root for the inbox
    virtual std::filesystem::path DocRoot() const = 0;
    virtual void Write(const std::string& strRel, const std::string& strBytes) const = 0;
    virtual std::string Why() const { return {}; }
    virtual bool IsRunning() const { return true; }
};

// "Apache" for Apache httpd, anything else for the development server; both
// start with an empty "boxes" folder.
std::unique_ptr<BoxServer> MakeBoxServer(const std::string& strKind);

}  // namespace parvane::test
