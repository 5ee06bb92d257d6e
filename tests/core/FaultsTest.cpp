// SPDX-License-Identifier: GPL-3.0-or-later
// Server faults against every operation: each must end in a reported
// failure (a refresh stays quiet), leave no half-done state on the server
// and no half-written copy in the cache, and work again once the fault is
// gone.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "ApacheServer.h"
#include "ServerInboxFixture.h"
#include "ops/CacheCopy.h"

namespace parvane::test {
namespace {

namespace fs = std::filesystem;
enum class Op { Refresh, Send, Open, Move };

const char* OpName(Op op) {
    switch (op) {
        case Op::Refresh:
            return "Refresh";
        case Op::Send:
            return "Send";
        case Op::Open:
            return "Open";
        case Op::Move:
            return "Move";
    }
    return "?";
}

// What the operation is to make of the fault.
enum class Expect {
    Fails,        // a reported failure, nothing half done
    WaitedOut,    // a "not now" from the server: done all the same, nothing said
    Unconfirmed,  // written, but not confirmed: said so, and nothing taken back
};

struct FaultCase {
    const char* pszName;
    Op op;
    // Fault rules for the dev server; "down" stops it (connection refused).
    const char* pszFault;
    Expect expect = Expect::Fails;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << OpName(c.op) << " " << c.pszFault; }

// Every request of the operation, or only the step named by the prefix.
const FaultCase kCases[] = {
    {"Refused", Op::Refresh, "down"},
    {"Reset", Op::Refresh, "reset count=all"},
    {"Truncated", Op::Refresh, "truncate count=all"},
    {"Stalled", Op::Refresh, "stall count=all"},
    {"Error500", Op::Refresh, "status 500 count=all"},
    {"Burst503", Op::Refresh, "status 503 count=3"},
    {"Login401", Op::Refresh, "status 401 count=all"},

    {"Refused", Op::Send, "down"},
    {"Reset", Op::Send, "reset count=all"},
    {"Truncated", Op::Send, "truncate count=all"},
    {"Stalled", Op::Send, "stall count=all"},
    {"Error500", Op::Send, "status 500 count=all"},
    {"Burst503", Op::Send, "status 503 count=3"},
    {"PutLogin401", Op::Send, "status 401 method=PUT count=all"},
    {"BodyReset", Op::Send, "reset method=PUT prefix=/documents/report.txt count=all"},
    {"BodyResetOnce", Op::Send, "reset method=PUT prefix=/documents/report.txt"},
    {"BodyTruncated", Op::Send, "truncate method=PUT prefix=/documents/report.txt count=all"},
    {"BodyStalled", Op::Send, "stall method=PUT prefix=/documents/report.txt count=all"},
    {"ListingReset", Op::Send, "reset method=PUT prefix=/boxes/ count=all"},
    {"ListingStalled", Op::Send, "stall method=PUT prefix=/boxes/ count=all"},
    {"Listing503", Op::Send, "status 503 prefix=/boxes/ count=all"},
    {"ListingPutLogin401", Op::Send, "status 401 method=PUT prefix=/boxes/ count=all"},
    {"Listing423Burst", Op::Send, "status 423 prefix=/boxes/ count=4", Expect::WaitedOut},
    {"Listing423Forever", Op::Send, "status 423 method=PUT prefix=/boxes/ count=all"},
    {"ListingReadTruncatedOnce", Op::Send, "truncate method=GET prefix=/boxes/ count=2",
     Expect::WaitedOut},
    {"ListingReadBackFails", Op::Send, "readback prefix=/boxes/bob.box fails=50",
     Expect::Unconfirmed},
    {"ListingResetAfterStoring", Op::Send, "reset method=PUT prefix=/boxes/ apply=1",
     Expect::WaitedOut},
    {"Body423Burst", Op::Send, "status 423 method=PUT prefix=/documents/report.txt count=2",
     Expect::WaitedOut},
    {"Body503Forever", Op::Send, "status 503 method=PUT prefix=/documents/report.txt count=all"},

    {"Refused", Op::Open, "down"},
    {"Reset", Op::Open, "reset count=all"},
    {"Truncated", Op::Open, "truncate count=all"},
    {"Stalled", Op::Open, "stall count=all"},
    {"Error500", Op::Open, "status 500 count=all"},
    {"Burst503", Op::Open, "status 503 count=3"},
    {"Login401", Op::Open, "status 401 count=all"},
    {"MarkPutLogin401", Op::Open, "status 401 method=PUT count=all"},
    {"MarkReset", Op::Open, "reset method=PUT prefix=/boxes/ count=all"},
    {"Mark423Burst", Op::Open, "status 423 prefix=/boxes/ count=3", Expect::WaitedOut},
    {"MarkReadBackFails", Op::Open, "readback prefix=/boxes/alice.box fails=50",
     Expect::Unconfirmed},

    {"Refused", Op::Move, "down"},
    {"Reset", Op::Move, "reset count=all"},
    {"Truncated", Op::Move, "truncate count=all"},
    {"Stalled", Op::Move, "stall count=all"},
    {"Error500", Op::Move, "status 500 count=all"},
    {"Burst503", Op::Move, "status 503 count=3", Expect::WaitedOut},
    {"Locked423Burst", Op::Move, "status 423 count=3", Expect::WaitedOut},
    {"Busy429", Op::Move, "status 429 prefix=/boxes/ count=2", Expect::WaitedOut},
    {"Locked423Forever", Op::Move, "status 423 prefix=/boxes/ count=all"},
    {"TargetReadBackFails", Op::Move, "readback prefix=/boxes/carol.box fails=50",
     Expect::Unconfirmed},
    {"RemovalReadBackFails", Op::Move, "readback prefix=/boxes/alice.box fails=50",
     Expect::Unconfirmed},
    {"TargetConflict409", Op::Move, "status 409 method=PUT prefix=/boxes/carol.box count=2",
     Expect::WaitedOut},
    {"PutLogin401", Op::Move, "status 401 method=PUT count=all"},
    {"TargetReset", Op::Move, "reset method=PUT prefix=/boxes/carol.box count=all"},
    {"RemovalStalled", Op::Move, "stall method=PUT prefix=/boxes/alice.box count=all"},
};

class Faults : public ServerInboxFixture, public ::testing::WithParamInterface<FaultCase> {
protected:
    void SetUp() override {
        ServerInboxFixture::SetUp();
        m_inbox->SetTimeouts(1000, 1);
    }

