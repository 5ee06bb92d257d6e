#include "ServerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "LoopbackPort.h"
#include "TempDir.h"

namespace parvane::test {

namespace fs = std::filesystem;

std::vector<pid_t> ProcessesInGroup(pid_t pgid) {
    std::vector<pid_t> pids;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string strName = entry.path().filename();
        if (strName.empty() || strName.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // /proc/PID/stat: "pid (comm) state ppid pgrp ..."; comm may hold spaces.
        std::ifstream in(entry.path() / "stat");
        std::string strStat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t iClose = strStat.rfind(')');
        if (iClose == std::string::npos) continue;
        std::istringstream rest(strStat.substr(iClose + 1));
        char state = 0;
        pid_t ppid = 0, pgrp = 0;
        if (!(rest >> state >> ppid >> pgrp)) continue;
        if (pgrp == pgid && state != 'Z' && state != 'X') pids.push_back(std::stoi(strName));
    }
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
        if (Answers(iPort)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Stop();
    *pstrWhy = argv[0] + " did not answer within 10 s: " + ReadFile(log);
    return false;
}

void ServerProcess::KillGroup() {
    // Workers are not our children: wait until /proc shows none of them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ProcessesInGroup(m_pid).empty()) {
        ::kill(-m_pid, std::chrono::steady_clock::now() < deadline ? SIGTERM : SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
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
