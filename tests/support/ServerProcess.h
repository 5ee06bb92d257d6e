// SPDX-License-Identifier: GPL-3.0-or-later
// Starting and stopping the servers a test or a benchmark runs, so that none
// outlives it. Each runs in a process group of its own, which holds its
// workers too, and is stopped with its whole group, whatever its leader left
// behind. SpawnServer gives the group SIGTERM as soon as the thread that
// started it ends, so start it from the thread that stays for its whole
// life; ServerProcess puts a keeper process between the test and the server
// that stops the group also when the test process dies without running its
// destructors (a crash, an abort), also for a server that gives up root in
// its own process (lighttpd), whose parent-death signal the change of user
// clears.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace parvane::test {

struct ServerIo {
    int iStdoutFd = -1;              // this descriptor becomes its standard output, when >= 0;
    std::string strStdoutPath = {};  // else this file (truncated), when set; else /dev/null
    std::string strStderrPath = {};  // appended to; empty: where the standard output goes
    char** envp = nullptr;           // nullptr: this process's environment
};

// Starts argv[0] (looked up in PATH when it holds no '/'); -1 when it cannot.
pid_t SpawnServer(const std::vector<std::string>& argv, const ServerIo& io = {});

// Sends iSignal to the server's group and waits up to `grace` for its
// leader; then SIGKILL to whatever of the group is left, leader or not. The
// leader's exit code, or -1 when it did not exit by itself.
int StopServer(pid_t pid, int iSignal, std::chrono::milliseconds grace);

class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess() { Stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Runs argv (standard output and error into log) and waits until
    // something accepts connections on iPort. False, with *pstrWhy, when the
    // program stopped or did not answer within 10 s.
    bool Start(const std::vector<std::string>& argv, const std::filesystem::path& log, int iPort,
               std::string* pstrWhy);
    // SIGTERM to the whole group, SIGKILL to what is left after 5 s; returns
    // once no process of the group is left.
    void Stop();
    // iSignal to the server alone, its own signal to stop once it has
    // answered (and logged) what it is serving; waits up to `bound` for it
    // to end, then Stop() for whatever is left. False when it did not end
    // in time.
    bool StopGracefully(int iSignal, std::chrono::milliseconds bound);
    // The server's own process (the keeper's child), or -1.
    pid_t ServerPid() const;

    bool IsRunning() const { return m_pid > 0; }
    // The group's id (that of the keeper), or -1.
    pid_t Group() const { return m_pid; }

private:
    void KillGroup();

    pid_t m_pid = -1;       // the keeper
    int m_fdLifeline = -1;  // its end of the keeper's pipe: closed, the keeper stops the server
};

// The ids of the live processes in a process group, read from /proc.
std::vector<pid_t> ProcessesInGroup(pid_t pgid);
// The ids of the live children of a process, read from /proc.
std::vector<pid_t> ChildrenOf(pid_t parent);

}  // namespace parvane::test
