// SPDX-License-Identifier: GPL-3.0-or-later
// Apache httpd with mod_dav on a free loopback port, configured from the
// project's template in a fresh folder and stopped with the object. The
// document root holds "boxes" and "documents"; "/" is open, "/basic/"
// asks for Basic auth and "/digest/" for Digest auth (one user each),
// "/writelogin/" lets anyone read but asks for Basic auth to write (any
// method but GET, HEAD and OPTIONS), and "/denied/" is always refused (403).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ServerProcess.h"
#include "TempDir.h"

namespace parvane::test {

class ApacheServer {
public:
    struct Options {
        std::string strUser = "alice";
        std::string strPassword = "wonder land";
        // Directives appended to the configuration (a later one wins).
        std::string strExtraConfig = {};
    };
    ApacheServer();
    explicit ApacheServer(Options options);
    ApacheServer(const ApacheServer&) = delete;
    ApacheServer& operator=(const ApacheServer&) = delete;

    // False when Apache is not installed or did not start; Why() says why.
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
    // "METHOD PATH STATUS" per request answered so far, oldest first, and
    // complete: Apache logs a request just after its answer went out, so
    // this first has the server finish what it serves (a graceful restart
    // that waits until the workers from before it have ended; an idle
    // kept-alive connection of a client costs Apache's 2 s of lingering).
    std::string AccessLog() const;
    // Ends the server once it has answered and logged what it serves.
    void Stop();
    // The process group the server runs in (-1 when it does not run).
    pid_t Group() const { return m_process.Group(); }

private:
    void Start();
    void GiveToServer(const std::filesystem::path& path) const;

    Options m_options;
    TempDir m_dir;
    std::filesystem::path m_docRoot;
    int m_iPort = 0;
    uid_t m_uid = static_cast<uid_t>(-1);
    gid_t m_gid = static_cast<gid_t>(-1);
    std::string m_strWhy;
    ServerProcess m_process;  // last: stopped before the folder goes
};

// Has the Apache whose main process is `server` finish what it is serving
// and log it: a graceful restart, waited for until every worker process
// from before it has ended (up to Apache's request time-out and a margin).
void FinishServing(pid_t server);

// Runs a program with the given bytes on its standard input (so that a
// secret never shows among the process arguments) and returns its exit
// code; its standard output goes to *pstrOut when given.
int RunWithInput(const std::vector<std::string>& argv, const std::string& strInput,
                 std::string* pstrOut = nullptr);

}  // namespace parvane::test
