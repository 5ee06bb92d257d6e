// SPDX-License-Identifier: GPL-3.0-or-later
// A change written into a box file's text as read, beside the whole rewrite
// of the same change: the file must read the same, and where the text was
// edited, keep every byte the change does not name.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "BoxEditCheck.h"
#include "BoxServer.h"
#include "FakeDesktop.h"
#include "Inbox.h"
#include "TempDir.h"
#include "box/BoxFileStore.h"
#include "xml/Xml.h"

using namespace parvane;
using test::BoxEditStep;

namespace {

const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<box>\n  <box_list>\n    "
    "<boxname>ann</boxname>\n  </box_list>\n  <documents>\n";
const std::string kTail = "  </documents>\n</box>\n";

std::string Entry(const std::string& strName, bool fNew = false) {
    return "    <document new=\"" + std::string(fNew ? "yes" : "no") + "\">" + strName +
           "</document>\n";
}

const std::string kThree = kHead + Entry("a") + Entry("b", true) + Entry("c") + kTail;

// The way the text written is made: the edits in the text as read, or the
// whole rewrite where they cannot say the change for certain.
enum class Path { Edited, Whole };

struct Case {
    const char* name;
    std::string text;
    std::vector<BoxEditStep> steps;
    Path path;
};

}  // namespace

