// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "box/BoxFile.h"
#include "xml/Xml.h"
#include "xml/XmlTextEdits.h"

using namespace parvane;

namespace {

struct Step {
    const char* doc;
    bool fRemove;
    bool fNew;
};

// The text after the steps, as edits of the text read (parsed for reading,
// without white space between elements, or with all of it); nothing when
// the edits were given up. *pstrRewritten: the rewrite of the tree read
// whole and changed the same way.
std::optional<std::string> Spliced(const std::string& strText, const std::vector<Step>& steps,
                                   std::string* pstrRewritten, XmlKeep keep = XmlKeep::Content) {
    XmlDocument whole;
    EXPECT_TRUE(whole.LoadXML(strText));
    XmlElement wholeDocuments = whole.SelectFirstAnywhere("documents");
    for (const Step& step : steps) ApplyStatus(wholeDocuments, step.doc, step.fRemove, step.fNew);
    *pstrRewritten = whole.Xml();

    XmlDocument doc;
    EXPECT_TRUE(doc.LoadXML(strText, keep));
    XmlElement documents = doc.SelectFirstAnywhere("documents");
    EXPECT_TRUE(documents);
    XmlTextEdits edits;
    edits.SetText(&strText);
    for (const Step& step : steps)
        ApplyStatus(documents, step.doc, step.fRemove, step.fNew, &edits);
    // The tree changes as the whole one did, white space aside.
    for (const Step& step : steps)
        EXPECT_EQ(HoldsStatus(documents, step.doc, step.fRemove, step.fNew),
                  HoldsStatus(wholeDocuments, step.doc, step.fRemove, step.fNew));
    if (!doc.ReadAsUtf8()) return std::nullopt;
    std::optional<std::string> spliced = edits.Apply(strText);
    std::string strInPlace = strText;
    EXPECT_EQ(edits.ApplyInPlace(strInPlace), spliced.has_value());
    EXPECT_EQ(strInPlace, spliced.value_or(strText));
    return spliced;
}

const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<box>\n  <box_list>\n    "
    "<boxname>ann</boxname>\n  </box_list>\n  <documents>\n";
const std::string kTail = "  </documents>\n</box>\n";
std::string Entry(const std::string& strName, bool fNew) {
    return "    <document new=\"" + std::string(fNew ? "yes" : "no") + "\">" + strName +
           "</document>\n";
}

}  // namespace

