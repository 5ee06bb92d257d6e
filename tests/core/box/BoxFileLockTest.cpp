// SPDX-License-Identifier: GPL-3.0-or-later
// The box-file store under a WebDAV write lock, on the dev server: the lock
// is taken once a write is due, before the read written on, its token goes
// with the write, and it is given
// back on every way out; a lock held by another client is waited out, and a
// server without locks gets the plain conditional write.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DevServer.h"
#include "FakeDesktop.h"
#include "Inbox.h"
#include "TempDir.h"
#include "box/BoxFileLock.h"
#include "box/BoxFileStore.h"
#include "net/Inet.h"

namespace parvane {
namespace {

namespace fs = std::filesystem;

const char* const kBox =
    "<box><box_list><boxname>alice</boxname></box_list>"
    "<documents><document new=\"yes\">first.doc</document></documents></box>";

int Count(const std::string& strLog, const std::string& strLine) {
    int n = 0;
    for (auto i = strLog.find(strLine); i != std::string::npos; i = strLog.find(strLine, i + 1))
        ++n;
    return n;
}

// Every LOCK that was granted was given back; iMin at least were granted.
void ExpectReleased(const std::string& strLog, int iMin = 1) {
    const int iTaken = Count(strLog, "LOCK /boxes/shared.box 200");
    EXPECT_GE(iTaken, iMin) << strLog;
    EXPECT_EQ(Count(strLog, "UNLOCK /boxes/shared.box 204"), iTaken) << strLog;
}

class BoxFileLocking : public ::testing::Test {
protected:
    explicit BoxFileLocking(bool fLocks = true) : m_server({.fFaults = true, .fLocks = fLocks}) {}
    void SetUp() override {
        fs::create_directories(m_server.Root() / "boxes");
        test::WriteFile(m_server.Root() / "boxes" / "shared.box", kBox);
        m_inbox.UseSettings({.strServerRoot = m_server.URL("")});
    }
    UpdateResult Update(const BoxChange& change) {
        return BoxFileStore(m_inbox).Update("shared", change);
    }
    // Another client's lock on the box file, as a plain request.
    HttpResponse LockAsAnotherClient(int iSeconds) {
        HttpRequest request;
        request.strMethod = "LOCK";
        request.strURL = m_server.URL("boxes/shared.box");
        request.strBody =
            "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/>"
            "</D:lockscope><D:locktype><D:write/></D:locktype></D:lockinfo>";
        request.vecHeaders = {"Timeout: Second-" + std::to_string(iSeconds)};
        return m_otherInet.Execute(request);
    }
    std::string OnDisk() { return test::ReadFile(m_server.Root() / "boxes" / "shared.box"); }