// Each shape a box file comes in, each change the store makes on it: both
// ways read the same, and the edits keep every other byte as read.
TEST(BoxFileEdits, TheEditsReadAsTheRewriteAndKeepTheRest) {
    const Case cases[] = {
        {"AddedNew", kThree, {{"d.pdf", false, true}}, Path::Edited},
        {"AddedRead", kThree, {{"d.pdf", false, false}}, Path::Edited},
        {"MarkedReadMovesToTheEnd", kThree, {{"a", false, false}}, Path::Edited},
        // The entry the new one is indented as lost its neighbour: its place
        // is no longer sure, so the file is written whole.
        {"MarkedBesideTheLast", kThree, {{"b", false, false}}, Path::Whole},
        {"MarkedNew", kThree, {{"a", false, true}}, Path::Edited},
        {"FirstRemoved", kThree, {{"a", true, false}}, Path::Edited},
        {"MiddleRemoved", kThree, {{"b", true, false}}, Path::Edited},
        {"LastRemoved", kThree, {{"c", true, false}}, Path::Edited},
        {"ANameGivenTwiceRemoved",
         kHead + Entry("a") + Entry("x", true) + Entry("a", true) + Entry("y") + kTail,
         {{"a", true, false}},
         Path::Edited},
        {"ANameGivenTwiceMarked",
         kHead + Entry("a") + Entry("x", true) + Entry("a", true) + Entry("y") + Entry("z") + kTail,
         {{"a", false, false}},
         Path::Edited},
        {"SeveralRemovedInOneChange",
         kHead + Entry("a") + Entry("b") + Entry("c") + Entry("d") + kTail,
         {{"b", true, false}, {"d", true, false}},
         Path::Edited},
        {"SeveralRemovedSideBySide",
         kHead + Entry("a") + Entry("b") + Entry("c") + Entry("d") + kTail,
         {{"b", true, false}, {"d", true, false}, {"a", true, false}},
         Path::Whole},
        {"NamesWithEntities",
         kHead + Entry("z") + Entry("a &amp; b &lt;c&gt; &#x41;&#66;") + Entry("q") + kTail,
         {{"a & b <c> AB", true, false}},
         Path::Edited},
        {"NamesWithEntitiesAdded",
         kHead + Entry("z") + Entry("a &amp; b") + kTail,
         {{"d & \"e\" <f> 'g'", false, true}},
         Path::Edited},
        // Written raw, a carriage return would read as a line feed: the name
        // would not be the one sent.
        {"ANameWithACarriageReturnAdded", kThree, {{"d\re.pdf", false, true}}, Path::Whole},
        {"ANameWithACarriageReturnRemoved",
         kHead + Entry("a") + Entry("d&#13;e") + kTail,
         {{"d\re", true, false}},
         Path::Edited},
        // Whether white space stood beside the section, the parse for
        // reading does not tell: a file with one is changed whole.
        {"ACdataEntryKept",
         kHead + "    <document new=\"no\"><![CDATA[c<d>]]></document>\n" + Entry("a") +
             Entry("b") + Entry("e") + kTail,
         {{"b", true, false}},
         Path::Whole},
        {"ACdataEntryBesideTheChange",
         kHead + Entry("a") + "    <document new=\"no\"><![CDATA[c<d>]]></document>\n" +
             Entry("e") + kTail,
         {{"a", true, false}, {"f", false, true}},
         Path::Whole},
        {"ACdataEntryRemoved",
         kHead + Entry("a") + "    <document new=\"no\"><![CDATA[c<d>]]></document>\n" +
             Entry("e") + kTail,
         {{"c<d>", true, false}},
         Path::Whole},
        {"CommentsAndInstructionsKept",
         kHead + "    <!-- first -->\n" + Entry("a") + Entry("b") + "    <?note keep?>\n" +
             Entry("c") + Entry("d") + "    <!-- <document new=\"no\">c</document> -->\n" +
             Entry("e") + Entry("f") + kTail,
         {{"d", true, false}, {"g", false, true}},
         Path::Edited},
        {"ACommentBesideTheChange",
         kHead + "    <!-- first -->\n" + Entry("a") + Entry("b") + kTail,
         {{"a", true, false}},
         Path::Whole},
        {"ACommentLastInTheList",
         kHead + Entry("a") + "    <!-- last -->\n" + kTail,
         {{"b", false, true}},
         Path::Whole},
        {"CarriageReturnsAndLineFeeds",
         "<box>\r\n  <documents>\r\n    <document new=\"no\">a</document>\r\n    <document "
         "new=\"no\">b</document>\r\n  </documents>\r\n</box>\r\n",
         {{"a", true, false}, {"c", false, true}},
         Path::Whole},
        {"Tabs",
         "<box>\n\t<documents>\n\t\t<document new=\"no\">a</document>\n\t\t<document "
         "new=\"no\">b</document>\n\t</documents>\n</box>",
         {{"b", true, false}, {"c", false, true}},
         Path::Edited},
        {"AByteOrderMark", "\xEF\xBB\xBF" + kThree, {{"d", false, true}}, Path::Whole},
        {"LatinOneDeclared",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<box>\n  <documents>\n    <document "
         "new=\"no\">caf\xE9</document>\n    <document new=\"no\">b</document>\n  "
         "</documents>\n</box>\n",
         {{"b", true, false}},
         Path::Whole},
        // An encoding pugixml does not know is read as UTF-8, as its places are.
        {"AnUnknownEncodingDeclared",
         "<?xml version=\"1.0\" encoding=\"x-unknown\"?>\n<box>\n  <documents>\n    <document "
         "new=\"no\">a</document>\n    <document new=\"no\">b</document>\n  "
         "</documents>\n</box>\n",
         {{"b", true, false}, {"c", false, false}},
         Path::Edited},
        {"AnEmptyList", kHead + kTail, {{"a", false, true}}, Path::Whole},
        {"ASelfClosingList", "<box>\n  <documents/>\n</box>\n", {{"a", false, true}}, Path::Whole},
        {"EmptiedByTheChange", kHead + Entry("a") + kTail, {{"a", true, false}}, Path::Whole},
        {"CompactAdded",
         "<box><documents><document new=\"no\">a</document></documents></box>",
         {{"b", false, true}},
         Path::Whole},
        {"CompactRemoved",
         "<box><documents><document new=\"no\">a</document><document "
         "new=\"no\">b</document></documents></box>",
         {{"a", true, false}},
         Path::Edited},
        {"TheListDeeperDown",
         "<box>\n  <wrap>\n    <documents>\n      <document new=\"no\">a</document>\n      "
         "<document new=\"no\">b</document>\n    </documents>\n  </wrap>\n</box>\n",
         {{"b", true, false}, {"c", false, true}},
         Path::Edited},
        {"AnEntryInsideAnotherElementOfTheList",
         kHead + Entry("b") + "    <other><document new=\"no\">a</document></other>\n" +
             Entry("c") + Entry("a") + Entry("d") + kTail,
         {{"a", true, false}},
         Path::Edited},
        {"TagsWrittenOddly",
         "<?xml version='1.0'?>\n<!DOCTYPE box>\n<box>\n  <documents>\n    <document new='no' "
         ">x</document >\n    <document\n      new=\"yes\">it&apos;s</document>\n    <document "
         "new=\"no\">last</document>\n  </documents>\n</box>\n<!-- after -->\n",
         {{"it's", true, false}},
         Path::Edited},
        {"TagsWrittenOddlyAdded",
         "<?xml version='1.0'?>\n<!DOCTYPE box>\n<box>\n  <documents>\n    <document new='no' "
         ">x</document >\n    <document\n      new=\"yes\">it&apos;s</document>\n    <document "
         "new=\"no\">last</document>\n  </documents>\n</box>\n<!-- after -->\n",
         {{"y", false, true}},
         Path::Edited},
        {"AnEmptyEntryRemoved",
         kHead + Entry("a") + "    <document new=\"no\"/>\n" + Entry("b") + kTail,
         {{"", true, false}},
         Path::Edited},
        {"TextBesideTheEntries",
         kHead + Entry("a") + "    stray\n" + Entry("b") + kTail,
         {{"b", true, false}},
         Path::Whole},
        // The reading parse drops the white space between the comments, so
        // the entry's name there is not the one the whole file gives it.
        {"AnEntryWithMarkupInside",
         kHead + Entry("a") + "    <document new=\"no\">b<!--c--> <!--d-->d</document>\n" +
             Entry("e") + kTail,
         {{"b d", false, true}},
         Path::Whole},
        {"AnEntryWithMarkupInsideAwayFromTheChange",
         kHead + Entry("a") + "    <document new=\"no\">b<!--c--> <!--d-->d</document>\n" +
             Entry("e") + Entry("f") + kTail,
         {{"b d", false, true}},
         Path::Whole},
        // White space beside a CDATA section is dropped by the parse for
        // reading, which then reads the name without it.
        {"ACdataEntryAfterWhiteSpace",
         kHead + Entry("a") + "    <document new=\"no\">  <![CDATA[c<d>]]></document>\n" +
             Entry("e") + Entry("f") + kTail,
         {{"  c<d>", false, true}},
         Path::Whole},
        {"AnEntryWithMarkupInsideRemoved",
         kHead + Entry("a") + "    <document new=\"no\">b<!--c--> <!--d-->d</document>\n" +
             Entry("e") + kTail,
         {{"b d", true, false}},
         Path::Whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::size_t iRoom : {std::size_t{0}, std::size_t{4096}}) {
            const test::BoxEditOutcome outcome = test::CheckBoxEdit(c.text, c.steps, iRoom);
            ASSERT_TRUE(outcome.fRead);
            for (const std::string& strFault : outcome.faults) ADD_FAILURE() << strFault;
            EXPECT_EQ(outcome.fEdited, c.path == Path::Edited)
                << "written:\n"
                << outcome.strWritten << "\nrewritten:\n"
                << outcome.strRewritten;
            EXPECT_NE(outcome.strWritten, c.text);
        }
    }
}

