// SPDX-License-Identifier: GPL-3.0-or-later
// A web server with WebDAV PUT, run from one of the project's configuration
// templates on a free loopback port in a fresh folder and stopped with the
// object. The document root holds "boxes" and "documents"; "/" is open,
// "/basic/" asks for Basic auth (one user), "/writelogin/" lets anyone read
// but asks for Basic auth to write, "/denied/" is always refused (403) and
// "/moved/" redirects (302) to "/documents/". Shared ground of
// LighttpdServer and NginxServer.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ServerProcess.h"
#include "TempDir.h"

namespace parvane::test {

class DavServer {
public:
    struct Options {
        std::string strUser = "alice";
        std::string strPassword = "wonder land";
        // Lines appended to the configuration.
        std::string strExtraConfig = {};
        // WebDAV locks (LOCK, UNLOCK, and 423 to a write without the
        // token): the template's lines marked @LOCK@, left out when false.
        bool fLocks = true;
    };
    virtual ~DavServer() = default;
    DavServer(const DavServer&) = delete;
    DavServer& operator=(const DavServer&) = delete;

    // False when the server is not installed or did not start; Why() says why.
    bool IsRunning() const { return m_process.IsRunning(); }
    const std::string& Why() const { return m_strWhy; }

    int Port() const { return m_iPort; }
    // http://127.0.0.1:PORT/ + strPath
    std::string URL(const std::string& strPath = "") const;
    const std::filesystem::path& DocRoot() const { return m_docRoot; }

    // Writes a file under the document root, readable and writable by the
    // server's user.
    void WriteDoc(const std::string& strRelPath, const std::string& strBytes) const;
    std::string ReadDoc(const std::string& strRelPath) const;
    std::string ErrorLog() const;
    // "METHOD PATH STATUS" per request served, oldest first.
    std::string AccessLog() const;
    // The process group the server runs in (-1 when it does not run).
    pid_t Group() const { return m_process.Group(); }
    // Ends the server (which writes out a log it buffers: lighttpd's).
    void Stop() { m_process.Stop(); }

protected:
    struct Program {
        std::string strName;      // for messages: "nginx"
        std::string strBinary;    // "/usr/sbin/nginx"
        std::string strTemplate;  // under tests/support/
        // The command line, given the folder and the configuration file.
        std::function<std::vector<std::string>(const std::filesystem::path& dir,
                                               const std::filesystem::path& conf)>
            argv;
        // The configuration lines that make a server started as root serve
        // as the given unprivileged user and group.
        std::function<std::string(const std::string& strUser, const std::string& strGroup)>
            userLines;
    };
    DavServer(Program program, Options options);

private:
    void Start();
    bool Prepare();
    void GiveToServer(const std::filesystem::path& path) const;

    Program m_program;
    Options m_options;
    TempDir m_dir;
    std::filesystem::path m_docRoot;
    int m_iPort = 0;
    uid_t m_uid = static_cast<uid_t>(-1);
    gid_t m_gid = static_cast<gid_t>(-1);
    std::string m_strUserLines;
    ServerProcess m_process;
    std::string m_strWhy;
};

}  // namespace parvane::test
