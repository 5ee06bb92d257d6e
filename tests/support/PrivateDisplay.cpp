// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrivateDisplay.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace parvane::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Starts a program found through PATH and returns its pid, or -1. The child gets this process's
// environment without DISPLAY, unless extraEnv sets it. Errors go to logFile, and so does the
// output when iStdoutFd is negative.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            const std::filesystem::path& logFile, int iStdoutFd) {
    // DISPLAY and whatever extraEnv sets are replaced, not repeated.
    auto replaced = [&](const std::string& strEntry) {
        // The "=" is kept in the name, so that "HOME=" does not match an entry such as
        // "HOMEPAGE=x".
        const std::string strName = strEntry.substr(0, strEntry.find('=') + 1);
        if (strName == "DISPLAY=") return true;
        for (const std::string& strExtra : extraEnv)
            if (strExtra.rfind(strName, 0) == 0) return true;
        return false;
    };
    std::vector<std::string> env;
    for (char** pp = environ; *pp; ++pp)
        if (!replaced(*pp)) env.emplace_back(*pp);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    // Pointers are taken only once env is complete, since a growing vector moves its strings.
    for (std::string& str : env) envp.push_back(str.data());
    envp.push_back(nullptr);
    std::vector<std::string> argsCopy = args;
    std::vector<char*> argv;
    for (std::string& str : argsCopy) argv.push_back(str.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (iStdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, iStdoutFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Opened a second time, in append mode, so that output and errors go to the end of the file
    // and do not overwrite each other.
    posix_spawn_file_actions_addopen(&actions, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    pid_t pid = -1;
    // The call returns an error number and not -1, and pid is not to be relied on after a failure.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Returns nothing when time runs out, with the child still to be waited for. Otherwise the child
// is reaped and its exit status returned, or 128 plus the signal that ended it: 137 for SIGKILL,
// which is 9.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    int iStatus = 0;
    while (waitpid(pid, &iStatus, WNOHANG) == 0) {
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
    return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : 128 + WTERMSIG(iStatus);
}

// Allows three seconds after SIGTERM before SIGKILL; the blocking wait then reaps the child.
// Setting pid to -1 makes a repeated call harmless.
void EndProcess(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (!WaitForExit(pid, 3000ms)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

PrivateDisplay::PrivateDisplay(const std::filesystem::path& logFile, const std::string& strScreen) {
    int fds[2];
    // Opened without O_CLOEXEC, because Xvfb must inherit the write end whose number it is given.
    if (pipe(fds) != 0) return;
    m_pid = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", strScreen,
                   "-nolisten", "tcp", "-noreset"},
                  {}, logFile);
    // Otherwise the read below would block for good if Xvfb died without writing a number.
    close(fds[1]);
    std::string strNumber;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') strNumber += c;
    close(fds[0]);
    // "99" from the pipe gives ":99".
    if (!strNumber.empty()) m_strName = ":" + strNumber;
}

PrivateDisplay::~PrivateDisplay() {
    // The window manager goes first, while its display still exists.
    EndProcess(m_wmPid);
    EndProcess(m_pid);
}

bool PrivateDisplay::StartWindowManager(const std::filesystem::path& logFile, int iTimeoutMs) {
    if (m_strName.empty()) return false;
    // The system's own data and configuration folders, whatever a test made
    // of them for itself: openbox finds its theme there.
    m_wmPid = Spawn({"openbox", "--sm-disable"},
                    {"DISPLAY=" + m_strName, "XDG_DATA_DIRS=/usr/local/share:/usr/share",
                     "XDG_CONFIG_DIRS=/etc/xdg"},
                    logFile);
    if (m_wmPid <= 0) return false;
    // A window manager announces itself by owning WM_S0.
    xcb_connection_t* pConn = xcb_connect(m_strName.c_str(), nullptr);
    if (xcb_connection_has_error(pConn)) {
        // xcb_connect returns an object even on failure, and it has to be released.
        xcb_disconnect(pConn);
        return false;
    }
    // The 0 has the atom created if openbox has not done so yet; 5 is the length of the name.
    xcb_intern_atom_reply_t* pAtom =
        xcb_intern_atom_reply(pConn, xcb_intern_atom(pConn, 0, 5, "WM_S0"), nullptr);
    const xcb_atom_t atom = pAtom ? pAtom->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(pAtom);
    bool fManaged = false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(iTimeoutMs);
    // Asks every 20 ms until the selection has an owner. On a timeout openbox is left running, for
    // the destructor to end.
    while (!fManaged && Clock::now() < deadline) {
        xcb_get_selection_owner_reply_t* pOwner =
            xcb_get_selection_owner_reply(pConn, xcb_get_selection_owner(pConn, atom), nullptr);
        fManaged = pOwner && pOwner->owner != XCB_WINDOW_NONE;
        // xcb leaves freeing a reply to the caller; a null one does no harm here.
        free(pOwner);
        if (!fManaged) std::this_thread::sleep_for(20ms);
    }
    xcb_disconnect(pConn);
    return fManaged;
}

}  // namespace parvane::test
