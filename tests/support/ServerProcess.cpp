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

bool ServerProcess::Start(const std::vector<std::string>& argv, const fs::path& log, int iPort,
                          std::string* pstrWhy) {
    // Built before the fork: the child of a threaded process may not allocate.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string strLog = log.string();
    const pid_t pid = ::fork();
    if (pid < 0) {
        *pstrWhy = "fork failed";
        return false;
    }
    if (pid == 0) {
        ::setpgid(0, 0);
        const int fd = ::open(strLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        const int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (devnull >= 0) ::dup2(devnull, 0);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // Also here, so that a Stop right after the fork reaches the group.
    ::setpgid(pid, pid);
    m_pid = pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int iStatus = 0;
        if (::waitpid(pid, &iStatus, WNOHANG) == pid) {
            KillGroup();  // whatever it forked before it stopped
            m_pid = -1;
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
    ::kill(-m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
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
