// SPDX-License-Identifier: GPL-3.0-or-later
// Several clients sending into one box at once: every entry must survive.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "BoxServer.h"
#include "DevServer.h"
#include "FakeDesktop.h"
#include "Inbox.h"
#include "TempDir.h"
#include "box/BoxFileLock.h"

namespace parvane {
namespace {

namespace fs = std::filesystem;

constexpr int kWriters = 8;
constexpr int kUpdatesEach = 25;

// One client in a process of its own: waits for the start signal, sends its
// updates, names each that failed on fdFailed (a line each) and exits with
// their number.
[[noreturn]] void RunWriter(int iWriter, const std::string& strRoot, int fdStart, int fdFailed) {
    char ch;
    while (::read(fdStart, &ch, 1) < 0) {
    }
    int iFailed = 0;
    {
        test::TempDir app;
        test::FakeDesktop desk;
        Inbox inbox(desk.Services(false), app.Str());
        inbox.UseSettings({.strServerRoot = strRoot});
        for (int i = 0; i < kUpdatesEach; ++i) {
            const std::string strDoc =
                "w" + std::to_string(iWriter) + "-" + std::to_string(i) + ".doc";
            const UpdateResult result = inbox.UpdateDocStatus("shared", strDoc, false, true);
            if (!result) {
                ++iFailed;
                const std::string strLine = strDoc + "\n";  // one write: lines never mix
                if (::write(fdFailed, strLine.data(), strLine.size()) < 0) {
                }
                std::fprintf(stderr, "writer %d, %s: %s\n", iWriter, strDoc.c_str(),
                             result.strWhy.c_str());
            }
        }
    }
    std::fflush(stderr);
    ::_exit(iFailed);
}

// Runs the writers against the server and checks the box file it ends with.
void SendConcurrently(const std::string& strRoot, const fs::path& boxFile) {
    int fds[2], failedFds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::pipe(failedFds), 0);
    std::vector<pid_t> pids;
    for (int iWriter = 0; iWriter < kWriters; ++iWriter) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[1]);
            ::close(failedFds[0]);
            RunWriter(iWriter, strRoot, fds[0], failedFds[1]);
        }
        pids.push_back(pid);
    }
    ::close(fds[0]);
    ::close(failedFds[1]);
    const auto started = std::chrono::steady_clock::now();
    ::close(fds[1]);  // all start at once

    int iFailed = 0;
    for (pid_t pid : pids) {
        int iStatus = 0;
        ASSERT_EQ(::waitpid(pid, &iStatus, 0), pid);
        ASSERT_TRUE(WIFEXITED(iStatus)) << "a writer crashed";
        iFailed += WEXITSTATUS(iStatus);
    }
    const double dSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(iFailed, 0) << "updates that reported failure";
    std::string strFailed = "\n";
    char buf[4096];
    for (ssize_t n; (n = ::read(failedFds[0], buf, sizeof buf)) > 0;)
        strFailed.append(buf, static_cast<std::size_t>(n));
    ::close(failedFds[0]);

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(test::ReadFile(boxFile).c_str()));
    std::map<std::string, int> entries;
    for (pugi::xml_node entry : doc.document_element().child("documents").children("document")) {
        ++entries[entry.text().get()];
        EXPECT_STREQ(entry.attribute("new").value(), "yes");
    }
    int iMissing = 0, iLost = 0;
    for (int iWriter = 0; iWriter < kWriters; ++iWriter) {
        for (int i = 0; i < kUpdatesEach; ++i) {
            const std::string strDoc =
                "w" + std::to_string(iWriter) + "-" + std::to_string(i) + ".doc";
            const int iCount = entries.count(strDoc) ? entries[strDoc] : 0;
            if (iCount == 0) ++iMissing;
            // Lost: missing although its writer was told it went through.
            if (iCount == 0 && strFailed.find("\n" + strDoc + "\n") == std::string::npos) ++iLost;
            EXPECT_LE(iCount, 1) << strDoc;
        }
    }
    EXPECT_EQ(iMissing, 0) << "entries missing";
    EXPECT_EQ(iLost, 0) << "entries lost although their sends went through";
    std::printf("%d writers x %d updates: %.2f s, %d tried, %d failed, %d lost, %zu listed\n",
                kWriters, kUpdatesEach, dSeconds, kWriters * kUpdatesEach, iFailed, iLost,
                entries.size() - entries.count("first.doc"));
    EXPECT_EQ(entries.size(), size_t(kWriters * kUpdatesEach + 1));
    EXPECT_EQ(doc.document_element().child("box_list").child("boxname").text().get(),
              std::string("alice"));
}

