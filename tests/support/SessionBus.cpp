// SPDX-License-Identifier: GPL-3.0-or-later
#include "SessionBus.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "ServerProcess.h"

extern char** environ;

namespace fs = std::filesystem;

namespace parvane::test {

namespace {

// The environment with entries of the same names as extra's replaced.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** pp = environ; *pp; ++pp) {
        const std::string strEntry = *pp;
        const std::string strName = strEntry.substr(0, strEntry.find('=') + 1);
        bool fReplaced = false;
        for (const std::string& strExtra : extra)
            fReplaced = fReplaced || strExtra.rfind(strName, 0) == 0;
        if (!fReplaced) env.push_back(strEntry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

}  // namespace

SessionBus::SessionBus() { fs::create_directories(m_dir.Path() / "services"); }

SessionBus::~SessionBus() { Stop(); }

bool SessionBus::AddService(const fs::path& serviceFile) {
    std::error_code ec;
    fs::copy_file(serviceFile, m_dir.Path() / "services" / serviceFile.filename(),
                  fs::copy_options::overwrite_existing, ec);
    return !ec;
}

bool SessionBus::Start() {
    const fs::path socket = m_dir.Path() / "bus";
    WriteFile(m_dir.Path() / "bus.conf",
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig>\n"
              "  <type>session</type>\n"
              "  <listen>unix:path=" +
                  socket.string() +
                  "</listen>\n"
                  "  <servicedir>" +
                  (m_dir.Path() / "services").string() +
                  "</servicedir>\n"
                  "  <policy context=\"default\">\n"
                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                  "    <allow eavesdrop=\"true\"/>\n"
                  "    <allow own=\"*\"/>\n"
                  "  </policy>\n"
                  "</busconfig>\n");
    std::vector<std::string> env = EnvironmentWith(m_extraEnv);
    std::vector<char*> envp;
    for (std::string& str : env) envp.push_back(str.data());
    envp.push_back(nullptr);
    m_pid =
        SpawnServer({"dbus-daemon", "--config-file=" + (m_dir.Path() / "bus.conf").string(),
                     "--nofork", "--nopidfile", "--nosyslog"},
                    {.strStdoutPath = (m_dir.Path() / "bus.log").string(), .envp = envp.data()});
    if (m_pid < 0) return false;
    m_strAddress = "unix:path=" + socket.string();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (HasOwner("org.freedesktop.DBus")) return true;
        int iStatus = 0;
        if (waitpid(m_pid, &iStatus, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void SessionBus::Stop() {
    if (m_pid > 0) StopServer(m_pid, SIGTERM, std::chrono::seconds(5));
    m_pid = -1;
}

std::string SessionBus::Send(const std::vector<std::string>& args) const {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    std::vector<std::string> argv = {"dbus-send", "--bus=" + m_strAddress};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = SpawnServer(argv, {.iStdoutFd = fds[1], .strStderrPath = "/dev/null"});
    close(fds[1]);
    std::string strOut;
    char buf[4096];
    ssize_t n = 0;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) strOut.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    if (pid > 0) StopServer(pid, SIGTERM, std::chrono::seconds(5));
    return strOut;
}

bool SessionBus::HasOwner(const std::string& strName) const {
    return Send({"--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus.NameHasOwner", "string:" + strName})
               .find("boolean true") != std::string::npos;
}

}  // namespace parvane::test
