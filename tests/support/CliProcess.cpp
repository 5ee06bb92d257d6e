// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace parvane::test {

CliProcess::CliProcess(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env,
                       const std::string& strProgram) {
    const std::string strCli =
        strProgram.empty() ? std::string(PARVANE_BIN_DIR) + "/parvane-cli" : strProgram;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(strCli.c_str()));
    for (const auto& str : args) argv.push_back(const_cast<char*>(str.c_str()));
    argv.push_back(nullptr);
    const std::string strOut = (m_out.Path() / "out").string();
    const std::string strErr = (m_out.Path() / "err").string();
    m_pid = ::fork();
    if (m_pid == 0) {
        for (const auto& [strName, strValue] : env) ::setenv(strName.c_str(), strValue.c_str(), 1);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}

CliProcess::~CliProcess() { Wait(); }

void CliProcess::Kill(int iSignal) {
    if (!m_fWaited && m_pid > 0) ::kill(m_pid, iSignal);
}

CliResult CliProcess::Wait() {
    // Later calls return the stored result; the pid has been reaped by then and may belong to
    // another process.
    if (m_fWaited || m_pid <= 0) return m_result;
    m_fWaited = true;
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int iStatus = 0;
    while (::waitpid(m_pid, &iStatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > tEnd) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &iStatus, 0);
            iStatus = -1;
            break;
        }
        ::usleep(5000);
    }
    // -1 covers both a kill at the time limit and death by a signal, while a program that could
    // not be executed gives 127.
    m_result.iExit = iStatus != -1 && WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
    m_result.strOut = ReadFile(m_out.Path() / "out");
    m_result.strErr = ReadFile(m_out.Path() / "err");
    return m_result;
}

}  // namespace parvane::test
