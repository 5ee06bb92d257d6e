// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>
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

// The text after the steps, as edits of the text read; nothing when the
// edits were given up.
std::optional<std::string> Spliced(const std::string& strText, const std::vector<Step>& steps,
                                   std::string* pstrRewritten) {
    XmlDocument doc;
    EXPECT_TRUE(doc.LoadXML(strText));
    XmlElement documents = doc.SelectFirstAnywhere("documents");
    EXPECT_TRUE(documents);
    XmlTextEdits edits;
    for (const Step& step : steps)
        ApplyStatus(documents, step.doc, step.fRemove, step.fNew, &edits);
    *pstrRewritten = doc.Xml();
    if (!doc.ReadAsUtf8()) return std::nullopt;
    return edits.Apply(strText);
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
        {"SeveralSteps", strThree, {{"a", true, false}, {"c", true, false}, {"e", false, true}}},
        {"NamesThatNeedEscaping",
         kHead + Entry("a &amp; b &lt;c&gt;", false) + Entry("z", false) + kTail,
         {{"a & b <c>", true, false}, {"d & \"e\" <f>", false, true}}},
        {"CompactTakenOut",
         "<box><documents><document new=\"no\">a</document><document "
         "new=\"no\">b</document></documents></box>",
         {{"a", true, false}}},
        {"TabsAndNoDeclaration",
         "<box>\n\t<documents>\n\t\t<document new=\"no\">a</document>\n\t</documents>\n</box>",
         {{"b", false, true}}},
        {"EntriesWithMoreInside",
         kHead + "    <document new=\"no\"><!-- old -->a</document>\n" + Entry("b", true) + kTail,
         {{"b", true, false}, {"c", false, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The premise: the file round-trips as it is.
            XmlDocument doc;
            ASSERT_TRUE(doc.LoadXML(c.text));
            ASSERT_EQ(doc.Xml(), c.text);
        }
        std::string strRewritten;
        const std::optional<std::string> spliced = Spliced(c.text, c.steps, &strRewritten);
        ASSERT_TRUE(spliced.has_value());
        EXPECT_EQ(*spliced, strRewritten);
        EXPECT_NE(*spliced, c.text);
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
        {"CompactLastTakenOut",
         "<box><documents><document new=\"no\">a</document><document "
         "new=\"no\">b</document></documents></box>",
         {{"b", true, false}}},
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

// Edits made on one text do not go into another: the places they name do
// not hold what they held.
TEST(XmlTextEdits, NotAppliedToAnotherText) {
    const std::string strText = kHead + Entry("a", false) + Entry("b", false) + kTail;
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadXML(strText));
    XmlElement documents = doc.SelectFirstAnywhere("documents");
    XmlTextEdits edits;
    ApplyStatus(documents, "a", true, false, &edits);
    ApplyStatus(documents, "c", false, true, &edits);
    ASSERT_TRUE(edits.Usable());
    ASSERT_TRUE(edits.Apply(strText).has_value());
    EXPECT_FALSE(edits.Apply(strText.substr(0, 40)).has_value());
    EXPECT_FALSE(edits.Apply("  " + strText).has_value());
    EXPECT_FALSE(edits.Apply(std::string()).has_value());
    edits.Clear();
    EXPECT_FALSE(edits.Usable());
    EXPECT_FALSE(edits.Apply(strText).has_value());
}