    test::DevServer m_server;
    test::TempDir m_app;
    test::FakeDesktop m_desk;
    Inbox m_inbox{m_desk.Services(false), m_app.Str()};
    test::FakeEventPump m_otherPump;
    Inet m_otherInet{m_otherPump};
};

// Whatever the end (written, a failed write, a refused change, a change
// that throws, nothing to write), the lock is given back. It is taken only
// once a write is due: a change settled by the first read takes none; one
// that turns out refused or throws on the read under the lock gives it back.
TEST_F(BoxFileLocking, TheLockIsAlwaysGivenBack) {
    struct Case {
        const char* szWhat;
        const char* szFault;  // for the dev server, "" for none
        BoxChange change;
        UpdateOutcome outcome;
        int iLocks;  // granted at least (and exactly as many given back)
    };
    BoxChange throwing;
    throwing.apply = [](XmlElement&, std::string&, XmlTextEdits&) -> ChangeVerdict {
        throw std::runtime_error("out of memory");
    };
    throwing.holds = [](const XmlElement&) { return true; };
    // A write due on the first read; another client then writes the file
    // again before the lock is taken (a read under the lock with the first read's
    // tag would otherwise find it unchanged), and the second read ends the
    // change as the given one does.
    const fs::path file = m_server.Root() / "boxes" / "shared.box";
    auto secondRead = [file](BoxChange then) {
        auto iCalls = std::make_shared<int>(0);
        BoxChange change;
        change.apply = [iCalls, then, file](XmlElement& documents, std::string& strWhy,
                                            XmlTextEdits& edits) {
            if (++*iCalls > 1) return then.apply(documents, strWhy, edits);
            // Its bytes kept, its tag changed (the dev server's tags hold
            // the modification time).
            fs::last_write_time(file, fs::last_write_time(file) - std::chrono::seconds(1));
            return ChangeVerdict::Write;
        };
        change.holds = then.holds;
        return change;
    };
    const Case cases[] = {
        {"written", "", changes::Status("new.doc", false, true), UpdateOutcome::Done, 1},
        {"a failed write", "status 500 method=PUT", changes::Status("other.doc", false, true),
         UpdateOutcome::Failed, 1},
        {"a refused change", "", changes::StatusOfListed("gone.doc", false, "It is gone."),
         UpdateOutcome::Refused, 0},
        {"a change that throws", "", throwing, UpdateOutcome::Failed, 0},
        {"nothing to write", "", changes::Remove("absent.doc"), UpdateOutcome::Done, 0},
        {"refused under the lock", "",
         secondRead(changes::StatusOfListed("gone.doc", false, "It is gone.")),
         UpdateOutcome::Refused, 1},
        {"throws under the lock", "", secondRead(throwing), UpdateOutcome::Failed, 1},
        {"nothing to write under the lock", "", secondRead(changes::Remove("absent.doc")),
         UpdateOutcome::Done, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szWhat);
        m_server.InjectFault("clear\nclearlog");
        if (*c.szFault) m_server.InjectFault(c.szFault);
        const std::string strBefore = OnDisk();
        const UpdateResult result = Update(c.change);
        EXPECT_EQ(result.outcome, c.outcome) << result.strWhy;
        const std::string strLog = m_server.RequestLog();
        ExpectReleased(strLog, c.iLocks);
        if (c.iLocks == 0) {
            EXPECT_EQ(Count(strLog, "LOCK /boxes/shared.box"), 0) << strLog;
            EXPECT_EQ(Count(strLog, "GET /boxes/shared.box"), 1) << "the read only: " << strLog;
        }
        // Every write went with the lock (never one refused for the lack of it).
        EXPECT_EQ(Count(strLog, "PUT /boxes/shared.box 423"), 0) << strLog;
        if (c.outcome != UpdateOutcome::Done) {
            EXPECT_EQ(OnDisk(), strBefore);
        }
        // Nothing left behind: another client locks at once.
        const HttpResponse other = LockAsAnotherClient(30);
        EXPECT_EQ(other.iStatus, 200) << other.strHeader;
        HttpRequest unlock;
        unlock.strMethod = "UNLOCK";
        unlock.strURL = m_server.URL("boxes/shared.box");
        unlock.vecHeaders = {"Lock-Token: <" + BoxFileLock::TokenOf(other.strHeader) + ">"};
        EXPECT_EQ(m_otherInet.Execute(unlock).iStatus, 204);
    }
    EXPECT_NE(OnDisk().find("new.doc"), std::string::npos);
    EXPECT_EQ(OnDisk().find("other.doc"), std::string::npos);
}

// Another client holds the lock (and went away: it is never given back)
// until its timeout ends it; the change waits and goes through. A lock that
// stays beyond the bound gives a failure that says so, and nothing written.
TEST_F(BoxFileLocking, ALockHeldByAnotherClientIsWaitedOut) {
    // The usual server, with less patience than the usual 8 s.
    struct Impatient : ServerPolicy {
        std::chrono::milliseconds LockWaitBudget() const override {
            return std::chrono::milliseconds(2500);
        }
    } impatient;
    m_inbox.UseServerPolicy(&impatient);
    ASSERT_EQ(LockAsAnotherClient(1).iStatus, 200);
    m_server.InjectFault("clearlog");
    const auto started = std::chrono::steady_clock::now();
    const UpdateResult result = Update(changes::Status("new.doc", false, true));
    EXPECT_TRUE(result) << result.strWhy;
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    const std::string strLog = m_server.RequestLog();
    EXPECT_GE(Count(strLog, "LOCK /boxes/shared.box 423"), 1) << strLog;
    ExpectReleased(strLog);
    EXPECT_NE(OnDisk().find("new.doc"), std::string::npos);

    ASSERT_EQ(LockAsAnotherClient(60).iStatus, 200);
    const UpdateResult locked = Update(changes::Status("late.doc", false, true));
    EXPECT_EQ(locked.outcome, UpdateOutcome::Failed);
    EXPECT_NE(locked.strWhy.find("423"), std::string::npos) << locked.strWhy;
    EXPECT_EQ(OnDisk().find("late.doc"), std::string::npos);
}

// Locks as servers really grant them: a token without its brackets, a
// token only in the body, a server that wants an owner. Each is taken,
// used for the write and given back.
TEST_F(BoxFileLocking, TokensAndOwnersAsServersWantThem) {
    struct Case {
        const char* szWhat;
        const char* szFault;
        const char* szGranted;  // the LOCK's line in the log
    };
    const Case cases[] = {
        {"a token without brackets", "lockbare", "LOCK /boxes/shared.box fault-bare-200"},
        {"an owner required", "lockowner count=all", "LOCK /boxes/shared.box 200"},
    };
    int iDoc = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szWhat);
        m_server.InjectFault("clear\nclearlog");
        m_server.InjectFault(c.szFault);
        const std::string strDoc = "doc" + std::to_string(++iDoc) + ".txt";
        const UpdateResult result = Update(changes::Status(strDoc, false, true));
        EXPECT_TRUE(result) << result.strWhy;
        EXPECT_NE(OnDisk().find(strDoc), std::string::npos);
        const std::string strLog = m_server.RequestLog();
        EXPECT_EQ(Count(strLog, c.szGranted), 1) << strLog;
        EXPECT_EQ(Count(strLog, "PUT /boxes/shared.box 204"), 1) << strLog;
        EXPECT_EQ(Count(strLog, "PUT /boxes/shared.box 423"), 0) << strLog;
        EXPECT_EQ(Count(strLog, "UNLOCK /boxes/shared.box 204"), 1) << strLog;
        EXPECT_TRUE(m_desk.prompts.messages.empty());
    }
    // The fault is real: a lockinfo without an owner is refused.
    HttpRequest bare;
    bare.strMethod = "LOCK";
    bare.strURL = m_server.URL("boxes/shared.box");
    bare.strBody =
        "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/>"
        "</D:lockscope><D:locktype><D:write/></D:locktype></D:lockinfo>";
    EXPECT_EQ(m_otherInet.Execute(bare).iStatus, 400);
    // The owner names the program and the box, its name escaped.
    EXPECT_NE(BoxFileLock::LockInfo("a&b").find("<D:owner>Parvane, box a&amp;b</D:owner>"),
              std::string::npos);
}

