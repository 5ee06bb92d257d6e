// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the keyring tests against a real Secret Service: each run starts its
// own session bus (dbus-run-session) with gnome-keyring-daemon on it, its
// keyrings in a fresh folder, unlocked with a fresh password, and runs the
// tests again inside it. The folder is named in PARVANE_KEYRING_SESSION.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "SecretScan.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

int RunInsideASession(const std::vector<std::string>& args) {
    parvane::test::TempDir session;
    for (const char* pszSub : {"data", "run", "home"})
        fs::create_directories(session.Path() / pszSub);
    ::chmod((session.Path() / "run").c_str(), 0700);
    const std::string strSelf = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> command = {
        "dbus-run-session", "--", "sh", "-c",
        // The unlock password goes through a pipe, never an argument.
        "printf %s \"$PARVANE_KEYRING_UNLOCK\" | gnome-keyring-daemon --unlock "
        "--components=secrets --daemonize "
        ">/dev/null || exit 99; unset PARVANE_KEYRING_UNLOCK; exec \"$@\"",
        "sh", strSelf};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& str : command) argv.push_back(str.data());
    argv.push_back(nullptr);
    const std::string strUnlock = parvane::test::RandomSecret();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("PARVANE_KEYRING_SESSION", session.Str().c_str(), 1);
        ::setenv("PARVANE_KEYRING_UNLOCK", strUnlock.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (session.Path() / "data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (session.Path() / "run").c_str(), 1);
        ::setenv("HOME", (session.Path() / "home").c_str(), 1);
        // Under AddressSanitizer: GLib has no frame pointers, so only the
        // slow unwinder reaches the library function that a leak
        // suppression names (tests/sanitizer/lsan.supp).
        if (const char* pszAsan = std::getenv("ASAN_OPTIONS"))
            ::setenv("ASAN_OPTIONS", (std::string(pszAsan) + ":fast_unwind_on_malloc=0").c_str(),
                     1);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int iStatus = 0;
    ::waitpid(pid, &iStatus, 0);
    if (!WIFEXITED(iStatus)) return 1;
    if (WEXITSTATUS(iStatus) == 99)
        std::fputs("keyring tests: gnome-keyring-daemon did not start\n", stderr);
    return WEXITSTATUS(iStatus);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (!std::getenv("PARVANE_KEYRING_SESSION")) return RunInsideASession(args);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
