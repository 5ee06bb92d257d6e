// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "LoopbackPort.h"
#include "TempDir.h"

namespace parvane::test {

namespace {

std::string FindProgram(const std::string& strName) {
    if (strName.find('/') != std::string::npos) return strName;
    const char* pszPath = std::getenv("PATH");
    std::string strPath = pszPath ? pszPath : "/usr/bin:/bin";
    std::size_t iStart = 0;
    while (iStart <= strPath.size()) {
        std::size_t iEnd = strPath.find(':', iStart);
        if (iEnd == std::string::npos) iEnd = strPath.size();
        const std::string strCandidate = strPath.substr(iStart, iEnd - iStart) + "/" + strName;
        if (::access(strCandidate.c_str(), X_OK) == 0) return strCandidate;
        iStart = iEnd + 1;
    }
    return strName;
}

}  // namespace

pid_t SpawnServer(const std::vector<std::string>& argv, const ServerIo& io) {
    // Everything the child uses is made before the fork: the child of a
    // threaded process may not allocate.
    const std::string strProgram = FindProgram(argv.at(0));
    std::vector<char*> args;
    for (const std::string& str : argv) args.push_back(const_cast<char*>(str.c_str()));
    args.push_back(nullptr);
    char** envp = io.envp ? io.envp : environ;
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);  // the starter is already gone
        // A starter waiting for its signals with them blocked (sigwait) must
        // not hand that on: the server would never see its SIGTERM.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int iSignal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) ::signal(iSignal, SIG_DFL);

