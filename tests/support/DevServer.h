// SPDX-License-Identifier: GPL-3.0-or-later
// Runs <bin>/parvane-devserver on a free loopback port for one test, and
// stops it with SIGTERM when the object goes.
//
//   DevServer server({.fSeed = true});
//   server.URL("boxes/alice.box")   // "http://127.0.0.1:PORT/boxes/alice.box"
//
// With fFaults the server takes fault rules through InjectFault, e.g.
//   server.InjectFault({.kind = Fault::Status, .iStatus = 503, .iCount = 2});
//   server.InjectFault("reset method=GET prefix=/documents/");
// The line format is documented in tools/devserver/Faults.h.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "TempDir.h"

namespace parvane::test {

struct DevServerOptions {
    // Every member has an initializer, so that designated initializers may
    // leave any of them out without a warning.
    std::filesystem::path root = {};             // empty: a fresh temporary folder of the fixture's
    std::filesystem::path usersFile = {};        // an htpasswd file; empty: no login asked
    std::filesystem::path digestUsersFile = {};  // an htdigest file: a Digest login instead
    bool fSeed = false;                          // write the sample boxes and documents first
    bool fFaults = false;                        // accept fault rules at /__faults
    bool fLocks = true;                          // offer WebDAV locks (else --no-locks)
    int iPort = 0;                               // 0: a free port
    std::filesystem::path program = {};  // another copy (an installed one); empty: the build's
};

// One fault rule, as InjectFault sends it.
struct Fault {
    enum Kind { Status, Reset, Truncate, Stall, Delay };
    Kind kind = Status;
    int iStatus = 500;           // Status: the status answered
    int iDelayMs = 0;            // Delay: milliseconds before each request is handled
    int iCount = 1;              // requests hit; 0 for all until cleared (Delay: always all)
    std::string strMethod = {};  // only this method, when set
    std::string strPrefix = {};  // only request paths starting with this ("/boxes/"), when set
    bool fApply = false;         // carry the request out (store the PUT) before spoiling the answer

    std::string ToLine() const;
};

class DevServer {
public:
    explicit DevServer(DevServerOptions options = {});
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // "http://127.0.0.1:PORT/"
    const std::string& BaseURL() const { return m_strBaseURL; }
    // BaseURL followed by strPath (without its leading "/").
    std::string URL(const std::string& strPath) const;
    int Port() const { return m_iPort; }
    const std::filesystem::path& Root() const { return m_root; }

    // Everything the server wrote to stderr (one line per request).
    std::filesystem::path LogPath() const { return m_logPath; }
    std::string Log() const;

    // SIGTERM, then waits (SIGKILL after 5 s). The exit status, or -1 when
    // the server was not running or did not exit normally.
    int Stop(int iSignal = SIGTERM);
    bool IsRunning() const { return m_pid > 0; }
    // Starts again after Stop, on the same port and root; throws on failure.
    void Start();

    // Fault control (needs fFaults); each throws when the server refuses.
    void InjectFault(const Fault& fault);
    void InjectFault(const std::string& strLines);
    void ClearFaults();
    // The rules in force with their remaining counts, one a line.
    std::string FaultRules();
    // "METHOD PATH OUTCOME" per request served, oldest first.
    std::string RequestLog();
    void ClearRequestLog();

private:
    void Launch();
    std::string Control(const std::string& strMethod, const std::string& strPath,
                        const std::string& strBody);

    DevServerOptions m_options;
    std::unique_ptr<TempDir> m_pTempDir;
    std::filesystem::path m_root;
    std::filesystem::path m_logPath;
    std::string m_strBaseURL;
    int m_iPort = 0;
    pid_t m_pid = -1;
    bool m_fLaunched = false;
};

}  // namespace parvane::test