// A text that is not a box file with a documents list is changed neither way.
TEST(BoxFileEdits, NoListNoChange) {
    for (const std::string& strText :
         {std::string("<box><box_list><boxname>x</boxname></box_list></box>"),
          std::string("<box><documents><document>a</document></box>"), std::string()}) {
        SCOPED_TRACE(strText);
        EXPECT_FALSE(test::CheckBoxEdit(strText, {{"a", true, false}}).fRead);
    }
}

// The edits write exactly the change: the rest of the text, quotes and
// references as they were, is not made over as a rewrite would.
TEST(BoxFileEdits, TheTextWrittenByTheEdits) {
    const std::string strText =
        "<?xml version='1.0'?>\n<box>\n  <documents>\n    <document new='no'>it&apos;s</document>\n"
        "    <document new=\"no\">&#x41;b</document>\n    <document new=\"no\">c</document>\n  "
        "</documents>\n</box>\n";
    const test::BoxEditOutcome outcome =
        test::CheckBoxEdit(strText, {{"it's", true, false}, {"x", false, true}});
    EXPECT_TRUE(outcome.faults.empty());
    ASSERT_TRUE(outcome.fEdited);
    EXPECT_EQ(outcome.strWritten,
              "<?xml version='1.0'?>\n<box>\n  <documents>\n    <document "
              "new=\"no\">&#x41;b</document>\n    <document new=\"no\">c</document>\n    "
              "<document new=\"yes\">x</document>\n  </documents>\n</box>\n");
    EXPECT_NE(outcome.strRewritten, outcome.strWritten);
}