        int fdOut = io.iStdoutFd;
        if (fdOut < 0) {
            fdOut = io.strStdoutPath.empty()
                        ? ::open("/dev/null", O_WRONLY)
                        : ::open(io.strStdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        if (fdOut >= 0) ::dup2(fdOut, STDOUT_FILENO);
        if (!io.strStderrPath.empty()) {
            const int fdErr = ::open(io.strStderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fdErr >= 0) ::dup2(fdErr, STDERR_FILENO);
        } else {
            ::dup2(STDOUT_FILENO, STDERR_FILENO);
        }
        ::execve(strProgram.c_str(), args.data(), envp);
        ::_exit(127);
    }
    ::setpgid(pid, pid);  // also here, so that a stop right away reaches the group
    return pid;
}

int StopServer(pid_t pid, int iSignal, std::chrono::milliseconds grace) {
    if (pid <= 0) return -1;
    ::kill(-pid, iSignal);
    // Waits without reaping: while the leader is a zombie its number cannot
    // go to another process, so the group's sweep below hits only this group.
    const auto deadline = std::chrono::steady_clock::now() + grace;
    bool fExited = false;
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid) {
            fExited = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(-pid, SIGKILL);
    int iStatus = 0;
    while (::waitpid(pid, &iStatus, 0) < 0 && errno == EINTR) {
    }
    return fExited && WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
}

namespace fs = std::filesystem;

namespace {

struct ProcessStat {
    pid_t pid = 0;
    pid_t ppid = 0;
    pid_t pgrp = 0;
    char state = 0;
};

// Every process /proc shows, with its parent, group and state.
std::vector<ProcessStat> Processes() {
    std::vector<ProcessStat> out;
    // Processes come and go while the folder is read: a vanished one is no
    // error (hence no throwing iterator or stream here).
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string strName = it->path().filename();
        if (strName.empty() || strName.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // /proc/PID/stat: "pid (comm) state ppid pgrp ..."; comm may hold spaces.
        const int fd = ::open((it->path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char buf[1024];
        const ssize_t n = ::read(fd, buf, sizeof buf - 1);
        ::close(fd);
        if (n <= 0) continue;
        const std::string strStat(buf, static_cast<std::size_t>(n));
        const std::size_t iClose = strStat.rfind(')');
        if (iClose == std::string::npos) continue;
        std::istringstream rest(strStat.substr(iClose + 1));
        ProcessStat stat;
        if (!(rest >> stat.state >> stat.ppid >> stat.pgrp)) continue;
        stat.pid = std::stoi(strName);
        out.push_back(stat);
    }
    return out;
}

bool IsLive(const ProcessStat& stat) { return stat.state != 'Z' && stat.state != 'X'; }

}  // namespace

std::vector<pid_t> ProcessesInGroup(pid_t pgid) {
    std::vector<pid_t> pids;
    for (const ProcessStat& stat : Processes())
        if (stat.pgrp == pgid && IsLive(stat)) pids.push_back(stat.pid);
    return pids;
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> pids;
    for (const ProcessStat& stat : Processes())
        if (stat.ppid == parent && IsLive(stat)) pids.push_back(stat.pid);
    return pids;
}

namespace {

void OnChild(int) {}

// The keeper, in the forked child: runs the server in its own group and
// stops the group when the lifeline closes (the test let go of it or died)
// or when the server stopped by itself. Only async-signal-safe calls here.
[[noreturn]] void Keep(char* const* args, const char* pszLog, int fdLifeline) {
    ::setpgid(0, 0);
    struct sigaction action {};
    action.sa_handler = OnChild;  // no SA_RESTART: the read below wakes up
    ::sigaction(SIGCHLD, &action, nullptr);
    const pid_t server = ::fork();
    if (server == 0) {
        ::close(fdLifeline);
        const int fd = ::open(pszLog, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        const int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (devnull >= 0) ::dup2(devnull, 0);
        action.sa_handler = SIG_DFL;
        ::sigaction(SIGCHLD, &action, nullptr);
        ::execv(args[0], args);
        ::_exit(127);
    }
    // The signal to the group reaches the keeper too: it stays to finish.
    ::signal(SIGTERM, SIG_IGN);
    int iStatus = 0;
    while (server > 0 && ::waitpid(server, &iStatus, WNOHANG) == 0) {
        char ch;
        if (::read(fdLifeline, &ch, 1) == 0) break;
    }
    ::kill(0, SIGTERM);
    // 5 s for the server to stop, then SIGKILL to all (the keeper included).
    const timespec slice{0, 10 * 1000 * 1000};
    for (int i = 0; i < 500 && server > 0 && ::waitpid(server, &iStatus, WNOHANG) == 0; ++i)
        ::nanosleep(&slice, nullptr);
    ::kill(0, SIGKILL);
    ::_exit(0);
}

}  // namespace

namespace {

// The inodes of the sockets listening on the loopback port, from the
// kernel's table ("0100007F:1F90 ... 0A" is 127.0.0.1:8080 listening).
std::vector<std::string> ListeningInodes(int iPort) {
    std::vector<std::string> inodes;
    std::ifstream table("/proc/net/tcp");
    std::string strLine;
    std::getline(table, strLine);  // the heading
    char szPort[8];
    std::snprintf(szPort, sizeof szPort, ":%04X", static_cast<unsigned>(iPort));
    while (std::getline(table, strLine)) {
        std::istringstream fields(strLine);
        std::string strSlot, strLocal, strRemote, strState, strQueues, strTimer, strRetr, strUid,
            strTimeout, strInode;
        fields >> strSlot >> strLocal >> strRemote >> strState >> strQueues >> strTimer >>
            strRetr >> strUid >> strTimeout >> strInode;
        if (strState == "0A" && strLocal.size() > 5 &&
            strLocal.compare(strLocal.size() - 5, 5, szPort) == 0)
            inodes.push_back(strInode);
    }
    return inodes;
}

// Whether the port is listened on by a process of the group: a port found
// free may be taken by another test's server before ours binds it, and
// that one would answer in its place.
bool GroupListensOn(pid_t pgid, int iPort) {
    const std::vector<std::string> inodes = ListeningInodes(iPort);
    if (inodes.empty()) return false;
    for (pid_t pid : ProcessesInGroup(pgid)) {
        // The process may end meanwhile: every step without throwing.
        std::error_code error;
        for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
             !error && it != end; it.increment(error)) {
            std::error_code linkError;
            const std::string strTarget = fs::read_symlink(it->path(), linkError).string();
            for (const std::string& strInode : inodes)
                if (strTarget == "socket:[" + strInode + "]") return true;
        }
    }
    return false;
}

}  // namespace

bool ServerProcess::Start(const std::vector<std::string>& argv, const fs::path& log, int iPort,
                          std::string* pstrWhy) {
    // Built before the fork: the child of a threaded process may not allocate.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string strLog = log.string();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *pstrWhy = "pipe failed";
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        *pstrWhy = "fork failed";
        return false;
    }
    if (pid == 0) {
        ::close(fds[1]);
        Keep(args.data(), strLog.c_str(), fds[0]);
    }
    ::close(fds[0]);
    m_fdLifeline = fds[1];
    // Also here, so that a Stop right after the fork reaches the group.
    ::setpgid(pid, pid);
    m_pid = pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            m_pid = -1;  // the keeper has stopped what was left
            ::close(m_fdLifeline);
            m_fdLifeline = -1;
            *pstrWhy = argv[0] + " stopped at start: " + ReadFile(log);
            return false;
        }
        if (Answers(iPort) && GroupListensOn(pid, iPort)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Stop();
    *pstrWhy = argv[0] + " did not answer within 10 s: " + ReadFile(log);
    return false;
}

void ServerProcess::KillGroup() {
    // Workers are not our children: wait until /proc shows none of them.
    // Given up after 15 s (a process stuck in the kernel): the run's check
    // for survivors then names it.
    const auto start = std::chrono::steady_clock::now();
    while (!ProcessesInGroup(m_pid).empty()) {
        const auto waited = std::chrono::steady_clock::now() - start;
        if (waited > std::chrono::seconds(15)) break;
        ::kill(-m_pid, waited < std::chrono::seconds(5) ? SIGTERM : SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

pid_t ServerProcess::ServerPid() const {
    if (m_pid <= 0) return -1;
    const std::vector<pid_t> children = ChildrenOf(m_pid);
    return children.empty() ? -1 : children.front();
}

bool ServerProcess::StopGracefully(int iSignal, std::chrono::milliseconds bound) {
    const pid_t server = ServerPid();
    bool fEnded = server <= 0;
    if (!fEnded && ::kill(server, iSignal) == 0) {
        // Ended once it is a zombie (the keeper reaps it) or gone.
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!fEnded && std::chrono::steady_clock::now() < deadline) {
            const std::vector<pid_t> live = ChildrenOf(m_pid);
            fEnded = std::find(live.begin(), live.end(), server) == live.end();
            if (!fEnded) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    Stop();
    return fEnded;
}

void ServerProcess::Stop() {
    if (m_pid <= 0) return;
    ::close(m_fdLifeline);
    m_fdLifeline = -1;
    ::kill(-m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(7);
    bool fReaped = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            fReaped = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!fReaped) {
        ::kill(-m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    KillGroup();
    m_pid = -1;
}

}  // namespace parvane::test
