#include "ServerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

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
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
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

}  // namespace parvane::test
