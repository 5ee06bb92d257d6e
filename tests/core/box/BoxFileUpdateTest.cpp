// SPDX-License-Identifier: GPL-3.0-or-later
// The requests one box-file update makes, counted from the server's own
// log: under the lock the file is read in full once, the read under the
// lock and the read-back ask with the tag (or for the tag alone), and a
// move reads the own box in full as often as a send reads its target.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "BoxServer.h"
#include "FakeDesktop.h"
#include "Inbox.h"
#include "TempDir.h"
#include "box/BoxFileStore.h"

namespace parvane {
namespace {

namespace fs = std::filesystem;

// "METHOD STATUS" of every request for that path, counted.
std::map<std::string, int> RequestsFor(const std::string& strLog, const std::string& strPath) {
    std::map<std::string, int> counts;
    std::istringstream lines(strLog);
    for (std::string strLine; std::getline(lines, strLine);) {
        std::istringstream fields(strLine);
        std::string strMethod, strTarget, strStatus;
        fields >> strMethod >> strTarget >> strStatus;
        if (strTarget.size() >= strPath.size() &&
            strTarget.compare(strTarget.size() - strPath.size(), strPath.size(), strPath) == 0)
            ++counts[strMethod + " " + strStatus];
    }
    return counts;
}

int Total(const std::map<std::string, int>& counts) {
    int n = 0;
    for (const auto& [strKey, i] : counts) n += i;
    return n;
}

std::string Describe(const std::map<std::string, int>& counts) {
    std::string str;
    for (const auto& [strKey, i] : counts) str += strKey + " x" + std::to_string(i) + "; ";
    return str;
}

struct Expected {
    const char* szServer;
    bool fLocks;     // the server offers WebDAV locks
    bool fTagOnPut;  // the server answers a PUT with the new tag
};

class BoxFileUpdateRequests : public ::testing::TestWithParam<Expected> {};

TEST_P(BoxFileUpdateRequests, ReadInFullOnlyWhereTheTagCannotTell) {
    const Expected& expected = GetParam();
    const std::unique_ptr<test::BoxServer> server = test::MakeBoxServer(expected.szServer);
    ASSERT_TRUE(server->IsRunning()) << server->Why();
    // Files written an hour ago, as most box files are when they change:
    // their tags name their content for sure.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* szBox : {"alice", "bob", "carol"}) {
        const std::string strRel = std::string("boxes/") + szBox + ".box";
        server->Write(strRel, std::string("<box><box_list><boxname>alice</boxname></box_list>"
                                          "<documents><document new=\"no\">a.doc</document>"
                                          "</documents></box>"));
        fs::last_write_time(server->DocRoot() / strRel, old);
    }
    test::TempDir app;
    test::FakeDesktop desk;
    Inbox inbox(desk.Services(false), app.Str());
    inbox.UseSettings({.strServerRoot = server->Root()});

    // A send's listing into bob's box.
    ASSERT_TRUE(BoxFileStore(inbox).Update("bob", changes::Status("sent.doc", false, true)));
    // A move from alice's box into carol's, as MoveDocument makes it with
    // one store: the own box checked, the target listed, the own box's
    // entry taken out.
    BoxFileStore store(inbox);
    ASSERT_TRUE(store.Update("alice", changes::RequireListed("a.doc", "gone")));
    ASSERT_TRUE(store.Update("carol", changes::Status("a.doc", false, true)));
    ASSERT_TRUE(store.Update("alice", changes::Remove("a.doc")));
    for (const char* szBox : {"alice", "bob", "carol"}) {
        const std::string strFile =
            test::ReadFile(server->DocRoot() / "boxes" / (std::string(szBox) + ".box"));
        EXPECT_EQ(strFile.find("a.doc") != std::string::npos,
                  std::string(szBox) == "bob" || std::string(szBox) == "carol")
            << szBox << ": " << strFile;
    }