    // The state the server must always be in: every entry names a stored
    // document and every stored document is listed somewhere. An empty
    // document counts as no document (the name is free again).
    void ExpectWholeServer() {
        std::set<std::string> listed;
        for (const char* pszBox : {"alice", "bob", "carol"}) {
            for (const auto& [strName, strNew] : Entries(pszBox)) {
                listed.insert(strName);
                EXPECT_TRUE(fs::exists(ServerPath("documents/" + strName)) &&
                            fs::file_size(ServerPath("documents/" + strName)) > 0)
                    << pszBox << " lists " << strName << " without its document";
                EXPECT_TRUE(strNew == "yes" || strNew == "no") << strName << " new=" << strNew;
            }
        }
        for (const auto& entry : fs::directory_iterator(ServerPath("documents"))) {
            const std::string strFile = entry.path().filename().string();
            EXPECT_NE(strFile[0], '.') << "left on the server: " << strFile;
            const std::string strBody = ReadFile(entry.path());
            if (strBody.empty() || strBody.rfind("<document_info>", 0) == 0) continue;
            EXPECT_TRUE(listed.count(strFile)) << strFile << " is stored but in no box";
        }
        for (const auto& entry : fs::directory_iterator(ServerPath("boxes"))) {
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
        }
    }

    // The cache holds the older copy or a whole new one, nothing else.
    void ExpectWholeCache() {
        for (const auto& entry : fs::directory_iterator(m_inbox->strCachePath())) {
            const std::string strFile = entry.path().filename().string();
            ASSERT_TRUE(ServerHas("documents/" + strFile))
                << "stray file in the cache: " << strFile;
            const std::string strCopy = ReadFile(entry.path());
            EXPECT_TRUE(strCopy == m_strOlderCopy || strCopy == ServerFile("documents/" + strFile))
                << "half-written copy " << strFile << ": " << strCopy;
        }
    }

