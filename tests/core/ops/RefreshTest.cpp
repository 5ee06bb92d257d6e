// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "BoxServer.h"
#include "DevServer.h"
#include "FakeDesktop.h"
#include "Inbox.h"
#include "ScriptedServer.h"
#include "TempDir.h"
#include "net/inetUtils.h"

namespace parvane {
namespace {

namespace fs = std::filesystem;
using test::DevServer;
using test::FakeDesktop;
using test::ScriptedServer;
using test::TempDir;

std::string Describe(const ListItems& list) {
    std::string str;
    for (int iPos = 1; iPos <= list.Count(); ++iPos) {
        if (!str.empty()) str += ' ';
        str += list.Item(iPos)->Key + ":" + std::to_string(list.Item(iPos)->Icon);
    }
    return str;
}

std::string Box(const std::string& strBoxes, const std::string& strDocs) {
    return "<box><box_list>" + strBoxes + "</box_list><documents>" + strDocs + "</documents></box>";
}
std::string Name(const std::string& str) { return "<boxname>" + str + "</boxname>"; }
std::string Doc(const std::string& str, const char* szNew) {
    return "<document new=\"" + std::string(szNew) + "\">" + str + "</document>";
}

// Counts every notice a view would get.
struct CountingObserver : ListObserver {
    void ItemsAboutToBeInserted(int, int) override { ++iCalls; }
    void ItemsInserted() override { ++iCalls; }
    void ItemsAboutToBeRemoved(int, int) override { ++iCalls; }
    void ItemsRemoved() override { ++iCalls; }
    void ItemChanged(int) override { ++iCalls; }
    void ItemsAboutToBeRearranged() override { ++iCalls; }
    void ItemsRearranged(const std::vector<int>&) override { ++iCalls; }
    int iCalls = 0;
};

// alice's client against a dev server whose root the test writes directly.
struct AliceOnDevServer {
    DevServer server;
    TempDir app;
    FakeDesktop desk;
    Inbox inbox{desk.Services(false), app.Str()};