// A file that a rewrite gives back byte for byte gets from the edits exactly
// what the rewrite of the changed tree gives.
TEST(XmlTextEdits, TheSameAsTheRewriteOfTheChangedTree) {
    const std::string strThree =
        kHead + Entry("a", false) + Entry("b", true) + Entry("c", false) + kTail;
    struct Case {
        const char* name;
        std::string text;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"Listed", strThree, {{"d.pdf", false, true}}},
        {"FirstTakenOut", strThree, {{"a", true, false}}},
        {"MiddleTakenOut", strThree, {{"b", true, false}}},
        {"LastTakenOut", strThree, {{"c", true, false}}},
        {"MarkedReadMovesToTheEnd", strThree, {{"a", false, false}}},
        {"EveryEntryOfTheNameTakenOut",
         kHead + Entry("a", false) + Entry("x", true) + Entry("a", true) + Entry("x", false) +
             Entry("a", false) + kTail,
         {{"a", true, false}}},
        {"SeveralSteps",
         kHead + Entry("a", false) + Entry("b", true) + Entry("c", false) + Entry("d", false) +
             kTail,
         {{"b", true, false}, {"e", false, true}, {"d", true, false}}},
        {"CompactLastTakenOut",
         "<box><documents><document new=\"no\">a</document><document "
         "new=\"no\">b</document></documents></box>",
         {{"b", true, false}}},
        {"NamesThatNeedEscaping",
         kHead + Entry("z", false) + Entry("a &amp; b &lt;c&gt;", false) + kTail,
         {{"a & b <c>", true, false}, {"d & \"e\" <f>", false, true}}},
        {"CompactTakenOut",
         "<box><documents><document new=\"no\">a</document><document "
         "new=\"no\">b</document></documents></box>",
         {{"a", true, false}}},
        {"TabsAndNoDeclaration",
         "<box>\n\t<documents>\n\t\t<document new=\"no\">a</document>\n\t</documents>\n</box>",
         {{"b", false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The premise: the file round-trips as it is.
            XmlDocument doc;
            ASSERT_TRUE(doc.LoadXML(c.text));
            ASSERT_EQ(doc.Xml(), c.text);
        }
        for (const XmlKeep keep : {XmlKeep::Content, XmlKeep::All}) {
            std::string strRewritten;
            const std::optional<std::string> spliced =
                Spliced(c.text, c.steps, &strRewritten, keep);
            ASSERT_TRUE(spliced.has_value());
            EXPECT_EQ(*spliced, strRewritten);
            EXPECT_NE(*spliced, c.text);
        }
    }
}

// What the rewrite would change outside the entry that changes (the quotes
// of a declaration, a reference written otherwise) stays as it was read.
TEST(XmlTextEdits, BytesOutsideTheChangeStayAsRead) {
    const std::string strBefore =
        "<?xml version='1.0'?>\n<box>\n  <documents>\n    <document new='no'>it&apos;s</document>\n"
        "    <document new=\"no\">&#x41;b</document>\n  </documents>\n</box>\n";
    std::string strRewritten;
    const std::optional<std::string> listed =
        Spliced(strBefore, {{"c", false, true}}, &strRewritten);
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(
        *listed,
        "<?xml version='1.0'?>\n<box>\n  <documents>\n    <document new='no'>it&apos;s</document>\n"
        "    <document new=\"no\">&#x41;b</document>\n    <document new=\"yes\">c</document>\n"
        "  </documents>\n</box>\n");
    EXPECT_NE(strRewritten, *listed);
    // The same document as the rewrite's, read back.
    XmlDocument again;
    ASSERT_TRUE(again.LoadXML(*listed));
    EXPECT_EQ(again.Xml(), strRewritten);

    const std::optional<std::string> removed =
        Spliced(strBefore, {{"it's", true, false}}, &strRewritten);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(
        *removed,
        "<?xml version='1.0'?>\n<box>\n  <documents>\n    <document new=\"no\">&#x41;b</document>\n"
        "  </documents>\n</box>\n");
}

// What the edits cannot say is written whole: a compact file, a list
// emptied or empty (their white space changes too), a text that is not the
// UTF-8 one the nodes were read from.
TEST(XmlTextEdits, GivenUpWhereTheyCannotSayTheChange) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"Compact",
         "<box><documents><document new=\"no\">a</document></documents></box>",
         {{"b", false, true}}},
        // The entry whose indentation the new one takes lost its neighbour
        // in the same change: its place in the text is no longer sure.
        {"ARemovalBesideTheEntryThatIndents",
         kHead + Entry("a", false) + Entry("b", true) + Entry("c", false) + kTail,
         {{"a", true, false}, {"c", true, false}, {"e", false, true}}},
        {"AnEntryWithMarkupInside",
         kHead + "    <document new=\"no\"><!-- old -->a</document>\n" + Entry("b", true) + kTail,
         {{"b", true, false}, {"c", false, true}}},
        {"Emptied", kHead + Entry("a", false) + kTail, {{"a", true, false}}},
        {"EmptyList", kHead + kTail, {{"a", false, true}}},
        {"EmptyElement", "<box>\n  <documents/>\n</box>\n", {{"a", false, true}}},
        {"LatinOne",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<box>\n  <documents>\n    <document "
         "new=\"no\">caf\xE9</document>\n  </documents>\n</box>\n",
         {{"b", false, true}}},
        {"ByteOrderMark", "\xEF\xBB\xBF" + kHead + Entry("a", false) + kTail, {{"b", false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string strRewritten;
        EXPECT_FALSE(Spliced(c.text, c.steps, &strRewritten).has_value());
        EXPECT_FALSE(strRewritten.empty());
    }
}

// Edits that do not fit the text they are applied to are not applied.
TEST(XmlTextEdits, OnlyEditsThatFitTheTextAreApplied) {
    const std::string strText = "0123456789";
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, std::size_t>> cuts;
        std::vector<std::pair<std::size_t, std::string>> inserts;
        std::optional<std::string> result;
    };
    const Case cases[] = {
        {"CutAndInsert", {{2, 4}}, {{8, "ab"}}, "014567ab89"},
        {"InsertWhereACutStarts", {{2, 4}}, {{2, "x"}}, "01x456789"},
        {"InsertWhereACutEnds", {{2, 4}}, {{4, "x"}}, "01x456789"},
        {"TwoInsertsInTheirOrder", {}, {{5, "a"}, {5, "b"}}, "01234ab56789"},
        {"AtTheEnd", {{9, 10}}, {{10, "!"}}, "012345678!"},
        {"Overlapping", {{2, 5}, {4, 6}}, {}, std::nullopt},
        {"InsertInACut", {{2, 5}}, {{3, "x"}}, std::nullopt},
        {"PastTheEnd", {{8, 11}}, {}, std::nullopt},
        {"InsertPastTheEnd", {}, {{11, "x"}}, std::nullopt},
        {"Nothing", {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlTextEdits edits;
        for (const auto& [iFrom, iTo] : c.cuts) edits.Cut(iFrom, iTo);
        for (const auto& [iAt, str] : c.inserts) edits.Insert(iAt, str);
        EXPECT_EQ(edits.Apply(strText), c.result);
        // In the text itself the same, with room for it or without.
        for (const std::size_t iRoom : {std::size_t{0}, std::size_t{64}}) {
            std::string strInPlace = strText;
            strInPlace.reserve(strText.size() + iRoom);
            const bool fApplied = edits.ApplyInPlace(strInPlace);
            EXPECT_EQ(fApplied, c.result.has_value());
            EXPECT_EQ(strInPlace, c.result.value_or(strText));
        }
    }
    XmlTextEdits edits;
    edits.Cut(1, 2);
    ASSERT_TRUE(edits.Usable());
    edits.GiveUp();
    EXPECT_FALSE(edits.Apply(strText).has_value());
    edits.Clear();
    EXPECT_FALSE(edits.Usable());
    edits.Cut(3, 3);  // an empty cut is not one that was meant
    EXPECT_FALSE(edits.Usable());
}

// A text changed since the parse gives up rather than edit the wrong bytes.
TEST(XmlTextEdits, PlacesAreCheckedInTheText) {
    const std::string strText = kHead + Entry("a", false) + Entry("b", false) + kTail;
    for (const std::string& strOther :
         {std::string(" ") + strText, strText.substr(0, strText.size() - 30), std::string()}) {
        XmlDocument doc;
        ASSERT_TRUE(doc.LoadXML(strText, XmlKeep::Content));
        XmlElement documents = doc.SelectFirstAnywhere("documents");
        XmlTextEdits edits;
        edits.SetText(&strOther);
        ApplyStatus(documents, "a", true, false, &edits);
        ApplyStatus(documents, "c", false, true, &edits);
        EXPECT_FALSE(edits.Usable()) << strOther;
        // The tree is changed all the same.
        EXPECT_FALSE(ListsDocument(documents, "a"));
        EXPECT_TRUE(ListsDocument(documents, "c"));
    }
}

// Changes drawn at random on files laid out in the ways box files are: the
// edits either give exactly the rewrite or give up, never another text.
TEST(XmlTextEdits, AnyChangeGivesTheRewriteOrNothing) {
    std::mt19937 rng(20270104);
    auto draw = [&](int iBelow) { return std::uniform_int_distribution<int>(0, iBelow - 1)(rng); };
    const char* const names[] = {"a", "b", "c", "d & e"};
    int iSpliced = 0;
    int iGivenUp = 0;
    for (int iRound = 0; iRound < 400; ++iRound) {
        // One entry a line at some indentation, or compact, or entries
        // run together on a line.
        const int iLayout = draw(3);
        const std::string strIndent = draw(2) ? "    " : "\t\t";
        std::string strText = "<box>\n  <documents>";
        const int iEntries = draw(6);
        for (int i = 0; i < iEntries; ++i) {
            std::string strName = names[draw(4)];
            if (strName == "d & e") strName = "d &amp; e";
            const std::string strEntry = "<document new=\"" + std::string(draw(2) ? "yes" : "no") +
                                         "\">" + strName + "</document>";
            strText += (iLayout == 0 ? "\n" + strIndent : iLayout == 1 ? "" : " ") + strEntry;
        }
        strText += (iLayout == 1 ? "" : "\n  ") + std::string("</documents>\n</box>\n");
        std::vector<Step> steps;
        for (int i = draw(3) + 1; i > 0; --i) {
            const bool fRemove = draw(2) == 0;
            steps.push_back({names[draw(4)], fRemove, !fRemove && draw(2) == 0});
        }
        SCOPED_TRACE(strText);
        std::string strRewritten;
        const std::optional<std::string> spliced = Spliced(strText, steps, &strRewritten);
        if (spliced) {
            ++iSpliced;
            EXPECT_EQ(*spliced, strRewritten);
        } else {
            ++iGivenUp;
        }
    }
    // Many of them are said in edits (not the compact files' new entries, nor
    // emptied or empty lists); some cannot be.
    EXPECT_GT(iSpliced, 50);
    EXPECT_GT(iGivenUp, 0);
}