    // Runs the operation; true when it reported success.
    bool Run(Op op) {
        switch (op) {
            case Op::Refresh:
                m_inbox->RefreshBox(m_inbox->strMyBoxPath());
                return m_inbox->lvDocs().Count() == m_iDocsExpected;
            case Op::Send:
                m_desk.prompts.inputAnswers = {"the report"};
                return m_inbox->CreateDocument("bob", m_strLocal).status == SendStatus::Sent;
            case Op::Open: {
                const OpenResult result = m_inbox->OpenDocument("welcome.txt");
                return result.status == OpenStatus::Opened && result.fMarkedRead;
            }
            case Op::Move:
                return static_cast<bool>(m_inbox->MoveDocument("welcome.txt", "carol"));
        }
        return false;
    }

    std::string m_strLocal;
    std::string m_strOlderCopy = "an older copy";
    int m_iDocsExpected = 0;
};

TEST_P(Faults, FailCleanlyAndRecover) {
    const FaultCase& c = GetParam();
    m_strLocal = LocalFile("report.txt", std::string(3000, 'r'));
    // The lists as a first good refresh left them.
    m_inbox->RefreshBox(m_inbox->strMyBoxPath());
    ASSERT_EQ(m_inbox->lvDocs().Count(), 2);
    // A change the refresh can only see once the server answers again.
    WriteFile(ServerPath("documents/later.txt"), "later");
    WriteFile(ServerPath("boxes/alice.box"),
              ServerFile("boxes/alice.box")
                  .insert(ServerFile("boxes/alice.box").find("</documents>"),
                          "<document new=\"yes\">later.txt</document>"));
    m_iDocsExpected = 3;
    // An older download under the same name (a name freed and used again).
    WriteFile(fs::path(m_inbox->strCachePath()) / "welcome.txt", m_strOlderCopy);
    ASSERT_TRUE(StampAsDownloaded(fs::path(m_inbox->strCachePath()) / "welcome.txt"));

    const bool fDown = std::string(c.pszFault) == "down";
    if (fDown) {
        m_server.Stop();
    } else {
        m_server.InjectFault(c.pszFault);
    }
    const bool fDone = Run(c.op);
    if (fDown) m_server.Start();
    m_server.ClearFaults();
    const std::string strLog = m_server.RequestLog();

    // Bounded by counts, not by time: the one box-file update that meets the
    // fault makes each of its tries with LOCK, GET, PUT and UNLOCK at most,
    // and its tries are bounded per kind (16 "not now", 20 weak tags, 8
    // conflicts, 3 bad reads); the rest of an operation is some twenty
    // requests.
    EXPECT_LE(std::count(strLog.begin(), strLog.end(), '\n'), 4 * (16 + 20 + 8 + 3 + 1) + 30)
        << strLog;
    EXPECT_EQ(fDone, c.expect == Expect::WaitedOut) << strLog;
    // Every message one sentence or a few, ending in one period.
    for (const auto& message : m_desk.prompts.messages) {
        EXPECT_EQ(message.strPrompt.find(".."), std::string::npos) << message.strPrompt;
        ASSERT_FALSE(message.strPrompt.empty());
        EXPECT_EQ(message.strPrompt.back(), '.') << message.strPrompt;
    }
    if (c.op == Op::Refresh) {
        // A poll never talks; the lists keep their last state.
        EXPECT_TRUE(m_desk.prompts.messages.empty());
        EXPECT_EQ(m_inbox->lvDocs().Count(), 2);
        EXPECT_EQ(m_inbox->lvBoxes().Count(), 2);
    } else if (c.expect == Expect::WaitedOut) {
        EXPECT_TRUE(m_desk.prompts.messages.empty()) << m_desk.prompts.MessageTexts()[0];
    } else {
        ASSERT_GE(m_desk.prompts.messages.size(), 1u) << strLog;
        EXPECT_LE(m_desk.prompts.messages.size(), 2u);
        for (const auto& message : m_desk.prompts.messages) EXPECT_EQ(message.strTitle, "Parvane");
    }
    if (c.expect == Expect::Unconfirmed) {
        EXPECT_NE(m_desk.prompts.messages.back().strPrompt.find("could not be confirmed"),
                  std::string::npos)
            << m_desk.prompts.messages.back().strPrompt;
    }
    // A 401 asks for a login once per request at most; a refused prompt ends it.
    EXPECT_LE(m_desk.prompts.iLoginCalls, 2);
    ExpectWholeServer();
    ExpectWholeCache();
    if (c.op == Op::Open && c.expect != Expect::WaitedOut) {
        // Not shown as read unless the mark was confirmed; not read on the
        // server unless it may have been stored.
        if (c.expect == Expect::Fails) {
            EXPECT_EQ(EntryState("alice", "welcome.txt"), "yes");
        }
        EXPECT_EQ(m_inbox->lvDocs().Item(std::string("welcome.txt"))->Icon, 2);
    }
    if (c.op == Op::Move) {
        // Never in no box: still in alice's, or in carol's.
        EXPECT_TRUE(EntryState("alice", "welcome.txt") == "yes" ||
                    EntryState("carol", "welcome.txt") == "yes");
    }
    if (c.op == Op::Send) {
        if (!ServerHas("documents/report.txt")) {
            EXPECT_EQ(EntryState("bob", "report.txt"), "");
        }
        // Written but not confirmed: nothing was taken back.
        if (c.expect == Expect::Unconfirmed) {
            EXPECT_EQ(ServerFile("documents/report.txt"), std::string(3000, 'r'));
        }
        // The body goes up once: never a second upload behind the user's
        // back (a 204 empties it again when it could not be listed), unless
        // the server said plainly that it did not store it.
        std::size_t nBodies = 0;
        for (std::size_t i = strLog.find("PUT /documents/report.txt "); i != std::string::npos;
             i = strLog.find("PUT /documents/report.txt ", i + 1))
            nBodies += strLog.compare(i + 26, 3, "204") != 0 &&
                       strLog.compare(i + 26, 7, "fault-4") != 0 &&
                       strLog.compare(i + 26, 7, "fault-5") != 0;
        EXPECT_LE(nBodies, 1u) << strLog;
    }
    if (c.expect == Expect::WaitedOut) return;  // done: nothing to recover from
    if (c.op == Op::Move && EntryState("alice", "welcome.txt").empty()) {
        // Moved after all, unconfirmed: a second move finds nothing to move.
        EXPECT_EQ(EntryState("carol", "welcome.txt"), "yes");
        return;
    }

    // Working again once the server is.
    m_desk.prompts.messages.clear();
    m_desk.prompts.inputAnswers.clear();
    m_desk.prompts.inputAnswers = {std::string("report2.txt")};
    if (c.op == Op::Send && ServerHas("documents/report.txt") &&
        fs::file_size(ServerPath("documents/report.txt")) > 0) {
        // The body went up before the failure: asked for another name.
        m_desk.prompts.inputAnswers = {std::string("report2.txt"), std::string("again")};
        EXPECT_EQ(m_inbox->CreateDocument("bob", m_strLocal).status, SendStatus::Sent);
    } else {
        EXPECT_TRUE(Run(c.op)) << m_server.RequestLog();
    }
    EXPECT_TRUE(m_desk.prompts.messages.empty()) << m_desk.prompts.MessageTexts()[0];
    ExpectWholeServer();
    ExpectWholeCache();
}

std::string CaseName(const ::testing::TestParamInfo<FaultCase>& info) {
    return std::string(OpName(info.param.op)) + info.param.pszName;
}

INSTANTIATE_TEST_SUITE_P(Table, Faults, ::testing::ValuesIn(kCases), CaseName);

// The two field behaviours of a server that locks a file while it is being
// written but offers no WebDAV locks to take (under a lock of its own, B would
// only wait for A's), met by two clients of the same box: while A's write of
// bob's box file is in progress, B sends to bob. B's read of the box file
// comes back cut short and its write meets 423 Locked; both are waited out,
// so both documents are listed, nothing is said and nothing is taken back.
class LockingServer : public ServerInboxFixture {
protected:
    LockingServer() : ServerInboxFixture(false) {}
};

TEST_F(LockingServer, TwoClientsMeetALockAndATornReadAndBothAreListed) {
    m_server.InjectFault(
        "locked count=all hold=300 prefix=/boxes/bob.box\ntorn count=1 prefix=/boxes/bob.box");
    auto uploadInProgress = [&] {
        for (const auto& entry : fs::directory_iterator(ServerPath("boxes")))
            if (entry.path().filename().string().rfind(".bob.box.upload-", 0) == 0) return true;
        return false;
    };
    FakeDesktop deskB;
    Inbox clientB(deskB.Services(false), m_app.Str());
    clientB.LoadConfig();
    deskB.prompts.inputAnswers = {"from B"};
    const std::string strFileB = LocalFile("b.txt", "B's");
    SendResult sentB;
    bool fSentB = false;
    m_desk.pump.onPump = [&] {
        // Once A's PUT of the box file is under way, B sends.
        const std::string& strURL = m_inbox->inet().URL;
        const bool fAWritesTheBox = strURL.size() > 13 &&
                                    strURL.compare(strURL.size() - 13, 13, "boxes/bob.box") == 0 &&
                                    uploadInProgress();
        if (fSentB || !fAWritesTheBox) return;
        fSentB = true;
        sentB = clientB.CreateDocument("bob", strFileB);
    };
    m_desk.prompts.inputAnswers = {"from A"};
    const SendResult sentA = m_inbox->CreateDocument("bob", LocalFile("a.txt", "A's"));
    m_server.ClearFaults();
    const std::string strLog = m_server.RequestLog();

    ASSERT_TRUE(fSentB) << strLog;
    EXPECT_EQ(sentA.status, SendStatus::Sent) << sentA.strWhy;
    EXPECT_EQ(sentB.status, SendStatus::Sent) << sentB.strWhy;
    EXPECT_TRUE(m_desk.prompts.messages.empty()) << m_desk.prompts.MessageTexts()[0];
    EXPECT_TRUE(deskB.prompts.messages.empty()) << deskB.prompts.MessageTexts()[0];
    EXPECT_EQ(EntryState("bob", "a.txt"), "yes");
    EXPECT_EQ(EntryState("bob", "b.txt"), "yes");
    EXPECT_EQ(ServerFile("documents/a.txt"), "A's");
    EXPECT_EQ(ServerFile("documents/b.txt"), "B's");
    EXPECT_NE(strLog.find("GET /boxes/bob.box fault-torn"), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("PUT /boxes/bob.box fault-423"), std::string::npos) << strLog;
}

// The server away at start and between refreshes, then back: the polls say
// nothing, the lists keep what they showed, and the first poll after the
// server is back brings them up to date.
class ServerAway : public ServerInboxFixture {};

TEST_F(ServerAway, AtStartAndBetweenRefreshes) {
    m_inbox->SetTimeouts(1000, 1);
    m_server.Stop();
    for (int i = 0; i < 5; ++i) m_inbox->RefreshBox(m_inbox->strMyBoxPath());
    EXPECT_EQ(m_inbox->lvDocs().Count(), 0);
    EXPECT_EQ(m_desk.face.icon, WindowIcon::Design);
    EXPECT_EQ(m_desk.face.strCaption, "");

    m_server.Start();
    m_inbox->RefreshBox(m_inbox->strMyBoxPath());
    EXPECT_EQ(m_inbox->lvDocs().Count(), 2);
    EXPECT_EQ(m_inbox->lvBoxes().Count(), 2);
    EXPECT_EQ(m_desk.face.strCaption, "Parvane - alice");

    m_server.Stop();
    // Meanwhile someone sends alice a document.
    WriteFile(ServerPath("documents/later.txt"), "later");
    std::string strBox = ServerFile("boxes/alice.box");
    strBox.insert(strBox.find("</documents>"), "<document new=\"yes\">later.txt</document>");
    WriteFile(ServerPath("boxes/alice.box"), strBox);
    for (int i = 0; i < 5; ++i) m_inbox->RefreshBox(m_inbox->strMyBoxPath());
    EXPECT_EQ(m_inbox->lvDocs().Count(), 2);
    EXPECT_EQ(m_inbox->lvBoxes().Count(), 2);

    m_server.Start();
    m_inbox->RefreshBox(m_inbox->strMyBoxPath());
    ASSERT_EQ(m_inbox->lvDocs().Count(), 3);
    EXPECT_EQ(m_inbox->lvDocs().Item(3)->Key, "later.txt");
    EXPECT_EQ(m_inbox->lvDocs().Item(3)->Icon, 2);
    // No message storm: not one message in all those polls.
    EXPECT_TRUE(m_desk.prompts.messages.empty());
    EXPECT_EQ(m_desk.prompts.iLoginCalls, 0);
}

// The cache on a file system of its own: read-only, or too small for the
// document. The user is told once, nothing is marked read and no piece of
// the document stays behind.
class CacheTrouble : public ServerInboxFixture {
protected:
    void TearDown() override {
        if (m_fMounted) ::umount2(m_inbox->strCachePath().c_str(), MNT_DETACH);
    }
    bool Mount(const std::string& strOptions) {
        m_fMounted =
            ::mount("tmpfs", m_inbox->strCachePath().c_str(), "tmpfs", 0, strOptions.c_str()) == 0;
        return m_fMounted;
    }
    void ExpectNotOpened(const OpenResult& result) {
        EXPECT_NE(result.status, OpenStatus::Opened);
        EXPECT_FALSE(result.fMarkedRead);
        ASSERT_EQ(m_desk.prompts.messages.size(), 1u);
        EXPECT_EQ(m_desk.prompts.messages[0].strTitle, "Parvane");
        EXPECT_TRUE(m_desk.launcher.files.empty());
        EXPECT_EQ(EntryState("alice", "big.bin"), "yes");
        EXPECT_EQ(m_inbox->lvDocs().Item(std::string("big.bin"))->Icon, 2);
        for (const auto& entry : fs::directory_iterator(m_inbox->strCachePath()))
            ADD_FAILURE() << "left in the cache: " << entry.path();
    }
    void AddBigDocument() {
        WriteFile(ServerPath("documents/big.bin"), std::string(256 * 1024, 'b'));
        std::string strBox = ServerFile("boxes/alice.box");
        strBox.insert(strBox.find("</documents>"), "<document new=\"yes\">big.bin</document>");
        WriteFile(ServerPath("boxes/alice.box"), strBox);
        m_inbox->RefreshBox(m_inbox->strMyBoxPath());
        ASSERT_NE(m_inbox->lvDocs().Item(std::string("big.bin")), nullptr);
    }
    bool m_fMounted = false;
};

TEST_F(CacheTrouble, ReadOnlyCacheSaysSoAndMarksNothing) {
    AddBigDocument();
    if (!Mount("ro,size=1m")) GTEST_SKIP() << "cannot mount a tmpfs here";
    ExpectNotOpened(m_inbox->OpenDocument("big.bin"));
    EXPECT_NE(m_desk.prompts.messages[0].strPrompt.find("Read-only file system"), std::string::npos)
        << m_desk.prompts.messages[0].strPrompt;
}

TEST_F(CacheTrouble, FullCacheSaysSoAndMarksNothing) {
    AddBigDocument();
    if (!Mount("size=64k")) GTEST_SKIP() << "cannot mount a tmpfs here";
    ExpectNotOpened(m_inbox->OpenDocument("big.bin"));
    EXPECT_NE(m_desk.prompts.messages[0].strPrompt.find("big.bin"), std::string::npos);
    // A document that fits still opens.
    m_desk.prompts.messages.clear();
    EXPECT_TRUE(m_inbox->OpenDocument("welcome.txt").fMarkedRead);
    EXPECT_EQ(ReadFile(fs::path(m_inbox->strCachePath()) / "welcome.txt"),
              ServerFile("documents/welcome.txt"));
}

// Apache refusing writes where its folders are not writable for it: the
// faults a real server gives. Each ends in a reported failure and leaves
// every document in some box.
class FaultsOnApache : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_apache.IsRunning()) GTEST_SKIP() << m_apache.Why();
        m_apache.WriteDoc("boxes/alice.box",
                          "<box><box_list><boxname>bob</boxname></box_list><documents>"
                          "<document new=\"yes\">welcome.txt</document></documents></box>");
        m_apache.WriteDoc("boxes/bob.box", "<box><box_list/><documents/></box>");
        m_apache.WriteDoc("documents/welcome.txt", "hello");
        WriteFile(m_app.Path() / "ParvaneConfig.xml",
                  "<config><server_root>" + m_apache.URL() +
                      "</server_root><boxname>alice</boxname></config>");
        m_inbox = std::make_unique<Inbox>(m_desk.Services(), m_app.Str());
        m_inbox->LoadConfig();
        m_inbox->SetTimeouts(1000, 1);
        m_inbox->RefreshBox(m_inbox->strMyBoxPath());
        ASSERT_EQ(m_inbox->lvDocs().Count(), 1);
        m_strLocal = (m_local.Path() / "report.txt").string();
        WriteFile(m_strLocal, "a report");
    }
    // Apache serves as another user: a folder without write rights for
    // everybody refuses its PUTs.
    void Lock(const char* pszFolder, bool fLocked) {
        ::chmod((m_apache.DocRoot() / pszFolder).c_str(), fLocked ? 0555 : 0755);
    }
    bool Lists(const std::string& strBox, const std::string& strDoc) {
        return m_apache.ReadDoc("boxes/" + strBox + ".box").find(">" + strDoc + "<") !=
               std::string::npos;
    }
    bool Stored(const std::string& strDoc) {
        std::error_code ec;
        return fs::file_size(m_apache.DocRoot() / "documents" / strDoc, ec) > 0 && !ec;
    }

    ApacheServer m_apache;
    TempDir m_app;
    TempDir m_local;
    FakeDesktop m_desk;
    std::unique_ptr<Inbox> m_inbox;
    std::string m_strLocal;
};

