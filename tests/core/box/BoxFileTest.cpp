// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <pugixml.hpp>
#include <string>

#include "BoxServer.h"
#include "FakeDesktop.h"
#include "Inbox.h"
#include "ScriptedServer.h"
#include "TempDir.h"

namespace parvane {
namespace {

namespace fs = std::filesystem;
using test::BoxServer;
using test::BoxServerKinds;
using test::FakeDesktop;
using test::MakeBoxServer;
using test::ScriptedServer;
using test::TempDir;

// "root|box names|entries" of a box file as the server holds it; the
// entries as name:new with the attribute exactly as written.
std::string Describe(const std::string& strXml) {
    pugi::xml_document doc;
    if (!doc.load_string(strXml.c_str())) return "not XML: " + strXml;
    const pugi::xml_node root = doc.document_element();
    std::string strBoxes, strDocs;
    for (pugi::xml_node box : root.child("box_list").children("boxname")) {
        strBoxes += std::string(strBoxes.empty() ? "" : " ") + box.text().get();
    }
    bool fFirst = true;
    for (const pugi::xpath_node& documents : doc.select_nodes("//documents")) {
        if (!fFirst) strDocs += " / ";
        fFirst = false;
        std::string strEntries;
        for (pugi::xml_node entry : documents.node().children()) {
            strEntries += std::string(strEntries.empty() ? "" : " ") + entry.name() + "=" +
                          entry.text().get() + ":" +
                          (entry.attribute("new") ? entry.attribute("new").value() : "-");
        }
        strDocs += strEntries;
    }
    return std::string(root.name()) + "|" + strBoxes + "|" + strDocs;
}

std::string BoxFile(const std::string& strEntries) {
    return "<parvane_box><box_list><boxname>ann</boxname><boxname>Ben</boxname></box_list>"
           "<documents>" +
           strEntries + "</documents></parvane_box>";
}

struct Case {
    const char* name;
    std::optional<std::string> file;  // the box file before; none: no such file
    const char* doc;
    bool fRemove;
    bool fNew;
    bool fDone;         // what the update reports
    const char* after;  // Describe() of the file afterwards; "" when it must stay byte for byte
};

const Case kCases[] = {
    {"ReopeningMovesTheEntryToTheEndStillNo",
     BoxFile("<document new=\"no\">a.txt</document><document new=\"yes\">b.doc</document>"),
     "a.txt", false, false, true, "parvane_box|ann Ben|document=b.doc:yes document=a.txt:no"},
    {"SendingAddsANewEntryAtTheEnd", BoxFile("<document new=\"no\">a.txt</document>"), "c.pdf",
     false, true, true, "parvane_box|ann Ben|document=a.txt:no document=c.pdf:yes"},
    {"TwoEntriesOfOneNameGiveOne",
     BoxFile("<document new=\"yes\">a</document><document new=\"no\">b</document>"
             "<document new=\"no\">a</document>"),
     "a", false, true, true, "parvane_box|ann Ben|document=b:no document=a:yes"},
    {"RemovingTakesEveryEntryOfThatName",
     BoxFile("<document new=\"yes\">a</document><document new=\"no\">b</document>"
             "<document new=\"no\">a</document><document new=\"no\">a</document>"),
     "a", true, false, true, "parvane_box|ann Ben|document=b:no"},
    {"RemovingAnAbsentNameWritesTheSameEntries",
     BoxFile("<document new=\"no\">a</document><document new=\"yes\">b</document>"), "c", true,
     false, true, "parvane_box|ann Ben|document=a:no document=b:yes"},
    {"NamesDifferingInCaseAreDistinct", BoxFile("<document new=\"no\">Report.doc</document>"),
     "report.doc", false, true, true,
     "parvane_box|ann Ben|document=Report.doc:no document=report.doc:yes"},
    {"NewIsIgnoredWhenRemoving",
     BoxFile("<document new=\"no\">a</document><document new=\"yes\">b</document>"), "a", true,
     true, true, "parvane_box|ann Ben|document=b:yes"},
    {"RootBoxListAndOtherPartsPassThrough",
     "<whatever-root owner=\"x\"><box_list><boxname>z</boxname><boxname>a b</boxname></box_list>"
     "<note kind=\"k\">kept</note><documents/></whatever-root>",
     "d & e.txt", false, false, true, "whatever-root|z a b|document=d & e.txt:no"},
    {"TheFirstDocumentsAnywhereIsTheOneChanged",
     "<r><deep><documents><document new=\"no\">x</document></documents></deep>"
     "<documents><document new=\"no\">x</document></documents></r>",
     "x", true, false, true, "r|| / document=x:no"},
    {"MissingBoxFileCreatesNothing", std::nullopt, "a", false, true, false, ""},
    {"EmptyBoxFileIsLeftAlone", std::string(), "a", false, true, false, ""},
    {"TextThatIsNotXmlIsLeftAlone", std::string("<parvane_box><documents>"), "a", false, true,
     false, ""},
    {"NoDocumentsElementWritesNothing",
     std::string("<parvane_box><box_list><boxname>ann</boxname></box_list></parvane_box>"), "a",
     false, true, false, ""},
};

class UpdateDocStatusOn : public ::testing::TestWithParam<std::string> {};

TEST_P(UpdateDocStatusOn, TableOfCases) {
    const std::unique_ptr<BoxServer> server = MakeBoxServer(GetParam());
    ASSERT_TRUE(server->IsRunning()) << server->Why();
    TempDir app;
    FakeDesktop desk;
    Inbox inbox(desk.Services(false), app.Str());
    inbox.UseSettings({.strServerRoot = server->Root()});

    int iCase = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string strBox = "box" + std::to_string(++iCase);
        const fs::path file = server->DocRoot() / "boxes" / (strBox + ".box");
        // An old time stamp shows whether the file was written again.
        const auto oldTime = fs::file_time_type::clock::now() - std::chrono::hours(1);
        if (c.file) {
            server->Write("boxes/" + strBox + ".box", *c.file);
            fs::last_write_time(file, oldTime);
        }

        const UpdateResult result = inbox.UpdateDocStatus(strBox, c.doc, c.fRemove, c.fNew);

        EXPECT_EQ(result.fDone, c.fDone) << result.strWhy;
        EXPECT_EQ(result.strWhy.empty(), c.fDone) << result.strWhy;
        EXPECT_TRUE(desk.prompts.messages.empty()) << "the caller decides what to tell";
        if (!c.file) {
            EXPECT_FALSE(fs::exists(file));
        } else if (*c.after == '\0') {
            EXPECT_EQ(test::ReadFile(file), *c.file);
            EXPECT_EQ(fs::last_write_time(file), oldTime);
        } else {
            EXPECT_EQ(Describe(test::ReadFile(file)), c.after);
            EXPECT_GT(fs::last_write_time(file), oldTime) << "written back";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, UpdateDocStatusOn, ::testing::ValuesIn(test::BoxServerKinds()),
                         [](const auto& info) { return info.param; });

// The layout of the file as an administrator reads it: an indented file
// keeps one entry a line at its own indentation, a compact one stays compact.
class LayoutOn : public ::testing::TestWithParam<std::string> {};

TEST_P(LayoutOn, EntriesFollowTheFilesOwnIndentation) {
    struct Step {
        const char* doc;
        bool fRemove;
        bool fNew;
    };
    struct LayoutCase {
        const char* name;
        std::string before;
        std::vector<Step> steps;
        std::string after;
    };
    const std::string strHead =
        "<box>\n  <box_list>\n    <boxname>ann</boxname>\n  </box_list>\n  <documents>";
    const LayoutCase cases[] = {
        {"IndentedGetsOneEntryALine",
         strHead + "\n    <document new=\"no\">a.txt</document>\n    <document "
                   "new=\"yes\">b.txt</document>\n"
                   "  </documents>\n</box>\n",
         {{"c.txt", false, true}, {"a.txt", false, false}},
         strHead + "\n    <document new=\"yes\">b.txt</document>\n    <document "
                   "new=\"yes\">c.txt</document>\n"
                   "    <document new=\"no\">a.txt</document>\n  </documents>\n</box>\n"},
        {"TabsAreKept",
         "<box>\n\t<documents>\n\t\t<document new=\"no\">a</document>\n\t</documents>\n</box>",
         {{"b", false, true}},
         "<box>\n\t<documents>\n\t\t<document new=\"no\">a</document>\n\t\t<document "
         "new=\"yes\">b</document>\n"
         "\t</documents>\n</box>"},
        {"EmptiedAndFilledAgain",
         strHead + "\n    <document new=\"no\">a</document>\n    <document "
                   "new=\"no\">b</document>\n  </documents>\n</box>",
         {{"a", true, false}, {"b", true, false}, {"c", false, true}},
         strHead + "\n    <document new=\"yes\">c</document>\n  </documents>\n</box>"},
        {"EmptyListInAnIndentedFile",
         strHead + "</documents>\n</box>",
         {{"c", false, true}},
         strHead + "\n    <document new=\"yes\">c</document>\n  </documents>\n</box>"},
        // Marking one read leaves the others byte for byte: a carriage
        // return written as a reference stays one (raw, the next reader
        // would make it a line feed, and the name another).
        {"OtherEntriesKeepEveryByte",
         strHead + "\n    <document new=\"no\">a&#13;b.txt</document>\n    <document "
                   "new=\"yes\">c.txt</document>\n    <document new=\"no\" note=\"x&#13;y\">"
                   "d&#13;&#13;e\tf &amp; &lt;g&gt;.txt</document>\n  </documents>\n</box>\n",
         {{"c.txt", false, false}},
         strHead + "\n    <document new=\"no\">a&#13;b.txt</document>\n    <document new=\"no\" "
                   "note=\"x&#13;y\">d&#13;&#13;e\tf &amp; &lt;g&gt;.txt</document>\n    "
                   "<document new=\"no\">c.txt</document>\n  </documents>\n</box>\n"},
        // Only the entry that changes is written into the text as read:
        // what a rewrite would put otherwise stays as it was.
        {"OnlyTheChangeIsWritten",
         "<?xml version='1.0'?>\n<box>\n  <documents>\n    <document "
         "new='no'>it&apos;s</document>\n"
         "    <document new=\"no\">b</document>\n  </documents>\n</box>\n",
         {{"c", false, true}, {"b", true, false}},
         "<?xml version='1.0'?>\n<box>\n  <documents>\n    <document "
         "new='no'>it&apos;s</document>\n"
         "    <document new=\"yes\">c</document>\n  </documents>\n</box>\n"},
        // Lines that end in a carriage return are read as ending in a line
        // feed; the entry put in could not end its line as the others do,
        // so the file is written whole.
        {"CarriageReturnsWrittenWhole",
         "<box>\r\n  <documents>\r\n    <document new=\"no\">a</document>\r\n  "
         "</documents>\r\n</box>\r\n",
         {{"b", false, true}},
         "<box>\n  <documents>\n    <document new=\"no\">a</document>\n    <document "
         "new=\"yes\">b</document>\n  </documents>\n</box>\n"},
        {"CompactStaysCompact",
         "<box><documents><document new=\"no\">a</document></documents></box>",
         {{"b", false, true}, {"a", true, false}},
         "<box><documents><document new=\"yes\">b</document></documents></box>"},
    };
    const std::unique_ptr<BoxServer> server = MakeBoxServer(GetParam());
    ASSERT_TRUE(server->IsRunning()) << server->Why();
    TempDir app;
    FakeDesktop desk;
    Inbox inbox(desk.Services(false), app.Str());
    inbox.UseSettings({.strServerRoot = server->Root()});
    int iCase = 0;
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string strBox = "layout" + std::to_string(++iCase);
        server->Write("boxes/" + strBox + ".box", c.before);
        for (const Step& step : c.steps) {
            const UpdateResult result =
                inbox.UpdateDocStatus(strBox, step.doc, step.fRemove, step.fNew);
            ASSERT_TRUE(result) << result.strWhy;
        }
        EXPECT_EQ(test::ReadFile(server->DocRoot() / "boxes" / (strBox + ".box")), c.after);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, LayoutOn, ::testing::ValuesIn(test::BoxServerKinds()),
                         [](const auto& info) { return info.param; });

// A box file kept in memory by a scripted server, for server behaviours the
// real ones do not show: no tags, weak tags, If-Match ignored, refusals.
class ScriptedBox {
public:
    enum class Tags { None, Strong, WeakFirst };

    explicit ScriptedBox(Tags tags) : m_tags(tags) {}

    ScriptedServer::Reply Answer(const ScriptedServer::Request& request) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (request.strMethod == "GET") {
            ++iGets;
            if (!getAnswers.empty()) {
                const Scripted answer = getAnswers.front();
                getAnswers.pop_front();
                return ScriptedServer::Answer(answer.strStatusLine, "", answer.headers);
            }
            std::vector<std::string> headers;
            if (m_tags != Tags::None) {
                const bool fWeak = m_tags == Tags::WeakFirst && iWeakGets-- > 0;
                headers.push_back("ETag: " + std::string(fWeak ? "W/" : "") + Tag());
            }
            if (iShortGets > 0) {
                // The whole length promised, half of it sent, then closed.
                --iShortGets;
                const std::string strBytes =
                    ScriptedServer::AnswerBytes("HTTP/1.1 200 OK", strFile, headers);
                return ScriptedServer::Reply{
                    {{strBytes.substr(0, strBytes.size() - strFile.size() / 2), 0}}, false};
            }
            if (iFailedGets > 0) {
                --iFailedGets;
                return ScriptedServer::Reply{};  // closed without a byte
            }
            return ScriptedServer::Answer("HTTP/1.1 200 OK", strFile, headers);
        }
        if (request.strMethod == "HEAD") {
            // The tag alone, failing as the reads are scripted to.
            others.push_back(request.strMethod);
            if (iFailedGets > 0) {
                --iFailedGets;
                return ScriptedServer::Reply{};
            }
            return ScriptedServer::Answer("HTTP/1.1 200 OK", "",
                                          m_tags == Tags::None
                                              ? std::vector<std::string>{}
                                              : std::vector<std::string>{"ETag: " + Tag()});
        }
        if (request.strMethod != "PUT") {
            // The lock requests: a plain web server lists no locks in its
            // OPTIONS and refuses the rest; one that offers them answers
            // as scripted, then grants.
            others.push_back(request.strMethod);
            if (request.strMethod == "OPTIONS") {
                return ScriptedServer::Answer(
                    "HTTP/1.1 200 OK", "",
                    fOffersLocks ? std::vector<std::string>{"DAV: 1,2", "Allow: GET, PUT, LOCK"}
                                 : std::vector<std::string>{"Allow: GET, HEAD, PUT"});
            }
            if (!fOffersLocks) return ScriptedServer::Answer("HTTP/1.1 405 Method Not Allowed");
            if (request.strMethod == "LOCK") {
                if (!lockAnswers.empty()) {
                    const std::string strStatus = lockAnswers.front();
                    lockAnswers.pop_front();
                    return ScriptedServer::Answer(strStatus);
                }
                fLocked = true;
                return ScriptedServer::Answer("HTTP/1.1 200 OK", "",
                                              {"Lock-Token: <urn:uuid:scripted>"});
            }
            fLocked = false;
            unlockTokens.push_back(request.Header("Lock-Token"));
            return ScriptedServer::Answer("HTTP/1.1 204 No Content");
        }
        ++iPuts;
        ifMatches.push_back(request.HasHeader("If-Match") ? request.Header("If-Match") : "<none>");
        ifHeaders.push_back(request.HasHeader("If") ? request.Header("If") : "<none>");
        if (!putAnswers.empty()) {
            const Scripted answer = putAnswers.front();
            putAnswers.pop_front();
            if (answer.strStatusLine.empty())
                return ScriptedServer::Reply{};  // closed, nothing stored
            return ScriptedServer::Answer(answer.strStatusLine, "", answer.headers);
        }
        if (iPutStatus != 0)
            return ScriptedServer::Answer("HTTP/1.1 " + std::to_string(iPutStatus) + " No");
        if (fHonourIfMatch && request.HasHeader("If-Match") &&
            request.Header("If-Match") != Tag()) {
            return ScriptedServer::Answer("HTTP/1.1 412 Precondition Failed");
        }
        strFile = request.strBody;
        ++iVersion;
        // Another client's plain PUT lands right after this one.
        if (iOverwrites > 0) {
            --iOverwrites;
            strFile = strOtherWriter;
            ++iVersion;
        }
        if (iStoredUnanswered > 0) {
            // Stored, and the connection lost before the answer.
            --iStoredUnanswered;
            iFailedGets = iFailedGetsAfterStore;
            return ScriptedServer::Reply{};
        }
        iFailedGets = iFailedGetsAfterStore;
        return ScriptedServer::Answer("HTTP/1.1 204 No Content");
    }

    std::string Tag() const { return "\"v" + std::to_string(iVersion) + "\""; }

    std::mutex m_mutex;
    Tags m_tags;
    std::string strFile = BoxFile("<document new=\"no\">old</document>");
    int iVersion = 1;
    int iGets = 0, iPuts = 0;
    int iWeakGets = 0;           // this many GETs answer a weak tag first
    int iPutStatus = 0;          // answer every PUT with this status
    bool fHonourIfMatch = true;  // false: like a server that ignores it
    int iOverwrites = 0;         // PUTs immediately overwritten by another writer
    std::string strOtherWriter;
    std::vector<std::string> ifMatches;
    std::vector<std::string> ifHeaders;  // the If header of each PUT (a lock's token)
    std::vector<std::string> others;     // methods other than GET and PUT, in order
    bool fOffersLocks = false;           // DAV class 2 in the OPTIONS answer
    std::deque<std::string>
        lockAnswers;       // status lines given to the next LOCKs instead of the lock
    bool fLocked = false;  // a lock granted and not yet given back
    std::vector<std::string> unlockTokens;
    // Answers given instead, in order, to the next GETs and PUTs (a PUT
    // answered so stores nothing; an empty status line closes without one).
    struct Scripted {
        std::string strStatusLine;
        std::vector<std::string> headers = {};
    };
    std::deque<Scripted> getAnswers, putAnswers;
    int iShortGets = 0;             // GETs whose body ends short of its length
    int iFailedGets = 0;            // GETs closed without an answer
    int iFailedGetsAfterStore = 0;  // that many after every stored PUT
    int iStoredUnanswered = 0;      // PUTs stored but never answered
};

struct ScriptedCase {
    const char* name;
    ScriptedBox::Tags tags;
    std::function<void(ScriptedBox&)> setUp;
    bool fDone;
    // Checks on the server afterwards.
    std::function<void(const ScriptedBox&, const UpdateResult&)> check;
};

TEST(UpdateDocStatusScripted, ServerBehaviours) {
    const ScriptedCase cases[] = {
        {"NoTagGetsThePlainPut", ScriptedBox::Tags::None, [](ScriptedBox&) {}, true,
         [](const ScriptedBox& box, const UpdateResult&) {
             EXPECT_EQ(box.iPuts, 1);
             EXPECT_EQ(box.ifMatches, std::vector<std::string>{"<none>"});
             EXPECT_EQ(Describe(box.strFile), "parvane_box|ann Ben|document=old:no document=n:yes");
         }},
        {"StrongTagGoesAsIfMatchAndTheFileIsReadBack", ScriptedBox::Tags::Strong,
         [](ScriptedBox&) {}, true,
         [](const ScriptedBox& box, const UpdateResult&) {
             EXPECT_EQ(box.ifMatches, std::vector<std::string>{"\"v1\""});
             EXPECT_EQ(box.iGets, 2);
         }},
        {"WeakTagIsWaitedOutNeverSentAsIfMatch", ScriptedBox::Tags::WeakFirst,
         [](ScriptedBox& box) { box.iWeakGets = 2; }, true,
         [](const ScriptedBox& box, const UpdateResult&) {
             EXPECT_EQ(box.ifMatches, std::vector<std::string>{"\"v1\""});
             EXPECT_EQ(box.iGets, 4);  // two weak, one strong, the read-back
         }},
        {"WeakTagForeverEndsInThePlainPut", ScriptedBox::Tags::WeakFirst,
         [](ScriptedBox& box) { box.iWeakGets = 1000; }, true,
         [](const ScriptedBox& box, const UpdateResult&) {
             EXPECT_EQ(box.ifMatches, std::vector<std::string>{"<none>"});
             EXPECT_GE(box.iGets, 10) << "waited for a strong tag first";
             EXPECT_EQ(Describe(box.strFile), "parvane_box|ann Ben|document=old:no document=n:yes");
         }},
        {"OverwrittenByAnotherWriterIsWrittenAgain", ScriptedBox::Tags::Strong,
         [](ScriptedBox& box) {
             box.fHonourIfMatch = false;
             box.iOverwrites = 1;
             box.strOtherWriter = BoxFile(
                 "<document new=\"no\">old</document><document new=\"yes\">other</document>");
         },
         true,
         [](const ScriptedBox& box, const UpdateResult&) {
             EXPECT_EQ(box.iPuts, 2);
             EXPECT_EQ(Describe(box.strFile),
                       "parvane_box|ann Ben|document=old:no document=other:yes document=n:yes");
         }},
        {"AlwaysOverwrittenFailsAfterTheBound", ScriptedBox::Tags::Strong,
         [](ScriptedBox& box) {
             box.fHonourIfMatch = false;
             box.iOverwrites = 1000;
             box.strOtherWriter = BoxFile("");
         },
         false,
         [](const ScriptedBox& box, const UpdateResult& result) {
             EXPECT_EQ(box.iPuts, 8);
             EXPECT_NE(result.strWhy.find("kept changing"), std::string::npos) << result.strWhy;
         }},
        {"RefusedPutIsAFailureWithWhy", ScriptedBox::Tags::Strong,
         [](ScriptedBox& box) { box.iPutStatus = 403; }, false,
         [](const ScriptedBox& box, const UpdateResult& result) {
             EXPECT_EQ(box.iPuts, 1);
             EXPECT_NE(result.strWhy.find("403"), std::string::npos) << result.strWhy;
         }},
        {"LockedAndBusyWritesAreMadeAgain", ScriptedBox::Tags::Strong,
         [](ScriptedBox& box) {
             box.putAnswers = {{"HTTP/1.1 423 Locked"},
                               {"HTTP/1.1 503 Service Unavailable"},
                               {"HTTP/1.1 429 Too Many Requests"},
                               {"HTTP/1.1 409 Conflict"}};
         },
         true,
         [](const ScriptedBox& box, const UpdateResult&) {
             EXPECT_EQ(box.iPuts, 5);
             EXPECT_EQ(Describe(box.strFile), "parvane_box|ann Ben|document=old:no document=n:yes");
         }},
        {"BusyAndShortReadsAreMadeAgain", ScriptedBox::Tags::Strong,
         [](ScriptedBox& box) {
             box.getAnswers = {{"HTTP/1.1 503 Service Unavailable"}, {"HTTP/1.1 423 Locked"}};
             box.iShortGets = 2;
         },
         true,
         [](const ScriptedBox& box, const UpdateResult&) {
             EXPECT_EQ(box.iPuts, 1);
             EXPECT_EQ(box.iGets, 6);  // two refused, two short, the good one, the read-back
         }},
        {"AConflictOnAReadIsNoWaitingMatter", ScriptedBox::Tags::Strong,
         [](ScriptedBox& box) { box.getAnswers = {{"HTTP/1.1 409 Conflict"}}; }, false,
         [](const ScriptedBox& box, const UpdateResult& result) {
             EXPECT_EQ(box.iGets, 1);
             EXPECT_EQ(result.outcome, UpdateOutcome::Failed);
         }},
        {"AWriteWithoutAnswerIsSettledByTheNextRead", ScriptedBox::Tags::Strong,
         [](ScriptedBox& box) { box.iStoredUnanswered = 1; }, true,
         [](const ScriptedBox& box, const UpdateResult& result) {
             EXPECT_EQ(box.iPuts, 1) << "never written twice";
             EXPECT_TRUE(result.fWritten);
             EXPECT_EQ(Describe(box.strFile), "parvane_box|ann Ben|document=old:no document=n:yes");
         }},
        {"AWriteWithoutAnswerThatDidNotLandIsAKnownFailure", ScriptedBox::Tags::Strong,
         [](ScriptedBox& box) { box.putAnswers = {{""}}; }, false,
         [](const ScriptedBox& box, const UpdateResult& result) {
             EXPECT_EQ(box.iPuts, 1);
             EXPECT_EQ(result.outcome, UpdateOutcome::Failed);
         }},
        {"AReadBackThatKeepsFailingIsUnknownNotFailed", ScriptedBox::Tags::Strong,
         [](ScriptedBox& box) { box.iFailedGetsAfterStore = 100; }, false,
         [](const ScriptedBox& box, const UpdateResult& result) {
             EXPECT_EQ(box.iPuts, 1);
             EXPECT_EQ(result.outcome, UpdateOutcome::Unknown);
             EXPECT_NE(result.strWhy.find("could not be read back"), std::string::npos)
                 << result.strWhy;
             EXPECT_EQ(Describe(box.strFile), "parvane_box|ann Ben|document=old:no document=n:yes");
         }},
        {"PreconditionFailedForeverFailsAfterTheBound", ScriptedBox::Tags::Strong,
         [](ScriptedBox& box) { box.iPutStatus = 412; }, false,
         [](const ScriptedBox& box, const UpdateResult&) {
             EXPECT_EQ(box.iPuts, 8);
             EXPECT_EQ(box.iGets, 8);
         }},
    };
    for (const ScriptedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedBox box(c.tags);
        c.setUp(box);
        ScriptedServer server(
            [&](const ScriptedServer::Request& request) { return box.Answer(request); });
        TempDir app;
        FakeDesktop desk;
        Inbox inbox(desk.Services(false), app.Str());
        inbox.UseSettings({.strServerRoot = server.URL("")});

        const UpdateResult result = inbox.UpdateDocStatus("b", "n", false, true);

        EXPECT_EQ(result.fDone, c.fDone) << result.strWhy;
        EXPECT_EQ(result.strWhy.empty(), c.fDone);
        EXPECT_EQ(result.strWhy.find(".."), std::string::npos) << result.strWhy;
        if (!c.fDone) {
            EXPECT_EQ(result.strWhy.back(), '.') << result.strWhy;
        }
        std::lock_guard<std::mutex> lock(box.m_mutex);
        c.check(box, result);
        // Asked about locks once, when a write was due; none offered, none taken.
        EXPECT_EQ(box.others,
                  box.iPuts > 0 ? std::vector<std::string>{"OPTIONS"} : std::vector<std::string>{});
        // Every kind of retry is bounded by a count (16 "not now" pauses,
        // 20 waits for a strong tag, 8 conflicts, 3 bad reads), each pause
        // followed by a read and at most a write: whatever the server says,
        // no more requests than that.
        EXPECT_LE(box.iGets + box.iPuts, 2 * (16 + 20 + 8 + 3) + 2);
    }
}

// A server that offers locks: the change is read, then made under the lock
// from a fresh read, its write carrying the token; another client's lock
// (423) is waited out; a LOCK refused outright (405, 501) leaves the write to
// go without, as on a server without locks; and a lock taken is given back
// on every way out, a failed write included.
TEST(UpdateDocStatusScripted, ALockOfferedIsTakenWaitedForOrDoneWithout) {
    const std::string strToken = "(<urn:uuid:scripted>)";
    struct Case {
        const char* name;
        std::function<void(ScriptedBox&)> setUp;
        bool fDone;
        std::vector<std::string> others;
        std::vector<std::string> ifHeaders;
        int iGets;
        UpdateOutcome outcome = UpdateOutcome::Done;
    };
    const Case cases[] = {
        // The PUT gives no tag: a HEAD under the lock finds the tag moved on.
        {"GrantedAndTheWriteCarriesTheToken",
         [](ScriptedBox&) {},
         true,
         {"OPTIONS", "LOCK", "HEAD", "UNLOCK"},
         {strToken},
         2},
        {"HeldByAnotherClientIsWaitedOut",
         [](ScriptedBox& box) {
             box.lockAnswers = {"HTTP/1.1 423 Locked", "HTTP/1.1 423 Locked"};
         },
         true,
         {"OPTIONS", "LOCK", "LOCK", "LOCK", "HEAD", "UNLOCK"},
         {strToken},
         2},
        // Answered as done, stored nothing: the tag has not moved, the file
        // is read back in full, and the change is made again.
        {"AWriteThatStoredNothingIsReadBackAndMadeAgain",
         [](ScriptedBox& box) { box.putAnswers = {{"HTTP/1.1 204 No Content"}}; },
         true,
         {"OPTIONS", "LOCK", "HEAD", "UNLOCK", "LOCK", "HEAD", "UNLOCK"},
         {strToken, strToken},
         4},
        // The HEAD after the write fails: the read-back in full, which fails
        // too, leaves it unknown.
        {"AReadBackUnderTheLockThatFailsIsUnknown",
         [](ScriptedBox& box) { box.iFailedGetsAfterStore = 100; },
         false,
         {"OPTIONS", "LOCK", "HEAD", "UNLOCK"},
         {strToken},
         5,
         UpdateOutcome::Unknown},
        {"MethodNotAllowedWritesWithout",
         [](ScriptedBox& box) { box.lockAnswers = {"HTTP/1.1 405 Method Not Allowed"}; },
         true,
         {"OPTIONS", "LOCK"},
         {"<none>"},
         2},
        {"NotImplementedWritesWithout",
         [](ScriptedBox& box) { box.lockAnswers = {"HTTP/1.1 501 Not Implemented"}; },
         true,
         {"OPTIONS", "LOCK"},
         {"<none>"},
         2},
        {"ARefusedWriteGivesItBack",
         [](ScriptedBox& box) { box.iPutStatus = 403; },
         false,
         {"OPTIONS", "LOCK", "UNLOCK"},
         {strToken},
         2,
         UpdateOutcome::Failed},
        {"AWriteWithoutAnswerGivesItBack",
         [](ScriptedBox& box) { box.putAnswers = {{""}}; },
         false,
         {"OPTIONS", "LOCK", "UNLOCK"},
         {strToken},
         3,
         UpdateOutcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedBox box(ScriptedBox::Tags::Strong);
        box.fOffersLocks = true;
        c.setUp(box);
        ScriptedServer server(
            [&](const ScriptedServer::Request& request) { return box.Answer(request); });
        TempDir app;
        FakeDesktop desk;
        Inbox inbox(desk.Services(false), app.Str());
        inbox.UseSettings({.strServerRoot = server.URL("")});
        const UpdateResult result = inbox.UpdateDocStatus("b", "n", false, true);
        std::lock_guard<std::mutex> lock(box.m_mutex);
        EXPECT_EQ(result.fDone, c.fDone) << result.strWhy;
        EXPECT_EQ(result.outcome, c.outcome) << result.strWhy;
        EXPECT_EQ(box.others, c.others);
        EXPECT_EQ(box.ifHeaders, c.ifHeaders);
        EXPECT_EQ(box.iGets, c.iGets);
        EXPECT_FALSE(box.fLocked) << "the lock was given back";
        for (const std::string& strUnlock : box.unlockTokens)
            EXPECT_EQ(strUnlock, "<urn:uuid:scripted>");
        if (c.fDone) {
            EXPECT_EQ(Describe(box.strFile), "parvane_box|ann Ben|document=old:no document=n:yes");
        }
    }
    // The answer about locks is kept for the root: a second change asks no more.
    ScriptedBox box(ScriptedBox::Tags::Strong);
    ScriptedServer server(
        [&](const ScriptedServer::Request& request) { return box.Answer(request); });
    TempDir app;
    FakeDesktop desk;
    Inbox inbox(desk.Services(false), app.Str());
    inbox.UseSettings({.strServerRoot = server.URL("")});
    EXPECT_TRUE(inbox.UpdateDocStatus("b", "n", false, true));
    EXPECT_TRUE(inbox.UpdateDocStatus("b", "m", false, true));
    std::lock_guard<std::mutex> lock(box.m_mutex);
    EXPECT_EQ(box.others, std::vector<std::string>{"OPTIONS"});
    EXPECT_EQ(box.iPuts, 2);
}

// A server that says "not now" for ever: a reported failure within a few
// seconds, with the status in it; and one that asks for a pause gets it,
// up to a cap.
TEST(UpdateDocStatusScripted, NotNowIsBoundedAndRetryAfterHonoured) {
    struct Case {
        const char* name;
        std::function<void(ScriptedBox&)> setUp;
        bool fDone;
        double dMinSeconds;
        int iMaxRequests;    // GETs and PUTs: the bound on "not now" pauses (16) shows
        const char* pszWhy;  // in the reason, when it fails
    };
    const Case cases[] = {
        {"LockedForever", [](ScriptedBox& box) { box.iPutStatus = 423; }, false, 0.5, 2 * 17,
         "423"},
        {"ReadsBusyForever",
         [](ScriptedBox& box) {
             for (int i = 0; i < 100; ++i)
                 box.getAnswers.push_back({"HTTP/1.1 503 Service Unavailable"});
         },
         false, 0.5, 17, "503"},
        {"RetryAfterOneSecond",
         [](ScriptedBox& box) {
             box.putAnswers = {{"HTTP/1.1 503 Service Unavailable", {"Retry-After: 1"}}};
         },
         true, 0.95, 5, ""},
        {"RetryAfterAnHourIsCapped",
         [](ScriptedBox& box) {
             box.putAnswers = {{"HTTP/1.1 429 Too Many Requests", {"Retry-After: 3600"}}};
         },
         true, 1.5, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedBox box(ScriptedBox::Tags::Strong);
        c.setUp(box);
        ScriptedServer server(
            [&](const ScriptedServer::Request& request) { return box.Answer(request); });
        TempDir app;
        FakeDesktop desk;
        Inbox inbox(desk.Services(false), app.Str());
        inbox.UseSettings({.strServerRoot = server.URL("")});
        const auto started = std::chrono::steady_clock::now();
        const UpdateResult result = inbox.UpdateDocStatus("b", "n", false, true);
        const double dSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(result.fDone, c.fDone) << result.strWhy;
        EXPECT_GE(dSeconds, c.dMinSeconds);
        {
            std::lock_guard<std::mutex> lock(box.m_mutex);
            EXPECT_LE(box.iGets + box.iPuts, c.iMaxRequests);
        }
        // An hour asked for is waited as the cap (2 s): far below an hour,
        // with a margin no busy machine reaches.
        EXPECT_LT(dSeconds, 120);
        EXPECT_NE(result.strWhy.find(c.pszWhy), std::string::npos) << result.strWhy;
        EXPECT_EQ(result.strWhy.find(".."), std::string::npos) << result.strWhy;
        EXPECT_GT(desk.pump.iCalls, 10) << "events handled while waiting";
    }
}

// What differs between servers lives in the policy: one that reports a lost
// race as 500 and wants its tags unquoted gets a policy saying so, and every
// box-file change of the inbox follows it.
TEST(UpdateDocStatusScripted, TheInboxsServerPolicyDecides) {
    class QuirkyServer : public ServerPolicy {
    public:
        bool IsLostRace(const HttpResponse& written) const override {
            return ServerPolicy::IsLostRace(written) ||
                   (!written.fTransportError && written.iStatus == 500);
        }
        std::string IfMatchFor(const std::string& strETag) const override {
            std::string strTag = ServerPolicy::IfMatchFor(strETag);
            if (strTag.size() >= 2 && strTag.front() == '"')
                strTag = strTag.substr(1, strTag.size() - 2);
            return strTag;
        }
    };
    const QuirkyServer quirky;
    for (const bool fQuirky : {false, true}) {
        SCOPED_TRACE(fQuirky ? "quirky policy" : "usual policy");
        ScriptedBox box(ScriptedBox::Tags::Strong);
        box.putAnswers = {{"HTTP/1.1 500 Internal Server Error"}};
        box.fHonourIfMatch = false;
        ScriptedServer server(
            [&](const ScriptedServer::Request& request) { return box.Answer(request); });
        TempDir app;
        FakeDesktop desk;
        Inbox inbox(desk.Services(false), app.Str());
        inbox.UseSettings({.strServerRoot = server.URL("")});
        if (fQuirky) inbox.UseServerPolicy(&quirky);
        const UpdateResult result = inbox.UpdateDocStatus("b", "n", false, true);
        std::lock_guard<std::mutex> lock(box.m_mutex);
        EXPECT_EQ(result.fDone, fQuirky) << result.strWhy;
        EXPECT_EQ(box.iPuts, fQuirky ? 2 : 1);
        EXPECT_EQ(box.ifMatches.front(), fQuirky ? "v1" : "\"v1\"");
    }
}

TEST(UpdateDocStatusScripted, WaitingKeepsTheDesktopResponsive) {
    ScriptedBox box(ScriptedBox::Tags::WeakFirst);
    box.iWeakGets = 3;
    ScriptedServer server(
        [&](const ScriptedServer::Request& request) { return box.Answer(request); });
    TempDir app;
    FakeDesktop desk;
    Inbox inbox(desk.Services(false), app.Str());
    inbox.UseSettings({.strServerRoot = server.URL("")});
    // Each weak tag is waited out for at least 150 ms; a wait that held the
    // pump would leave a stretch that long without a turn, once per weak
    // answer. One such stretch is left to a busy machine's scheduling.
    auto last = std::chrono::steady_clock::now();
    int iLongStretches = 0;
    desk.pump.onPump = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (now - last >= std::chrono::milliseconds(140)) ++iLongStretches;
        last = now;
    };
    EXPECT_TRUE(inbox.UpdateDocStatus("b", "n", false, true));
    EXPECT_GT(desk.pump.iCalls, 10);
    EXPECT_LE(iLongStretches, 1) << "of three weak answers";
}

}  // namespace
}  // namespace parvane
