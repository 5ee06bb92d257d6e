// SPDX-License-Identifier: GPL-3.0-or-later
// The program names its desktop entry to the window system: on Wayland its
// window's application id is the entry's id, by which a compositor finds the
// program's name and icon. Run on a headless weston of the test's own, with
// Qt's Wayland plug-in (which the package depends on), the protocol traced
// by libwayland itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "AppId.h"
#include "DevServer.h"
#include "PrivateDisplay.h"
#include "ServerProcess.h"
#include "TempDir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using parvane::test::ReadFile;
using parvane::test::TempDir;
using parvane::test::WriteFile;

namespace {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto tEnd = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > tEnd) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

TEST(DesktopIdentity, TheWaylandWindowIsKnownByTheEntrysId) {
    TempDir temp;
    const fs::path runtime = temp.Path() / "runtime";
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);  // as the Wayland library wants it
    const std::string strRuntime = "XDG_RUNTIME_DIR=" + runtime.string();
    const pid_t compositor =
        parvane::test::SpawnServer({"env", strRuntime, "weston", "--backend=headless-backend.so",
                                    "--socket=parvane-test", "--idle-time=0", "--no-config"},
                                   {.strStdoutPath = (temp.Path() / "weston.log").string()});
    ASSERT_GT(compositor, 0);
    struct Stop {
        pid_t pid;
        ~Stop() { parvane::test::StopServer(pid, SIGTERM, 5s); }
    } stopCompositor{compositor};
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(runtime / "parvane-test"); }, 30s))
        << ReadFile(temp.Path() / "weston.log");

    parvane::test::DevServer server({.fSeed = true});
    const fs::path app = temp.Path() / "app";
    fs::create_directories(app);
    fs::copy_file(fs::path(PARVANE_BIN_DIR) / "parvane", app / "parvane");
    WriteFile(app / "ParvaneConfig.xml", "<config><server_root>" + server.BaseURL() +
                                             "</server_root><boxname>alice</boxname></config>");
    const fs::path log = temp.Path() / "parvane.log";
    pid_t program = parvane::test::Spawn(
        {(app / "parvane").string()},
        {strRuntime, "WAYLAND_DISPLAY=parvane-test", "QT_QPA_PLATFORM=wayland", "WAYLAND_DEBUG=1",
         "XDG_CONFIG_HOME=" + (temp.Path() / "config").string(),
         "XDG_CACHE_HOME=" + (temp.Path() / "cache").string()},
        log);
    ASSERT_GT(program, 0);
    struct End {
        pid_t& pid;
        ~End() { parvane::test::EndProcess(pid); }
    } endProgram{program};

    const std::string strExpected = std::string("set_app_id(\"") + parvane::kAppId + "\")";
    EXPECT_TRUE(
        WaitUntil([&] { return ReadFile(log).find(".set_app_id(") != std::string::npos; }, 30s))
        << ReadFile(log).substr(0, 4000);
    const std::string strLog = ReadFile(log);
    const size_t iAt = strLog.find(".set_app_id(");
    ASSERT_NE(iAt, std::string::npos);
    EXPECT_EQ(strLog.substr(strLog.find("set_app_id(", iAt), strExpected.size()), strExpected);
}

}  // namespace