const char* const kStart =
    "<box><box_list><boxname>alice</boxname></box_list>"
    "<documents><document new=\"yes\">first.doc</document></documents></box>";

class LostUpdates : public ::testing::TestWithParam<std::string> {};

TEST_P(LostUpdates, ConcurrentWritersKeepEveryEntry) {
    const std::unique_ptr<test::BoxServer> server = test::MakeBoxServer(GetParam());
    ASSERT_TRUE(server->IsRunning()) << server->Why();
    server->Write("boxes/shared.box", kStart);
    SendConcurrently(server->Root(), server->DocRoot() / "boxes" / "shared.box");

    // No lock was left behind (an UNLOCK lost on the way): a new one is
    // granted at once.
    if (GetParam() != "DevServerNoLocks") {
        test::TempDir app;
        test::FakeDesktop desk;
        Inbox inbox(desk.Services(false), app.Str());
        inbox.UseSettings({.strServerRoot = server->Root()});
        BoxFileLock lock(inbox, server->Root() + "boxes/shared.box", "shared");
        const HttpResponse taken = lock.Take();
        EXPECT_TRUE(taken.IsSuccess() && lock.Held()) << "answered " << taken.iStatus;
    }

    // Each writer asked about locks once; where they are offered every change
    // was made under one, each given back, and no write went without it.
    std::map<std::string, int> counts;  // "METHOD STATUS"
    std::istringstream log(server->FinalRequestLog());
    for (std::string strLine; std::getline(log, strLine);) {
        std::istringstream line(strLine);
        std::string strMethod, strPath, strStatus, strMore;
        if (line >> strMethod >> strPath >> strStatus && !(line >> strMore))
            ++counts[strMethod + " " + strStatus];
    }
    const int iGranted = counts["LOCK 200"] + counts["LOCK 201"];
    const int iReleased = counts["UNLOCK 200"] + counts["UNLOCK 204"];
    std::printf("OPTIONS %d, LOCK granted %d, LOCK 423 %d, UNLOCK %d, PUT 423 %d\n",
                counts["OPTIONS 200"], iGranted, counts["LOCK 423"], iReleased, counts["PUT 423"]);
    EXPECT_EQ(counts["OPTIONS 200"], kWriters);
    if (GetParam() == "DevServerNoLocks") {
        EXPECT_EQ(iGranted + counts["LOCK 423"], 0);
    } else {
        // The writers' locks, and the check's above.
        EXPECT_GE(iGranted, kWriters * kUpdatesEach + 1);
        EXPECT_EQ(iReleased, iGranted);
        EXPECT_EQ(counts["PUT 423"], 0);
    }
}

// The matrix, and a server without locks: the conditional write and the
// read-back alone, exact where the server checks If-Match atomically.
std::vector<std::string> LostUpdateServers() {
    std::vector<std::string> kinds = test::BoxServerKinds();
    if (kinds.front() == "DevServer") kinds.push_back("DevServerNoLocks");
    return kinds;
}

INSTANTIATE_TEST_SUITE_P(Servers, LostUpdates, ::testing::ValuesIn(LostUpdateServers()),
                         [](const auto& info) { return info.param; });

// A WebDAV server without LOCK that locks a file while it is written: a
// second PUT meets 423 Locked and a GET meanwhile gets a body cut short.
// Both are "not now" answers, waited out: still every entry, and none
// reported failed.
TEST(LostUpdatesWhenLocked, ConcurrentWritersOnALockingServer) {
    test::DevServer server({.fFaults = true, .fLocks = false});
    fs::create_directories(server.Root() / "boxes");
    test::WriteFile(server.Root() / "boxes" / "shared.box", kStart);
    server.InjectFault("locked count=all hold=5\ntorn count=all");
    SendConcurrently(server.URL(""), server.Root() / "boxes" / "shared.box");
    const std::string strLog = server.RequestLog();
    auto count = [&](const std::string& strWhat) {
        int n = 0;
        for (auto i = strLog.find(strWhat); i != std::string::npos; i = strLog.find(strWhat, i + 1))
            ++n;
        return n;
    };
    std::printf("answered 423: %d, torn reads: %d\n", count(" fault-423"), count(" fault-torn"));
    EXPECT_NE(strLog.find(" fault-423"), std::string::npos) << "the writers never met a lock";
    EXPECT_NE(strLog.find(" fault-torn"), std::string::npos) << "no read ever met a write";
}

}  // namespace
}  // namespace parvane