namespace {

class BoxFileEditsOn : public ::testing::TestWithParam<std::string> {};

}  // namespace

// An entry with markup inside is named as the whole file names it, not as
// a parse for reading (which drops the white space between its comments)
// would: the store's changes find it, on every server.
TEST_P(BoxFileEditsOn, AnEntryWithMarkupInsideIsFoundByItsWholeName) {
    const std::unique_ptr<test::BoxServer> server = test::MakeBoxServer(GetParam());
    ASSERT_TRUE(server->IsRunning()) << server->Why();
    test::TempDir app;
    test::FakeDesktop desk;
    Inbox inbox(desk.Services(false), app.Str());
    inbox.UseSettings({.strServerRoot = server->Root()});
    const std::string strFile = kHead + Entry("a") +
                                "    <document new=\"yes\">b<!--c--> <!--d-->d</document>\n" +
                                Entry("e") + Entry("f") + kTail;
    struct Change {
        const char* name;
        BoxChange change;
        const char* after;  // the names and marks listed afterwards
    };
    const Change changes[] = {
        {"Removed", changes::Remove("b d"), "a:no e:no f:no"},
        {"MarkedRead", changes::StatusOfListed("b d", false, "gone"), "a:no e:no f:no b d:no"},
        {"Sent", changes::Status("b d", false, true), "a:no e:no f:no b d:yes"},
    };
    int iCase = 0;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        const std::string strBox = "markup" + std::to_string(++iCase);
        server->Write("boxes/" + strBox + ".box", strFile);
        const UpdateResult result = BoxFileStore(inbox).Update(strBox, c.change);
        EXPECT_TRUE(result.fDone) << result.strWhy;
        EXPECT_TRUE(result.fWritten);
        XmlDocument after;
        ASSERT_TRUE(after.LoadXML(test::ReadFile(server->DocRoot() / "boxes" / (strBox + ".box"))));
        std::string strListed;
        for (const XmlElement& entry :
             after.SelectFirstAnywhere("documents").SelectNodes("document"))
            strListed += (strListed.empty() ? "" : " ") + entry.Text() + ":" +
                         entry.GetAttribute("new").value_or("-");
        EXPECT_EQ(strListed, c.after);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, BoxFileEditsOn, ::testing::ValuesIn(test::BoxServerKinds()),
                         [](const auto& info) { return info.param; });

// The fuzz target's seeds and findings, each with changes drawn as the
// target draws them: sound every time, and edited often enough to tell.
TEST(BoxFileEdits, TheFuzzCorpusReplays) {
    const std::filesystem::path corpus =
        std::filesystem::path(PARVANE_SOURCE_DIR) / "fuzz" / "corpus" / "box_edits";
    int iFiles = 0;
    int iEdited = 0;
    int iWhole = 0;
    for (const auto& file : std::filesystem::directory_iterator(corpus)) {
        ++iFiles;
        const std::string strText = test::ReadFile(file.path());
        SCOPED_TRACE(file.path().filename().string());
        std::minstd_rand rng(static_cast<std::uint32_t>(std::hash<std::string>{}(strText)));
        for (int iRound = 0; iRound < 40; ++iRound) {
            const std::vector<BoxEditStep> steps = test::DrawSteps(strText, rng);
            const test::BoxEditOutcome outcome =
                test::CheckBoxEdit(strText, steps, test::DrawRoom(rng));
            for (const std::string& strFault : outcome.faults) ADD_FAILURE() << strFault;
            if (!outcome.fRead) continue;
            ++(outcome.fEdited ? iEdited : iWhole);
        }
    }
    EXPECT_GE(iFiles, 10);
    EXPECT_GT(iEdited, 40);
    EXPECT_GT(iWhole, 40);
}