// A lock granted with no token anywhere cannot be used nor given back: the
// client says so once, and takes no more locks on that server for the run.
TEST_F(BoxFileLocking, ALockWithoutATokenEndsLockingForTheRun) {
    test::WriteFile(m_server.Root() / "boxes" / "other.box", kBox);
    m_server.InjectFault("locknotoken");
    const UpdateResult first = Update(changes::Status("one.txt", false, true));
    // The server keeps the lock it granted, so the write without it waits
    // and is refused for now; nothing else is lost.
    EXPECT_FALSE(first) << first.strWhy;
    ASSERT_EQ(m_desk.prompts.messages.size(), 1u);
    EXPECT_NE(m_desk.prompts.messages[0].strPrompt.find("without locks on this server"),
              std::string::npos)
        << m_desk.prompts.messages[0].strPrompt;
    m_server.InjectFault("clearlog");
    const UpdateResult second =
        BoxFileStore(m_inbox).Update("other", changes::Status("two.txt", false, true));
    EXPECT_TRUE(second) << second.strWhy;
    const std::string strLog = m_server.RequestLog();
    EXPECT_EQ(Count(strLog, "LOCK "), 0) << strLog;
    EXPECT_EQ(Count(strLog, "OPTIONS "), 0) << strLog;
    EXPECT_EQ(m_desk.prompts.messages.size(), 1u);
}

