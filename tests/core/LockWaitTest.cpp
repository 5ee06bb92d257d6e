// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting for another client's lock on a box file, on the dev server: a
// lock that outlasts the wait gives a bounded number of requests and a
// failure that says so, with nothing listed; a lock left by a client that
// was killed while holding it costs the next writer a wait, not a failure.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "CliProcess.h"
#include "ServerInboxFixture.h"
#include "box/BoxFileLock.h"
#include "box/BoxFileStore.h"
#include "net/Inet.h"

namespace parvane::test {
namespace {

using namespace std::chrono_literals;

int Count(const std::string& strLog, const std::string& strLine) {
    int n = 0;
    for (auto i = strLog.find(strLine); i != std::string::npos; i = strLog.find(strLine, i + 1))
        ++n;
    return n;
}

int Lines(const std::string& strLog) { return Count(strLog, "\n"); }

class LockWaitTest : public ServerInboxFixture {
protected:
    // Another client's lock on bob's box file, never given back here.
    HttpResponse LockAsAnotherClient(int iSeconds) {
        HttpRequest request;
        request.strMethod = "LOCK";
        request.strURL = m_server.URL("boxes/bob.box");
        request.strBody =
            "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/>"
            "</D:lockscope><D:locktype><D:write/></D:locktype><D:owner>a test</D:owner>"
            "</D:lockinfo>";
        request.vecHeaders = {"Timeout: Second-" + std::to_string(iSeconds)};
        return m_otherInet.Execute(request);
    }
    FakeEventPump m_otherPump;
    Inet m_otherInet{m_otherPump};
};

// The usual server with a shorter wait for locks, so that the case runs in
// a few seconds; what bounds the requests scales with it.
struct ShortLockWait : ServerPolicy {
    explicit ShortLockWait(std::chrono::milliseconds budget) : m_budget(budget) {}
    std::chrono::milliseconds LockWaitBudget() const override { return m_budget; }
    std::chrono::milliseconds m_budget;
};

// A lock held far longer than the wait: the send gives up after the budget
// with a bounded number of LOCKs (never more than one per 50 ms of the
// budget, and a pause before each), says that the box is locked, and the
// box does not list the document.
TEST_F(LockWaitTest, ASendAgainstALongLockIsBoundedAndSaysSo) {
    const ShortLockWait policy(1500ms);
    m_inbox->UseServerPolicy(&policy);
    ASSERT_EQ(LockAsAnotherClient(30).iStatus, 200);
    m_server.ClearRequestLog();
    m_desk.prompts.inputAnswers = {"figures"};
    const auto started = std::chrono::steady_clock::now();
    const SendResult result = m_inbox->CreateDocument("bob", LocalFile("q3.txt", "Q3"));
    const auto took = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(result.status, SendStatus::Failed);
    EXPECT_FALSE(result.fUnconfirmed);
    EXPECT_NE(result.strWhy.find("another client kept it locked"), std::string::npos)
        << result.strWhy;
    EXPECT_NE(result.strWhy.find("423 Locked"), std::string::npos) << result.strWhy;
    EXPECT_EQ(EntryState("bob", "q3.txt"), "");

    const std::string strLog = m_server.RequestLog();
    const int iLocks = Count(strLog, "LOCK /boxes/bob.box 423");
    EXPECT_GE(iLocks, 2) << strLog;
    EXPECT_LE(iLocks, 1500 / 50 + 1) << strLog;
    // The pauses alone take the budget: the LOCKs did not come faster.
    EXPECT_GE(took, 1500ms);
    EXPECT_LE(Lines(strLog), iLocks + 16) << strLog;
    std::cout << "[ measured ] send against a box locked for 30 s: " << Lines(strLog)
              << " requests, " << iLocks << " of them LOCKs answered 423\n";
}

// A client killed between its LOCK and its write leaves the lock behind;
// the next writer, with the usual patience, waits for it to end and goes
// through.
TEST_F(LockWaitTest, ALockLeftByAKilledClientCostsTheNextWriterAWait) {
    m_server.InjectFault("stall method=PUT prefix=/boxes/bob.box");
    const std::string strConfig =
        LocalFile("cli/ParvaneConfig.xml", "<config><server_root>" + m_server.BaseURL() +
                                               "</server_root><boxname>carol</boxname></config>");
    CliProcess holder({"--config", strConfig, "send", LocalFile("c.txt", "C"), "--to", "bob",
                       "--description", "from carol"});
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (m_server.RequestLog().find("PUT /boxes/bob.box fault-stall") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << m_server.RequestLog();
        std::this_thread::sleep_for(20ms);
    }
    holder.Kill(SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    EXPECT_EQ(holder.Wait().iExit, -1);
    // The lock is still there.
    ASSERT_EQ(LockAsAnotherClient(1).iStatus, 423);

    const UpdateResult result =
        BoxFileStore(*m_inbox).Update("bob", changes::Status("after.txt", false, true));
    const auto waited = std::chrono::steady_clock::now() - killed;
    EXPECT_TRUE(result) << result.strWhy;
    EXPECT_EQ(EntryState("bob", "after.txt"), "yes");
    EXPECT_EQ(EntryState("bob", "c.txt"), "");
    const std::string strLog = m_server.RequestLog();
    EXPECT_GE(Count(strLog, "LOCK /boxes/bob.box 423"), 1) << strLog;
    std::cout << "[ measured ] next writer after a killed lock holder: succeeded after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()
              << " ms (lock timeout " << BoxFileLock::kTimeoutSeconds << " s), "
              << Count(strLog, "LOCK /boxes/bob.box 423") << " LOCKs answered 423\n";
}

// A change that holds its lock for longer than a refresh period keeps it:
// the lock is refreshed, and another client stays out meanwhile.
TEST_F(LockWaitTest, ALongChangeKeepsItsLockFresh) {
    // The read under the lock is slow (a large box file on a slow line).
    m_server.InjectFault("delay " + std::to_string(BoxFileLock::kFreshSeconds * 1000 + 500) +
                         " method=GET prefix=/boxes/bob.box count=2");
    const UpdateResult result =
        BoxFileStore(*m_inbox).Update("bob", changes::Status("slow.txt", false, true));
    EXPECT_TRUE(result) << result.strWhy;
    const std::string strLog = m_server.RequestLog();
    // One LOCK taken and refreshed at least once, all answered 200, and the
    // lock given back; no write refused for a lock lost meanwhile.
    EXPECT_GE(Count(strLog, "LOCK /boxes/bob.box 200"), 2) << strLog;
    EXPECT_EQ(Count(strLog, "PUT /boxes/bob.box 412"), 0) << strLog;
    EXPECT_EQ(Count(strLog, "UNLOCK /boxes/bob.box 204"), 1) << strLog;
    EXPECT_EQ(Count(strLog, "PUT /boxes/bob.box 204"), 1) << strLog;
}

}  // namespace
}  // namespace parvane::test
