// SPDX-License-Identifier: GPL-3.0-or-later
#include "WaylandCompositor.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "ServerProcess.h"

extern char** environ;

namespace fs = std::filesystem;

namespace parvane::test {

namespace {
constexpr char kSocket[] = "wayland-test";
}

WaylandCompositor::WaylandCompositor() : m_runtime(m_dir.Path() / "runtime") {
    fs::create_directories(m_runtime);
    ::chmod(m_runtime.c_str(), 0700);
}

WaylandCompositor::~WaylandCompositor() { Stop(); }

std::vector<std::string> WaylandCompositor::Environment() const {
    return {"XDG_RUNTIME_DIR=" + m_runtime.string(), std::string("WAYLAND_DISPLAY=") + kSocket,
            "QT_QPA_PLATFORM=wayland"};
}

std::string WaylandCompositor::Log() const { return ReadFile(m_dir.Path() / "weston.log"); }

bool WaylandCompositor::Start(std::string* pstrWhy) {
    // No X display: weston would otherwise take it for its backend's
    // parent, and its clients would see it.
    std::vector<std::string> env;
    for (char** pp = environ; *pp; ++pp) {
        const std::string strEntry = *pp;
        if (strEntry.rfind("DISPLAY=", 0) != 0 && strEntry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            strEntry.rfind("XDG_RUNTIME_DIR=", 0) != 0)
            env.push_back(strEntry);
    }
    env.push_back("XDG_RUNTIME_DIR=" + m_runtime.string());
    std::vector<char*> envp;
    for (std::string& str : env) envp.push_back(str.data());
    envp.push_back(nullptr);
    m_pid =
        SpawnServer({"weston", "--backend=headless-backend.so", std::string("--socket=") + kSocket,
                     "--width=1024", "--height=768", "--idle-time=0", "--no-config"},
                    {.strStdoutPath = (m_dir.Path() / "weston.log").string(), .envp = envp.data()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(m_runtime / kSocket)) return true;
        int iStatus = 0;
        if (waitpid(m_pid, &iStatus, WNOHANG) == m_pid) m_pid = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (pstrWhy) *pstrWhy = "weston did not start: " + Log();
    return false;
}

void WaylandCompositor::Stop() {
    if (m_pid > 0) StopServer(m_pid, SIGTERM, std::chrono::seconds(5));
    m_pid = -1;
}

}  // namespace parvane::test