class BoxFileWithoutLocks : public BoxFileLocking {
protected:
    BoxFileWithoutLocks() : BoxFileLocking(false) {}
};

// A server that offers no locks is asked once, and then written to as
// before: no LOCK, the conditional write and its read-back.
TEST_F(BoxFileWithoutLocks, TakesTheConditionalWriteAlone) {
    for (const char* szDoc : {"one.doc", "two.doc"}) {
        const UpdateResult result = Update(changes::Status(szDoc, false, true));
        EXPECT_TRUE(result) << result.strWhy;
        EXPECT_NE(OnDisk().find(szDoc), std::string::npos);
    }
    const std::string strLog = m_server.RequestLog();
    EXPECT_EQ(Count(strLog, "OPTIONS "), 1) << strLog;
    EXPECT_EQ(Count(strLog, "LOCK "), 0) << strLog;
    EXPECT_EQ(Count(strLog, "PUT /boxes/shared.box 204"), 2) << strLog;
}

// An object store that answers a read during a write with 500: the read
// is made again, and the change goes through.
TEST_F(BoxFileWithoutLocks, A500ToAReadDuringAWriteIsNotNow) {
    m_server.InjectFault("busyget count=all hold=1500 prefix=/boxes/shared.box");
    std::thread other([&] {
        HttpRequest put;
        put.strMethod = "PUT";
        put.strURL = m_server.URL("boxes/shared.box");
        put.strBody = kBox;
        m_otherInet.Execute(put);
    });
    // The other write is under way (held for 1.5 s) when the change reads:
    // a read answered 500 says so.
    test::FakeEventPump probePump;
    Inet probe{probePump};
    HttpRequest read;
    read.strURL = m_server.URL("boxes/shared.box");
    for (int i = 0; i < 1000 && probe.Execute(read).iStatus != 500; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const UpdateResult result = Update(changes::Status("new.doc", false, true));
    other.join();
    EXPECT_TRUE(result) << result.strWhy;
    EXPECT_NE(OnDisk().find("new.doc"), std::string::npos);
    const std::string strLog = m_server.RequestLog();
    EXPECT_GE(Count(strLog, "GET /boxes/shared.box fault-busy-500"), 1) << strLog;
}

// A store that takes a write with a stale If-Match (it ignores conditions):
// another client's write over ours is found at the read-back, the change
// is written again, and the client says once for the root that the store
// cannot guarantee concurrent sends.
TEST_F(BoxFileWithoutLocks, AStoreIgnoringConditionsIsToldOnce) {
    // Reads are slow, so the other client's stale write lands between our
    // write and its read-back.
    m_server.InjectFault("noconditional count=all\ndelay 1000 method=GET prefix=/boxes/shared.box");
    for (const char* szDoc : {"one.doc", "two.doc"}) {
        SCOPED_TRACE(szDoc);
        m_server.InjectFault("clearlog");
        const std::string strStale = OnDisk();
        std::thread other([&] {
            for (int i = 0; i < 10000; ++i) {
                if (m_server.RequestLog().find("PUT /boxes/shared.box 204") != std::string::npos)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            HttpRequest put;
            put.strMethod = "PUT";
            put.strURL = m_server.URL("boxes/shared.box");
            put.strBody = strStale;
            put.strIfMatch = "\"stale\"";
            m_otherInet.Execute(put);
        });
        const UpdateResult result = Update(changes::Status(szDoc, false, true));
        other.join();
        EXPECT_TRUE(result) << result.strWhy;
        EXPECT_NE(OnDisk().find(szDoc), std::string::npos);
        EXPECT_EQ(Count(m_server.RequestLog(), "PUT /boxes/shared.box 204"), 3)
            << m_server.RequestLog();
    }
    ASSERT_EQ(m_desk.prompts.messages.size(), 1u);
    EXPECT_NE(m_desk.prompts.messages[0].strPrompt.find("cannot guarantee concurrent sends"),
              std::string::npos)
        << m_desk.prompts.messages[0].strPrompt;
}

TEST(BoxFileLockHeaders, TokenAndClassAsServersSendThem) {
    struct Case {
        const char* szHeader;
        const char* szToken;
        bool fOffers;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nLock-Token: <opaquelocktoken:37b9-2872>\r\nDAV: 1,2\r\n",
         "opaquelocktoken:37b9-2872", true},
        {"HTTP/1.1 200 OK\r\nlock-token:<urn:uuid:4821024f>\r\nDAV: 1,2,3\r\n", "urn:uuid:4821024f",
         true},
        {"HTTP/1.1 200 OK\r\nLock-Token: <urn:704ff5f2>\r\nDAV: 2\r\n", "urn:704ff5f2", true},
        {"HTTP/1.1 200 OK\r\nDAV: 1,3\r\nDAV: <http://apache.org/dav/propset/fs/1>\r\n", "", false},
        {"HTTP/1.1 200 OK\r\nDAV: 1, 2\r\nDAV: <http://apache.org/dav/propset/fs/1>\r\n", "", true},
        {"HTTP/1.1 200 OK\r\nDAV: 12\r\n", "", false},
        // A token that would break out of the If header is not sent back.
        {"HTTP/1.1 200 OK\r\nLock-Token: <urn:a>)(<b>\r\n", "", false},
        {"HTTP/1.1 200 OK\r\nLock-Token: <urn:a b>\r\n", "", false},
        // Without the Coded-URL's brackets, as some servers send it.
        {"HTTP/1.1 200 OK\r\nLock-Token: urn:uuid:a1b2\r\n", "urn:uuid:a1b2", false},
        {"HTTP/1.1 200 OK\r\nLock-Token: <>\r\n", "", false},
        // Only the last answer counts (a login asked for first).
        {"HTTP/1.1 401 Unauthorized\r\nDAV: 1,2\r\nLock-Token: <urn:x>\r\n\r\nHTTP/1.1 200 "
         "OK\r\nDAV: 1\r\n",
         "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoxFileLock::TokenOf(c.szHeader), c.szToken) << c.szHeader;
        EXPECT_EQ(BoxFileLock::OffersLocks(c.szHeader), c.fOffers) << c.szHeader;
    }
    // The token in a LOCK answer's body, whatever the prefix.
    const std::pair<const char*, const char*> bodies[] = {
        {"<?xml version=\"1.0\"?><D:prop xmlns:D=\"DAV:\"><D:lockdiscovery><D:activelock>"
         "<D:locktoken><D:href>urn:uuid:77</D:href></D:locktoken></D:activelock>"
         "</D:lockdiscovery></D:prop>",
         "urn:uuid:77"},
        {"<prop xmlns=\"DAV:\"><lockdiscovery><activelock><locktoken>\n  <href> "
         "opaquelocktoken:x-1 </href>\n</locktoken></activelock></lockdiscovery></prop>",
         "opaquelocktoken:x-1"},
        {"<a:prop xmlns:a=\"DAV:\"><a:lockdiscovery><a:activelock><a:timeout>Second-3600"
         "</a:timeout><a:locktoken><a:href>urn:b</a:href></a:locktoken></a:activelock>"
         "</a:lockdiscovery></a:prop>",
         "urn:b"},
        {"<D:prop xmlns:D=\"DAV:\"><D:lockdiscovery/></D:prop>", ""},
        {"<D:prop xmlns:D=\"DAV:\"><D:locktoken><D:href>urn:a)(b</D:href></D:locktoken></D:prop>",
         ""},
        {"not xml", ""},
        {"", ""},
    };
    for (const auto& [szBody, szToken] : bodies)
        EXPECT_EQ(BoxFileLock::TokenInBody(szBody), szToken) << szBody;
}

}  // namespace
}  // namespace parvane