    AliceOnDevServer() {
        fs::create_directories(server.Root() / "boxes");
        inbox.UseSettings({.strServerRoot = server.URL(""), .strBoxName = "alice"});
        desk.face.strCaption = "Form1";
    }
    void WriteBox(const std::string& strText) {
        const fs::path file = server.Root() / "boxes" / "alice.box";
        test::WriteFile(file, strText);
        // A new time stamp, even within the file system's granularity.
        static int iTick = 0;
        fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::seconds(++iTick));
    }
    void Refresh() { inbox.RefreshBox(inbox.strMyBoxPath()); }
};

TEST(RefreshBox, FillsTheListsIconAndTitle) {
    AliceOnDevServer alice;
    alice.WriteBox(
        Box(Name("bob") + Name("carol"), Doc("minutes.txt", "no") + Doc("report.doc", "yes")));
    alice.Refresh();
    EXPECT_EQ(Describe(alice.inbox.lvBoxes()), "bob:1 carol:1");
    EXPECT_EQ(Describe(alice.inbox.lvDocs()), "minutes.txt:1 report.doc:2");
    EXPECT_TRUE(alice.inbox.UnreadDocs());
    EXPECT_EQ(alice.desk.face.icon, WindowIcon::FullFolder);
    EXPECT_EQ(alice.desk.face.iBeeps, 1);
    EXPECT_EQ(alice.inbox.strTitle(), "Parvane - alice");
    EXPECT_EQ(alice.desk.face.strCaption, "Parvane - alice");
    EXPECT_TRUE(alice.desk.prompts.messages.empty());
}

TEST(RefreshBox, BeepsOnlyOnTheSwitchToTheFullFolder) {
    AliceOnDevServer alice;
    struct Step {
        const char* name;
        std::string file;
        WindowIcon icon;
        int iBeeps;  // in all, so far
    };
    const Step steps[] = {
        {"UnreadAtTheFirstRefresh", Box("", Doc("a", "yes") + Doc("b", "no")),
         WindowIcon::FullFolder, 1},
        {"StillUnread", Box("", Doc("a", "yes") + Doc("b", "no") + Doc("c", "no")),
         WindowIcon::FullFolder, 1},
        {"AllRead", Box("", Doc("b", "no") + Doc("c", "no")), WindowIcon::EmptyFolder, 1},
        {"StillAllRead", Box("", Doc("c", "no")), WindowIcon::EmptyFolder, 1},
        {"NewUnread", Box("", Doc("c", "no") + Doc("d", "yes")), WindowIcon::FullFolder, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        alice.WriteBox(step.file);
        alice.Refresh();
        EXPECT_EQ(alice.desk.face.icon, step.icon);
        EXPECT_EQ(alice.desk.face.iBeeps, step.iBeeps);
    }
    EXPECT_EQ(alice.desk.face.iconHistory,
              (std::vector<WindowIcon>{WindowIcon::FullFolder, WindowIcon::EmptyFolder,
                                       WindowIcon::FullFolder}));
}

TEST(RefreshBox, IconsFollowTheFileOnAChangedRead) {
    // Two clients of one box: what the other one reads (or a drop marks new
    // again) shows here at the next changed read, and so does the folder.
    AliceOnDevServer alice;
    alice.WriteBox(Box("", Doc("a", "yes") + Doc("b", "no") + Doc("c", "no")));
    alice.Refresh();
    ASSERT_EQ(Describe(alice.inbox.lvDocs()), "a:2 b:1 c:1");
    ASSERT_EQ(alice.desk.face.icon, WindowIcon::FullFolder);
    CountingObserver docs;
    alice.inbox.lvDocs().SetObserver(&docs);

    alice.WriteBox(Box("", Doc("a", "no") + Doc("b", "no") + Doc("c", "no")));
    alice.Refresh();
    EXPECT_EQ(Describe(alice.inbox.lvDocs()), "a:1 b:1 c:1");
    EXPECT_EQ(alice.desk.face.icon, WindowIcon::EmptyFolder);
    EXPECT_EQ(docs.iCalls, 1) << "one notice, for the one item that changed";

    alice.WriteBox(Box("", Doc("a", "no") + Doc("b", "yes") + Doc("c", "YES")));
    alice.Refresh();
    EXPECT_EQ(Describe(alice.inbox.lvDocs()), "a:1 b:2 c:1");
    EXPECT_EQ(alice.desk.face.icon, WindowIcon::FullFolder);
    EXPECT_EQ(alice.desk.face.iBeeps, 2);
    EXPECT_EQ(docs.iCalls, 2);
    alice.inbox.lvDocs().SetObserver(nullptr);
}

TEST(NotifyUnread, SwitchesByThePictureShown) {
    struct Step {
        bool fAreUnread;
        WindowIcon before;
        WindowIcon after;
        int iBeeps;
        size_t iSets;
    };
    const Step steps[] = {
        {false, WindowIcon::Design, WindowIcon::EmptyFolder, 0, 1},
        {false, WindowIcon::EmptyFolder, WindowIcon::EmptyFolder, 0, 0},
        {true, WindowIcon::EmptyFolder, WindowIcon::FullFolder, 1, 1},
        {true, WindowIcon::FullFolder, WindowIcon::FullFolder, 0, 0},
        {true, WindowIcon::Design, WindowIcon::FullFolder, 1, 1},
        {false, WindowIcon::FullFolder, WindowIcon::EmptyFolder, 0, 1},
    };
    for (const Step& step : steps) {
        TempDir app;
        FakeDesktop desk;
        Inbox inbox(desk.Services(false), app.Str());
        desk.face.icon = step.before;
        inbox.NotifyUnread(step.fAreUnread);
        EXPECT_EQ(desk.face.icon, step.after);
        EXPECT_EQ(desk.face.iBeeps, step.iBeeps);
        EXPECT_EQ(desk.face.iconHistory.size(), step.iSets);
    }
}

// Answers that end a refresh early, before and after a refresh that worked.
TEST(RefreshBox, EarlyReturnsChangeNothing) {
    std::string strStatusLine, strBody;
    ScriptedServer server([&](const ScriptedServer::Request&) {
        return ScriptedServer::Answer(strStatusLine, strBody);
    });
    TempDir app;
    FakeDesktop desk;
    Inbox inbox(desk.Services(false), app.Str());
    inbox.UseSettings({.strBoxName = "alice"});
    desk.face.strCaption = "Form1";
    const std::string strPath = server.URL("/boxes/alice.box");

    struct Reply {
        const char* name;
        const char* statusLine;
        std::string body;
    };
    const Reply bad[] = {
        {"EmptyReply", "HTTP/1.1 200 OK", ""},
        {"NotXml", "HTTP/1.1 200 OK", "this is not <xml"},
        {"HalfAFile", "HTTP/1.1 200 OK",
         "<box><box_list><boxname>x</boxname></box_list><documents>"},
        {"NotFound", "HTTP/1.1 404 Not Found", Box(Name("x"), Doc("y", "yes"))},
        {"ServerError", "HTTP/1.1 500 Internal Server Error", Box(Name("x"), Doc("y", "yes"))},
        {"NotModified", "HTTP/1.1 304 Not Modified", ""},
    };
    auto expectUnchanged = [&](const std::string& strBoxes, const std::string& strDocs,
                               WindowIcon icon, const std::string& strCaption,
                               const std::string& strTitle) {
        for (const Reply& reply : bad) {
            SCOPED_TRACE(reply.name);
            strStatusLine = reply.statusLine;
            strBody = reply.body;
            inbox.RefreshBox(strPath);
            EXPECT_EQ(Describe(inbox.lvBoxes()), strBoxes);
            EXPECT_EQ(Describe(inbox.lvDocs()), strDocs);
            EXPECT_EQ(desk.face.icon, icon);
            EXPECT_EQ(desk.face.strCaption, strCaption);
            EXPECT_EQ(inbox.strTitle(), strTitle);
        }
    };
    {
        SCOPED_TRACE("before any refresh worked");
        expectUnchanged("", "", WindowIcon::Design, "Form1", "Parvane Application");
    }
    EXPECT_EQ(desk.face.iBeeps, 0);
    EXPECT_TRUE(desk.face.iconHistory.empty());

    strStatusLine = "HTTP/1.1 200 OK";
    strBody = Box(Name("bob"), Doc("a", "no"));
    inbox.RefreshBox(strPath);
    ASSERT_EQ(Describe(inbox.lvDocs()), "a:1");
    {
        SCOPED_TRACE("after a refresh worked");
        expectUnchanged("bob:1", "a:1", WindowIcon::EmptyFolder, "Parvane - alice",
                        "Parvane - alice");
    }
    EXPECT_EQ(server.RequestCount(), 2 * std::size(bad) + 1);
    EXPECT_TRUE(desk.prompts.messages.empty());
}

TEST(RefreshBox, UnreachableServerChangesNothing) {
    TempDir app;
    FakeDesktop desk;
    Inbox inbox(desk.Services(false), app.Str());
    desk.face.strCaption = "Form1";
    int iPort;
    {
        ScriptedServer gone([](const ScriptedServer::Request&) {
            return ScriptedServer::Answer("HTTP/1.1 200 OK");
        });
        iPort = gone.Port();
    }
    inbox.RefreshBox("http://127.0.0.1:" + std::to_string(iPort) + "/boxes/alice.box");
    EXPECT_EQ(desk.face.strCaption, "Form1");
    EXPECT_EQ(desk.face.icon, WindowIcon::Design);
    EXPECT_TRUE(desk.prompts.messages.empty());
}

TEST(RefreshBox, NestedRefreshInsideTheTransferWaitReturnsAtOnce) {
    AliceOnDevServer alice;
    alice.WriteBox(Box(Name("bob"), Doc("mine", "no")));
    test::WriteFile(alice.server.Root() / "boxes" / "other.box",
                    Box(Name("zed"), Doc("theirs", "yes")));
    const std::string strOther = alice.inbox.GetFullBoxConfigPath("other");
    int iNested = 0;
    alice.desk.pump.onPump = [&] {
        ++iNested;
        alice.inbox.RefreshBox(strOther);
    };
    alice.Refresh();
    alice.desk.pump.onPump = nullptr;
    EXPECT_GT(iNested, 0) << "the transfer pumps events while it waits";
    EXPECT_EQ(Describe(alice.inbox.lvBoxes()), "bob:1");
    EXPECT_EQ(Describe(alice.inbox.lvDocs()), "mine:1");
    EXPECT_EQ(alice.server.Log().find("/boxes/other.box"), std::string::npos);

    // The flag is down again afterwards.
    alice.inbox.RefreshBox(strOther);
    EXPECT_EQ(Describe(alice.inbox.lvDocs()), "theirs:2");
}

// A window that fails once while the refresh sets its icon.
struct FailingFace : test::FakeWindowFace {
    void SetIcon(WindowIcon newIcon) override {
        if (fFail) {
            fFail = false;
            throw std::runtime_error("no icon");
        }
        FakeWindowFace::SetIcon(newIcon);
    }
    bool fFail = true;
};

TEST(RefreshBox, AFailureInsideDoesNotStopLaterRefreshes) {
    DevServer server;
    fs::create_directories(server.Root() / "boxes");
    test::WriteFile(server.Root() / "boxes" / "alice.box", Box("", Doc("a", "yes")));
    TempDir app;
    FakeDesktop desk;
    FailingFace face;
    DesktopServices services = desk.Services(false);
    Inbox inbox(DesktopServices{services.prompts, face, services.pump, services.launcher, nullptr},
                app.Str());
    inbox.UseSettings({.strServerRoot = server.URL(""), .strBoxName = "alice"});
    const std::string strPath = inbox.GetFullBoxConfigPath("alice");

    inbox.RefreshBox(strPath);  // throws inside: must not escape
    EXPECT_EQ(face.icon, WindowIcon::Design);
    // The next tick refreshes, and reads the whole file again although it
    // did not change.
    inbox.RefreshBox(strPath);
    EXPECT_EQ(face.icon, WindowIcon::FullFolder);
    EXPECT_EQ(face.iBeeps, 1);
    EXPECT_EQ(face.strCaption, "Parvane - alice");
}

// An idle poll: the server answers 304, a few hundred bytes, and nothing on
// screen changes; a change on the server comes through on the next poll.
class UnchangedPollOn : public ::testing::TestWithParam<std::string> {};

TEST_P(UnchangedPollOn, IsANotModifiedAndChangesNothing) {
    const std::unique_ptr<test::BoxServer> server = test::MakeBoxServer(GetParam());
    ASSERT_TRUE(server->IsRunning()) << server->Why();
    auto writeBox = [&](const std::string& str) { server->Write("boxes/alice.box", str); };
    // A box big enough that reading it whole is plainly not what happened.
    std::string strDocs;
    for (int i = 0; i < 2000; ++i)
        strDocs += Doc("document-" + std::to_string(i) + ".txt", i % 7 ? "no" : "yes");
    writeBox(Box(Name("bob"), strDocs));

    TempDir app;
    FakeDesktop desk;
    Inbox inbox(desk.Services(false), app.Str());
    inbox.UseSettings({.strServerRoot = server->Root(), .strBoxName = "alice"});
    const std::string strPath = inbox.GetFullBoxConfigPath("alice");
    ASSERT_EQ(inbox.RefreshBox(strPath).status, RefreshStatus::Changed);
    ASSERT_EQ(inbox.lvDocs().Count(), 2000);

    CountingObserver boxes, docs;
    inbox.lvBoxes().SetObserver(&boxes);
    inbox.lvDocs().SetObserver(&docs);
    const auto iconsBefore = desk.face.iconHistory;
    for (int iPoll = 0; iPoll < 3; ++iPoll) {
        const RefreshResult result = inbox.RefreshBox(strPath);
        EXPECT_EQ(result.status, RefreshStatus::Unchanged) << result.strWhy;
        EXPECT_EQ(result.iStatus, 304);
    }
    // What such a poll costs: a 304 of a few hundred bytes, no body.
    {
        test::FakeEventPump pump;
        Inet probe(pump);
        HttpRequest request;
        request.strURL = strPath;
        const HttpResponse first = probe.Execute(request);
        ASSERT_FALSE(first.strETag.empty());
        request.strIfNoneMatch = first.strETag;
        const HttpResponse poll = probe.Execute(request);
        EXPECT_EQ(GetStatusCode(poll), 304) << poll.strHeader;
        EXPECT_LT(poll.strHeader.size(), 1024u);
        EXPECT_TRUE(poll.strBody.empty());
    }
    EXPECT_EQ(boxes.iCalls + docs.iCalls, 0);
    EXPECT_EQ(desk.face.iconHistory, iconsBefore);
    EXPECT_EQ(inbox.lvDocs().Count(), 2000);

    // Changed on the server (another size, so any kind of tag changes).
    writeBox(Box(Name("bob"), strDocs + Doc("late.doc", "yes")));
    EXPECT_EQ(inbox.RefreshBox(strPath).status, RefreshStatus::Changed);
    EXPECT_EQ(inbox.lvDocs().Count(), 2001);
    EXPECT_EQ(inbox.lvDocs().Item(2001)->Key, "late.doc");
    EXPECT_EQ(docs.iCalls, 2) << "one batch of insertions";
    EXPECT_EQ(boxes.iCalls, 0);
}

// The servers that tag what they serve (without a tag there is nothing to
// ask "not modified" with).
INSTANTIATE_TEST_SUITE_P(Servers, UnchangedPollOn,
                         ::testing::Values("DevServer", "Apache", "Lighttpd", "Nginx"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace parvane

namespace parvane {
namespace {

// What each refresh came to, as a value: every failed read says why, and the
// lists stay as they were.
TEST(RefreshBox, GivesItsOutcomeAsAValue) {
    struct Case {
        const char* name;
        std::string strRaw;  // the whole answer; "" with fStall: headers, then nothing
        bool fStall;
        RefreshStatus status;
        ReadFault failure;
        long iStatus;
        const char* pszWhy;  // a part of strWhy
    };
    const std::string strGood = Box(Name("bob"), Doc("a", "no"));
    auto answer = [](const char* pszStatus, const std::string& strBody,
                     std::vector<std::string> extra = {}) {
        return ScriptedServer::AnswerBytes(pszStatus, strBody, extra);
    };
    const std::vector<Case> cases = {
        {"Good", answer("HTTP/1.1 200 OK", strGood, {"ETag: \"t1\""}), false,
         RefreshStatus::Changed, ReadFault::None, 200, ""},
        {"NotModified", answer("HTTP/1.1 304 Not Modified", ""), false, RefreshStatus::Unchanged,
         ReadFault::None, 304, ""},
        {"NotFound", answer("HTTP/1.1 404 Not Found", strGood), false, RefreshStatus::Failed,
         ReadFault::HttpStatus, 404, "404 Not Found"},
        {"Unavailable", answer("HTTP/1.1 503 Service Unavailable", ""), false,
         RefreshStatus::Failed, ReadFault::HttpStatus, 503, "503"},
        {"ShortBody",
         "HTTP/1.1 200 OK\r\nContent-Length: 500\r\nConnection: close\r\n\r\n<box><box_list>",
         false, RefreshStatus::Failed, ReadFault::ShortBody, 200, ""},
        {"StallsAfterItsHeaders", "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n<box>", true,
         RefreshStatus::Failed, ReadFault::TimedOut, 200, "no data moved"},
        {"Empty", answer("HTTP/1.1 200 OK", ""), false, RefreshStatus::Failed,
         ReadFault::NotABoxFile, 200, "empty"},
        {"NotXml", answer("HTTP/1.1 200 OK", "<!DOCTYPE html><html><meta charset=utf-8><p>Hello"),
         false, RefreshStatus::Failed, ReadFault::NotABoxFile, 200, "not well-formed"},
        {"WellFormedHtml",
         answer("HTTP/1.1 200 OK", "<html><body><h1>It works!</h1></body></html>"), false,
         RefreshStatus::Failed, ReadFault::NotABoxFile, 200, "not a box file"},
    };
    std::size_t iCase = 0;
    ScriptedServer server([&](const ScriptedServer::Request&) {
        ScriptedServer::Reply reply;
        reply.pieces.push_back({cases[iCase].strRaw, 0});
        reply.fStall = cases[iCase].fStall;
        return reply;
    });
    TempDir app;
    FakeDesktop desk;
    Inbox inbox(desk.Services(false), app.Str());
    inbox.SetTimeouts(2000, 1);
    inbox.UseSettings({.strBoxName = "alice"});
    const std::string strPath = server.URL("/boxes/alice.box");
    for (iCase = 0; iCase < cases.size(); ++iCase) {
        const Case& c = cases[iCase];
        SCOPED_TRACE(c.name);
        const RefreshResult result = inbox.RefreshBox(strPath);
        EXPECT_EQ(result.status, c.status) << result.strWhy;
        EXPECT_EQ(result.failure, c.failure) << result.strWhy;
        EXPECT_EQ(result.iStatus, c.iStatus);
        EXPECT_EQ(result.Failed(), c.status == RefreshStatus::Failed);
        if (c.status == RefreshStatus::Failed) {
            EXPECT_NE(result.strWhy.find(c.pszWhy), std::string::npos) << result.strWhy;
        } else {
            EXPECT_EQ(result.strWhy, "");
        }
        EXPECT_EQ(Describe(inbox.lvBoxes()), "bob:1");
        EXPECT_EQ(Describe(inbox.lvDocs()), "a:1");
    }
    EXPECT_TRUE(desk.prompts.messages.empty());
}

// A box file past the size bound, one that never ends and one that drips
// fail the refresh with their reason; the lists stay as they were and the
// next read that succeeds brings them up to date.
TEST(RefreshBox, ABoxFilePastTheBoundsLeavesTheListsAsTheyWere) {
    const std::string strEntry = Doc("filler-document-name.pdf", "yes");
    std::string strEntries;
    while (strEntries.size() < 60000) strEntries += strEntry;
    const std::string strChunk = "<box><box_list>" + Name("bob") + "</box_list><documents>";
    auto chunk = [](const std::string& str) {
        char sz[16];
        std::snprintf(sz, sizeof sz, "%zx\r\n", str.size());
        return sz + str + "\r\n";
    };
    enum class Kind { Good, Oversized, Endless, Drips };
    Kind kind = Kind::Good;
    std::string strGood = Box(Name("bob"), Doc("a", "no"));
    ScriptedServer server([&](const ScriptedServer::Request&) {
        ScriptedServer::Reply reply;
        switch (kind) {
            case Kind::Good:
                return ScriptedServer::Answer("HTTP/1.1 200 OK", strGood);
            case Kind::Oversized:
                reply.pieces = {
                    {"HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n" + strChunk, 0}};
                reply.more = [&](ScriptedServer::Piece& piece) {
                    piece = {strEntries, 0};
                    return true;
                };
                return reply;
            case Kind::Endless:
                reply.pieces = {
                    {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk(strChunk), 0}};
                reply.more = [&](ScriptedServer::Piece& piece) {
                    piece = {chunk(strEntries), 0};
                    return true;
                };
                return reply;
            case Kind::Drips:
                reply.pieces = {{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", 0}};
                reply.more = [&, i = std::size_t{0}](ScriptedServer::Piece& piece) mutable {
                    piece = {std::string(1, strChunk[i++ % strChunk.size()]), 50};
                    return true;
                };
                return reply;
        }
        return reply;
    });
    TempDir app;
    FakeDesktop desk;
    Inbox inbox(desk.Services(false), app.Str());
    TransferLimits limits;
    limits.iMaxMemoryBody = 1024 * 1024;
    limits.iDeadlineMs = 800;
    inbox.SetLimits(limits);
    inbox.UseSettings({.strBoxName = "alice"});
    const std::string strPath = server.URL("/boxes/alice.box");
    ASSERT_EQ(inbox.RefreshBox(strPath).status, RefreshStatus::Changed);
    struct Case {
        const char* szName;
        Kind kind;
        ReadFault failure;
        const char* szWhy;
    };
    const std::vector<Case> cases = {
        {"oversized", Kind::Oversized, ReadFault::TooLarge, "larger than 1 MiB"},
        {"endless", Kind::Endless, ReadFault::TooLarge, "larger than 1 MiB"},
        {"drips", Kind::Drips, ReadFault::TimedOut, "took longer than 800 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        kind = c.kind;
        const RefreshResult result = inbox.RefreshBox(strPath);
        EXPECT_EQ(result.status, RefreshStatus::Failed);
        EXPECT_EQ(result.failure, c.failure) << result.strWhy;
        EXPECT_NE(result.strWhy.find(c.szWhy), std::string::npos) << result.strWhy;
        EXPECT_EQ(Describe(inbox.lvBoxes()), "bob:1");
        EXPECT_EQ(Describe(inbox.lvDocs()), "a:1");
    }
    kind = Kind::Good;
    strGood = Box(Name("bob") + Name("carol"), Doc("a", "no") + Doc("b", "yes"));
    ASSERT_EQ(inbox.RefreshBox(strPath).status, RefreshStatus::Changed);
    EXPECT_EQ(Describe(inbox.lvBoxes()), "bob:1 carol:1");
    EXPECT_EQ(Describe(inbox.lvDocs()), "a:1 b:2");
    EXPECT_TRUE(desk.prompts.messages.empty());
}

TEST(RefreshBox, SaysWhyWhenNothingAnswers) {
    TempDir app;
    FakeDesktop desk;
    Inbox inbox(desk.Services(false), app.Str());
    int iPort;
    {
        ScriptedServer gone([](const ScriptedServer::Request&) {
            return ScriptedServer::Answer("HTTP/1.1 200 OK");
        });
        iPort = gone.Port();
    }
    RefreshResult result =
        inbox.RefreshBox("http://127.0.0.1:" + std::to_string(iPort) + "/boxes/alice.box");
    EXPECT_EQ(result.status, RefreshStatus::Failed);
    EXPECT_EQ(result.failure, ReadFault::Transport);
    EXPECT_EQ(result.iStatus, 0);
    EXPECT_FALSE(result.strWhy.empty());

    // A root that is not a web address: the real reason, not "no answer".
    result = inbox.RefreshBox("ftp://127.0.0.1/boxes/alice.box");
    EXPECT_EQ(result.failure, ReadFault::Transport);
    EXPECT_NE(result.strWhy.find("not an http:// or https:// address"), std::string::npos)
        << result.strWhy;
    EXPECT_TRUE(desk.prompts.messages.empty());
}

// A cancelled login: the refresh says so, and asks no more at the next
// ticks until the user asks for the login.
TEST(RefreshBox, AfterACancelledLoginAsksNoMoreUntilAllowed) {
    const std::string strGood = Box(Name("bob"), Doc("a", "no"));
    ScriptedServer server([&](const ScriptedServer::Request& request) {
        if (request.Header("Authorization") != "Basic YW5uOnB3")  // ann:pw
            return ScriptedServer::Answer("HTTP/1.1 401 Unauthorized", "",
                                          {"WWW-Authenticate: Basic realm=\"P\""});
        return ScriptedServer::Answer("HTTP/1.1 200 OK", strGood);
    });
    TempDir app;
    FakeDesktop desk;
    Inbox inbox(desk.Services(false), app.Str());
    const std::string strPath = server.URL("/boxes/alice.box");
    desk.prompts.loginAnswers.push_back({});  // Cancel
    RefreshResult result = inbox.RefreshBox(strPath);
    EXPECT_EQ(result.failure, ReadFault::LoginDeclined);
    EXPECT_EQ(result.iStatus, 401);
    EXPECT_EQ(desk.prompts.iLoginCalls, 1);
    EXPECT_TRUE(inbox.IsLoginDeclined());
    for (int iTick = 0; iTick < 3; ++iTick) {
        result = inbox.RefreshBox(strPath);
        EXPECT_EQ(result.failure, ReadFault::LoginDeclined);
    }
    EXPECT_EQ(desk.prompts.iLoginCalls, 1);

    inbox.AllowLoginPrompt();
    desk.prompts.loginAnswers.push_back({true, "ann", "pw"});
    result = inbox.RefreshBox(strPath);
    EXPECT_EQ(result.status, RefreshStatus::Changed) << result.strWhy;
    EXPECT_EQ(desk.prompts.iLoginCalls, 2);
    EXPECT_FALSE(inbox.IsLoginDeclined());
    EXPECT_EQ(Describe(inbox.lvDocs()), "a:1");
}

// While any login dialog is open, a refresh (a tick inside the dialog's
// event loop) asks nothing and opens no second dialog.
TEST(RefreshBox, OpensNoSecondLoginDialog) {
    ScriptedServer server([&](const ScriptedServer::Request&) {
        return ScriptedServer::Answer("HTTP/1.1 401 Unauthorized", "",
                                      {"WWW-Authenticate: Basic realm=\"P\""});
    });
    TempDir app;
    FakeDesktop desk;
    const std::string strPath = server.URL("/boxes/alice.box");
    std::vector<RefreshResult> nested;
    struct NestingPrompts : test::FakePrompts {
        std::function<void()> onLogin;
        LoginAnswer ShowLogin(const LoginQuestion& question) override {
            if (onLogin) onLogin();
            return FakePrompts::ShowLogin(question);
        }
    };
    NestingPrompts prompts;
    DesktopServices services = desk.Services(false);
    Inbox nestingInbox(
        DesktopServices{prompts, services.face, services.pump, services.launcher, nullptr},
        app.Str());
    prompts.onLogin = [&] { nested.push_back(nestingInbox.RefreshBox(strPath)); };
    // An operation's read meets the login; the tick comes while it shows.
    const std::size_t iBefore = server.RequestCount();
    EXPECT_TRUE(nestingInbox.GetDocument(server.URL("/documents/x.txt"), kTypeText).empty());
    EXPECT_EQ(prompts.iLoginCalls, 1);
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_EQ(nested[0].status, RefreshStatus::Skipped);
    EXPECT_EQ(server.RequestCount(), iBefore + 1) << "the nested refresh asked nothing";
}

}  // namespace
}  // namespace parvane