    const std::string strLog = server->FinalRequestLog();
    const auto send = RequestsFor(strLog, "/boxes/bob.box");
    const auto target = RequestsFor(strLog, "/boxes/carol.box");
    const auto own = RequestsFor(strLog, "/boxes/alice.box");
    // Under the lock: the read that found the write due, LOCK, the read
    // under it asking with the first read's tag (304), PUT, the read-back
    // asking with the PUT's tag (304) or, without one, a HEAD that sees the
    // tag moved on, UNLOCK. Without locks: the read, the PUT on its tag and
    // the read-back in full. OPTIONS once, the first time. The move's
    // removal starts from the file its check read, without asking again.
    const int iLocked = expected.fLocks ? 1 : 0;
    const int iTagged = expected.fLocks && expected.fTagOnPut ? 1 : 0;
    const int iHeaded = expected.fLocks && !expected.fTagOnPut ? 1 : 0;
    const struct {
        const char* szWhat;
        std::map<std::string, int> counts;
        int iFull;
        int i304;
        int iOptions;
    } rows[] = {{"a send", send, 2 - iLocked, iLocked + iTagged, 1},
                {"a move's target", target, 2 - iLocked, iLocked + iTagged, 0},
                {"a move's own box (its check first)", own, 2 - iLocked, iLocked + iTagged, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.szWhat);
        auto count = [&](const std::string& strKey) {
            return row.counts.count(strKey) ? row.counts.at(strKey) : 0;
        };
        EXPECT_EQ(count("GET 200"), row.iFull) << Describe(row.counts);
        EXPECT_EQ(count("GET 304"), row.i304) << Describe(row.counts);
        EXPECT_EQ(count("HEAD 200"), iHeaded) << Describe(row.counts);
        EXPECT_EQ(count("PUT 204") + count("PUT 201") + count("PUT 200"), 1)
            << Describe(row.counts);
        EXPECT_EQ(count("LOCK 200"), iLocked) << Describe(row.counts);
        EXPECT_EQ(count("UNLOCK 204"), iLocked) << Describe(row.counts);
        EXPECT_EQ(count("OPTIONS 200"), row.iOptions) << Describe(row.counts);
        EXPECT_EQ(Total(row.counts),
                  row.iFull + row.i304 + iHeaded + 1 + 2 * iLocked + row.iOptions)
            << Describe(row.counts);
    }
}

// A file looked at, changed by another client, then updated from what was
// looked at: the other's change stays, on every server kind, with or
// without locks (the write goes on the look's tag, and under the lock the
// file is asked for again).
class BoxFileUpdateFromALook : public ::testing::TestWithParam<std::string> {};

TEST_P(BoxFileUpdateFromALook, AChangeMadeMeanwhileIsNotWrittenOver) {
    const std::unique_ptr<test::BoxServer> server = test::MakeBoxServer(GetParam());
    ASSERT_TRUE(server->IsRunning()) << server->Why();
    const std::string strRel = "boxes/bob.box";
    server->Write(strRel,
                  "<box><documents><document new=\"no\">a.doc</document></documents></box>");
    fs::last_write_time(server->DocRoot() / strRel,
                        fs::file_time_type::clock::now() - std::chrono::hours(1));
    test::TempDir app;
    test::FakeDesktop desk;
    Inbox inbox(desk.Services(false), app.Str());
    inbox.UseSettings({.strServerRoot = server->Root()});
    BoxFileStore store(inbox);
    ASSERT_TRUE(store.Look("bob").IsOK());
    server->Write(strRel,
                  "<box><documents><document new=\"no\">a.doc</document>"
                  "<document new=\"yes\">other.doc</document></documents></box>");
    const UpdateResult result = store.Update("bob", changes::Status("mine.doc", false, true));
    ASSERT_TRUE(result) << result.strWhy;
    const std::string strFile = test::ReadFile(server->DocRoot() / strRel);
    for (const char* szDoc : {"a.doc", "other.doc", "mine.doc"})
        EXPECT_NE(strFile.find(szDoc), std::string::npos) << szDoc << ": " << strFile;
    // The same from a look whose parse was let go in between (as during a
    // large upload): the text kept is parsed again, the write still goes
    // on the look's tag.
    ASSERT_TRUE(store.Look("bob").IsOK());
    store.LetGoOfParse();
    // Without a tag nothing is kept: the update reads again.
    EXPECT_EQ(store.Knows("bob"), GetParam() != "LighttpdUntagged");
    server->Write(strRel, strFile.substr(0, strFile.rfind("</documents>")) +
                              "<document new=\"yes\">third.doc</document></documents></box>");
    const UpdateResult again = store.Update("bob", changes::Status("fourth.doc", false, true));
    ASSERT_TRUE(again) << again.strWhy;
    const std::string strAgain = test::ReadFile(server->DocRoot() / strRel);
    for (const char* szDoc : {"a.doc", "other.doc", "mine.doc", "third.doc", "fourth.doc"})
        EXPECT_NE(strAgain.find(szDoc), std::string::npos) << szDoc << ": " << strAgain;
    // A check on the file looked at is made on a fresh read: the look is
    // not a verdict.
    ASSERT_TRUE(store.Look("bob").IsOK());
    server->Write(strRel, "<box><documents></documents></box>");
    EXPECT_EQ(store.ConfirmNotListed("bob", "mine.doc").outcome, UpdateOutcome::Done);
    // On a file looked at and unchanged since (its tag naming it), the
    // check's answer stands on a 304 to the look's tag: no second body.
    server->Write(strRel, "<box><documents><document>mine.doc</document></documents></box>");
    fs::last_write_time(server->DocRoot() / strRel,
                        fs::file_time_type::clock::now() - std::chrono::hours(1));
    ASSERT_TRUE(store.Look("bob").IsOK());
    EXPECT_EQ(store.ConfirmNotListed("bob", "mine.doc").outcome, UpdateOutcome::Refused);
    const std::string strLog = server->FinalRequestLog();
    const std::size_t iLast = strLog.rfind("GET /boxes/bob.box");
    ASSERT_NE(iLast, std::string::npos) << strLog;
    // Without a tag nothing was kept: read in full.
    EXPECT_EQ(strLog.substr(iLast, 22), GetParam() == "LighttpdUntagged" ? "GET /boxes/bob.box 200"
                                                                         : "GET /boxes/bob.box 304")
        << strLog;
}

INSTANTIATE_TEST_SUITE_P(Servers, BoxFileUpdateFromALook,
                         ::testing::Values("DevServer", "DevServerNoLocks", "Apache", "Lighttpd",
                                           "LighttpdUntagged", "Nginx"),
                         [](const auto& info) { return info.param; });

// A file changed in the second it was read in may keep its tag on a
// server that makes tags of the modification time and the size: the read
// under the lock is then made in full. (A time stamp ahead of the server's
// clock stands for it here; Apache gives it as the time of the answer.)
TEST(BoxFileUpdateRacyTag, AFileChangedJustNowIsReadInFullUnderTheLock) {
    const std::unique_ptr<test::BoxServer> server = test::MakeBoxServer("Apache");
    ASSERT_TRUE(server->IsRunning()) << server->Why();
    server->Write("boxes/bob.box", "<box><documents></documents></box>");
    fs::last_write_time(server->DocRoot() / "boxes" / "bob.box",
                        fs::file_time_type::clock::now() + std::chrono::hours(1));
    test::TempDir app;
    test::FakeDesktop desk;
    Inbox inbox(desk.Services(false), app.Str());
    inbox.UseSettings({.strServerRoot = server->Root()});
    const UpdateResult result =
        BoxFileStore(inbox).Update("bob", changes::Status("sent.doc", false, true));
    ASSERT_TRUE(result) << result.strWhy;
    const auto counts = RequestsFor(server->FinalRequestLog(), "/boxes/bob.box");
    // The first read and the one under the lock in full; the read-back a
    // HEAD (Apache gives no tag with its answer to the PUT).
    EXPECT_EQ(counts.count("GET 200") ? counts.at("GET 200") : 0, 2) << Describe(counts);
    EXPECT_EQ(counts.count("GET 304"), 0U) << Describe(counts);
    EXPECT_EQ(counts.count("HEAD 200") ? counts.at("HEAD 200") : 0, 1) << Describe(counts);
    EXPECT_NE(test::ReadFile(server->DocRoot() / "boxes" / "bob.box").find("sent.doc"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Servers, BoxFileUpdateRequests,
                         ::testing::Values(Expected{"DevServer", true, true},
                                           Expected{"DevServerNoLocks", false, true},
                                           Expected{"Apache", true, false},
                                           Expected{"Lighttpd", true, true},
                                           Expected{"Nginx", true, false}),
                         [](const auto& info) { return std::string(info.param.szServer); });

}  // namespace
}  // namespace parvane
