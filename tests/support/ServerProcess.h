// A server program run by a test: started in a process group of its own
// (so that its workers go with it) and stopped with the object.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace parvane::test {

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

    bool IsRunning() const { return m_pid > 0; }
    // The group's id (that of the first process), or -1.
    pid_t Group() const { return m_pid; }

private:
    void KillGroup();

    pid_t m_pid = -1;
};

// The ids of the live processes in a process group, read from /proc.
std::vector<pid_t> ProcessesInGroup(pid_t pgid);

}  // namespace parvane::test