TEST_F(FaultsOnApache, DocumentsFolderRefusesTheBody) {
    Lock("documents", true);
    m_desk.prompts.inputAnswers = {"d"};
    EXPECT_EQ(m_inbox->CreateDocument("bob", m_strLocal).status, SendStatus::Failed);
    Lock("documents", false);
    EXPECT_EQ(m_desk.prompts.messages.size(), 1u);
    EXPECT_FALSE(Stored("report.txt"));
    EXPECT_FALSE(Lists("bob", "report.txt"));
}

TEST_F(FaultsOnApache, BoxesFolderRefusesTheListingAndTheDocumentIsTakenBack) {
    Lock("boxes", true);
    m_desk.prompts.inputAnswers = {"d"};
    EXPECT_EQ(m_inbox->CreateDocument("bob", m_strLocal).status, SendStatus::Failed);
    Lock("boxes", false);
    ASSERT_EQ(m_desk.prompts.messages.size(), 1u);
    EXPECT_NE(m_desk.prompts.messages[0].strPrompt.find("taken off the server again"),
              std::string::npos)
        << m_desk.prompts.messages[0].strPrompt;
    EXPECT_FALSE(Stored("report.txt"));
    EXPECT_FALSE(Lists("bob", "report.txt"));
    // The name is free again: the next send stores and lists it.
    m_desk.prompts.messages.clear();
    m_desk.prompts.inputAnswers = {"d"};
    EXPECT_EQ(m_inbox->CreateDocument("bob", m_strLocal).status, SendStatus::Sent);
    EXPECT_TRUE(m_desk.prompts.messages.empty());
    EXPECT_EQ(m_apache.ReadDoc("documents/report.txt"), "a report");
    EXPECT_TRUE(Lists("bob", "report.txt"));
}

TEST_F(FaultsOnApache, OpenAndMoveWhenTheBoxesCannotBeWritten) {
    Lock("boxes", true);
    const OpenResult opened = m_inbox->OpenDocument("welcome.txt");
    EXPECT_EQ(opened.status, OpenStatus::Opened);
    EXPECT_FALSE(opened.fMarkedRead);
    EXPECT_EQ(m_inbox->lvDocs().Item(std::string("welcome.txt"))->Icon, 2);
    EXPECT_FALSE(m_inbox->MoveDocument("welcome.txt", "bob"));
    Lock("boxes", false);
    EXPECT_EQ(m_desk.prompts.messages.size(), 2u);
    EXPECT_NE(m_apache.ReadDoc("boxes/alice.box").find("<document new=\"yes\">welcome.txt"),
              std::string::npos);
    EXPECT_FALSE(Lists("bob", "welcome.txt"));
}

}  // namespace
}  // namespace parvane::test
