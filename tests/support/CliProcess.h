// SPDX-License-Identifier: GPL-3.0-or-later
// Runs <bin>/parvane-cli as a child process with stdin from /dev/null and
// its output caught, either to the end or started now and collected later
// (for several clients at once).
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "TempDir.h"

namespace parvane::test {

struct CliResult {
    int iExit = -1;  // -1: killed, or did not end within the limit
    std::string strOut;
    std::string strErr;
};

class CliProcess {
public:
    // env: variables set for the child only; strProgram: another copy of the
    // program (an installed one) instead of the build's.
    explicit CliProcess(const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& env = {},
                        const std::string& strProgram = "");
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;
    // Waits (30 s at most) and gives what it wrote.
    CliResult Wait();
    // Sends the signal now (SIGKILL: a client that dies mid-operation).
    void Kill(int iSignal);

private:
    TempDir m_out;
    pid_t m_pid = -1;
    bool m_fWaited = false;
    CliResult m_result;
};

inline CliResult RunCliProgram(const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env = {},
                               const std::string& strProgram = "") {
    return CliProcess(args, env, strProgram).Wait();
}

}  // namespace parvane::test
