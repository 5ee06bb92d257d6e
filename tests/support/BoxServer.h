// SPDX-License-Identifier: GPL-3.0-or-later
// A web server whose files the test reads and writes directly on disk: the
// development server, Apache httpd, lighttpd or nginx, for tests run
// against each of them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace parvane::test {

struct BoxServer {
    virtual ~BoxServer() = default;
    virtual std::string Root() const = 0;  // the server_root for the inbox
    virtual std::filesystem::path DocRoot() const = 0;
    virtual void Write(const std::string& strRel, const std::string& strBytes) const = 0;
    virtual std::string Why() const { return {}; }
    virtual bool IsRunning() const { return true; }
    // "METHOD PATH STATUS" per request served, oldest first, once the
    // server has ended: lighttpd writes its log out only then.
    virtual std::string FinalRequestLog() = 0;
};

// One of BoxServerKinds(): "DevServer", "Apache", "Lighttpd",
// "LighttpdUntagged" (lighttpd without ETags on GET), "Nginx".
// Also "DevServerNoLocks": the dev server offering no WebDAV locks, for the
// tests of the path without them. Each starts with empty "boxes" and
// "documents" folders.
std::unique_ptr<BoxServer> MakeBoxServer(const std::string& strKind);

// Every server the matrix runs against, for INSTANTIATE_TEST_SUITE_P.
const std::vector<std::string>& BoxServerKinds();

}  // namespace parvane::test
