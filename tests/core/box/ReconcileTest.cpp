// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Growth.h"
#include "box/Reconcile.h"
#include "lists/ListItems.h"
#include "xml/Xml.h"
#include "xml/XmlNodes.h"

namespace parvane {
namespace {

// The list as "key:icon" words, in position order.
std::string Describe(const ListItems& list) {
    std::string str;
    for (int iPos = 1; iPos <= list.Count(); ++iPos) {
        const ListItem* pItem = list.Item(iPos);
        if (!str.empty()) str += ' ';
        str += pItem->Key + ":" + std::to_string(pItem->Icon);
        EXPECT_EQ(pItem->Shown(), pItem->Key);
        EXPECT_EQ(pItem->Tag, "C") << pItem->Key;
    }
    return str;
}

void Reconcile(ListItems& boxes, ListItems& docs, const std::string& strXml) {
    XmlDocument xml;
    ASSERT_TRUE(xml.LoadXML(strXml)) << strXml;
    const XmlElement root = xml.DocumentElement();
    ReconcileList(boxes, root.SelectNodes("box_list/boxname"), false);
    ReconcileList(docs, root.SelectNodes("documents/document"), true);
}

struct Case {
    const char* name;
    const char* first;   // box file of the first refresh
    const char* second;  // box file of the next one
    const char* boxes;   // lvBoxes afterwards
    const char* docs;    // lvDocs afterwards
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"NameListedTwiceGivesOneItem", "<b/>",
     "<b><box_list><boxname>ann</boxname><boxname>ann</boxname></box_list>"
     "<documents><document new='yes'>a</document><document new='no'>a</document></documents></b>",
     "ann:1", "a:2"},
    {"NeighboursThatBothLeftAreBothRemoved",
     "<b><documents><document new='no'>a</document><document new='no'>b</document>"
     "<document new='no'>c</document><document new='no'>d</document></documents></b>",
     "<b><documents><document new='no'>a</document><document new='no'>d</document></documents></b>",
     "", "a:1 d:1"},
    {"LeadingAndTrailingRunsLeave",
     "<b><documents><document new='no'>a</document><document new='no'>b</document>"
     "<document new='no'>c</document><document new='no'>d</document></documents></b>",
     "<b><documents><document new='no'>c</document></documents></b>", "", "c:1"},
    {"NewItemsGoToTheEndInFileOrder",
     "<b><documents><document new='no'>a</document><document new='no'>b</document></documents></b>",
     "<b><documents><document new='no'>z</document><document new='no'>b</document>"
     "<document new='yes'>m</document><document new='no'>a</document></documents></b>",
     "", "a:1 b:1 z:1 m:2"},
    {"ExistingItemsKeepTheirPlacesWhenTheFileReorders",
     "<b><box_list><boxname>x</boxname><boxname>y</boxname><boxname>z</boxname></box_list></b>",
     "<b><box_list><boxname>z</boxname><boxname>y</boxname><boxname>x</boxname></box_list></b>",
     "x:1 y:1 z:1", ""},
    {"ListedIconFollowsTheFile",
     "<b><documents><document new='no'>a</document><document new='yes'>b</document>"
     "<document new='yes'>c</document><document new='no'>d</document></documents></b>",
     "<b><documents><document new='yes'>a</document><document new='no'>b</document>"
     "<document new='yes'>c</document><document>d</document></documents></b>",
     "", "a:2 b:1 c:2 d:1"},
    {"FirstOfARepeatedListedNameDecidesTheIcon",
     "<b><documents><document new='no'>a</document></documents></b>",
     "<b><documents><document new='yes'>a</document><document "
     "new='no'>a</document></documents></b>",
     "", "a:2"},
    {"IconIsTwoOnlyForExactlyYes", "<b/>",
     "<b><documents><document new='yes'>y</document><document new='Yes'>Y</document>"
     "<document new='YES'>Y2</document><document new='no'>n</document>"
     "<document new=' yes'>s</document><document>none</document></documents></b>",
     "", "y:2 Y:1 Y2:1 n:1 s:1 none:1"},
    {"NoBoxListEmptiesTheBoxList",
     "<b><box_list><boxname>x</boxname><boxname>y</boxname></box_list>"
     "<documents><document new='no'>a</document></documents></b>",
     "<b><documents><document new='no'>a</document></documents></b>", "", "a:1"},
    {"NoDocumentsEmptiesTheDocumentList",
     "<b><box_list><boxname>x</boxname></box_list>"
     "<documents><document new='no'>a</document></documents></b>",
     "<b><box_list><boxname>x</boxname></box_list></b>", "x:1", ""},
    {"NamesDifferingInCaseAreDistinct", "<b/>",
     "<b><box_list><boxname>Ann</boxname><boxname>ann</boxname></box_list></b>", "Ann:1 ann:1", ""},
    {"RootNameIsNotLookedAtAndDeeperEntriesAreNot", "<b/>",
     "<anything><box_list><boxname>x</boxname><group><boxname>deep</boxname></group></box_list>"
     "<documents><document new='yes'>a</document></documents>"
     "<other><documents><document new='yes'>hidden</document></documents></other></anything>",
     "x:1", "a:2"},
};

class Reconciliation : public ::testing::TestWithParam<Case> {};

TEST_P(Reconciliation, BringsTheListsInStep) {
    const Case& c = GetParam();
    ListItems boxes, docs;
    Reconcile(boxes, docs, c.first);
    Reconcile(boxes, docs, c.second);
    EXPECT_EQ(Describe(boxes), c.boxes);
    EXPECT_EQ(Describe(docs), c.docs);
}

INSTANTIATE_TEST_SUITE_P(Table, Reconciliation, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Counts the notices a view would turn into row signals.
struct CountingObserver : ListObserver {
    void ItemsAboutToBeInserted(int iFirst, int iLast) override {
        inserts.push_back({iFirst, iLast});
    }
    void ItemsInserted() override { ++iInserted; }
    void ItemsAboutToBeRemoved(int iFirst, int iLast) override {
        removals.push_back({iFirst, iLast});
    }
    void ItemsRemoved() override { ++iRemoved; }
    void ItemChanged(int iPos) override { changed.push_back(iPos); }
    void ItemsAboutToBeRearranged() override { ++iAboutToRearrange; }
    void ItemsRearranged(const std::vector<int>& newPositions) override {
        rearrangements.push_back(newPositions);
    }
    int Total() const {
        return int(inserts.size() + removals.size() + changed.size() + rearrangements.size()) +
               iInserted + iRemoved + iAboutToRearrange;
    }

    std::vector<std::pair<int, int>> inserts, removals;
    std::vector<int> changed;
    std::vector<std::vector<int>> rearrangements;
    int iInserted = 0, iRemoved = 0, iAboutToRearrange = 0;
};

std::string DocsFile(int iFirst, int iLast, int iStep = 1) {
    std::string str = "<b><box_list><boxname>x</boxname></box_list><documents>";
    for (int i = iFirst; i <= iLast; i += iStep) {
        str += "<document new='" + std::string(i % 3 ? "no" : "yes") + "'>d" + std::to_string(i) +
               "</document>";
    }
    return str + "</documents></b>";
}

TEST(ReconciliationNotices, UnchangedFileGivesNoNoticeAtAll) {
    ListItems boxes, docs;
    Reconcile(boxes, docs, DocsFile(1, 50));
    CountingObserver boxObserver, docObserver;
    boxes.SetObserver(&boxObserver);
    docs.SetObserver(&docObserver);
    Reconcile(boxes, docs, DocsFile(1, 50));
    EXPECT_EQ(boxObserver.Total(), 0);
    EXPECT_EQ(docObserver.Total(), 0);
    EXPECT_EQ(docs.Count(), 50);
}

TEST(ReconciliationNotices, ChangedFileIsOneRearrangement) {
    ListItems boxes, docs;
    Reconcile(boxes, docs, DocsFile(1, 10));
    CountingObserver observer;
    docs.SetObserver(&observer);
    // d3..d5 leave as one run, d9 alone; d11..d20 arrive; d6 was read
    // elsewhere (icon 2 to 1), d1 is marked new again (1 to 2).
    std::string strXml = "<b><documents>";
    for (int i : {1, 2, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}) {
        const bool fNew = i == 1 || (i % 3 == 0 && i != 6) || i > 10;
        strXml += "<document new='" + std::string(fNew ? "yes" : "no") + "'>d" + std::to_string(i) +
                  "</document>";
    }
    Reconcile(boxes, docs, strXml + "</documents></b>");
    EXPECT_TRUE(observer.inserts.empty());
    EXPECT_TRUE(observer.removals.empty());
    EXPECT_EQ(observer.iInserted + observer.iRemoved, 0);
    EXPECT_EQ(observer.iAboutToRearrange, 1);
    ASSERT_EQ(observer.rearrangements.size(), 1u);
    EXPECT_EQ(observer.rearrangements[0], (std::vector<int>{1, 2, 0, 0, 0, 3, 4, 5, 0, 6}));
    // The icons change first, at the positions of the list as it was.
    EXPECT_EQ(observer.changed, (std::vector<int>{1, 6}));
    EXPECT_EQ(docs.Count(), 16);
    EXPECT_EQ(Describe(docs),
              "d1:2 d2:1 d6:1 d7:1 d8:1 d10:1 d11:2 d12:2 d13:2 d14:2 d15:2 d16:2 d17:2 d18:2 "
              "d19:2 d20:2");
}

TEST(ReconciliationNotices, AdditionsAloneAreOneInsertion) {
    ListItems boxes, docs;
    Reconcile(boxes, docs, DocsFile(1, 10));
    CountingObserver observer;
    docs.SetObserver(&observer);
    Reconcile(boxes, docs, DocsFile(1, 20));
    ASSERT_EQ(observer.inserts.size(), 1u);
    EXPECT_EQ(observer.inserts[0], (std::pair<int, int>{11, 20}));
    EXPECT_EQ(observer.iInserted, 1);
    EXPECT_EQ(observer.Total(), 2);
    EXPECT_EQ(docs.Item(12)->Icon, 2);
}

TEST(ReconciliationScale, HundredThousandEntriesStayLinear) {
    // Every other entry leaves and as many new ones arrive: a removal or a
    // lookup that scans would make ten times the entries a hundred times
    // the work. (How fast it is: bench/run's refresh of 100,000 entries.)
    auto run = [](int iEntries) {
        ListItems docs;
        XmlDocument full, changed;
        ASSERT_TRUE(full.LoadXML(DocsFile(1, iEntries)));
        ASSERT_TRUE(changed.LoadXML(DocsFile(2, iEntries + iEntries / 2, 2)));
        const auto fullNodes = full.DocumentElement().SelectNodes("documents/document");
        const auto changedNodes = changed.DocumentElement().SelectNodes("documents/document");
        ReconcileList(docs, fullNodes, true);
        ReconcileList(docs, fullNodes, true);
        ReconcileList(docs, changedNodes, true);
        ASSERT_EQ(docs.Count(), iEntries * 3 / 4);
        EXPECT_EQ(docs.Item(1)->Key, "d2");
        EXPECT_EQ(docs.Item(iEntries / 2)->Key, "d" + std::to_string(iEntries));
        EXPECT_EQ(docs.Item(iEntries / 2 + 1)->Key, "d" + std::to_string(iEntries + 2));
    };
    const double dGrowth = test::GrowthForTenTimes(run, 10000);
    std::printf("ten times the entries: %.1f times the CPU\n", dGrowth);
    EXPECT_LT(dGrowth, test::kLinearGrowthBound);
}

// The rule the reconciliation follows, kept as plainly as it can be said:
// listed names the file gives keep their places and take the icon of their
// first entry, the others leave, and the new names follow in file order.
using Entries = std::vector<std::pair<std::string, int>>;
void FollowFile(Entries& model, const Entries& file) {
    Entries kept;
    std::set<std::string> listed, met;
    for (const auto& [strName, iIcon] : model) listed.insert(strName);
    for (const auto& entry : file) {
        if (!met.insert(entry.first).second) continue;
        if (!listed.count(entry.first)) kept.push_back(entry);  // placed below
    }
    Entries next;
    for (auto [strName, iIcon] : model) {
        if (!met.count(strName)) continue;
        for (const auto& entry : file) {
            if (entry.first == strName) {
                iIcon = entry.second;
                break;
            }
        }
        next.emplace_back(strName, iIcon);
    }
    next.insert(next.end(), kept.begin(), kept.end());
    model = next;
}

std::string Describe(const Entries& model) {
    std::string str;
    for (const auto& [strName, iIcon] : model)
        str += (str.empty() ? "" : " ") + strName + ":" + std::to_string(iIcon);
    return str;
}

std::string FileText(const Entries& file) {
    std::string str =
        "<?xml version=\"1.0\"?>\n<box>\n  <box_list>\n  </box_list>\n  <documents>\n";
    for (const auto& [strName, iIcon] : file) {
        str += "    <document new=\"" + std::string(iIcon == 2 ? "yes" : "no") + "\">" + strName +
               "</document>\n";
    }
    return str + "  </documents>\n</box>\n";
}

// Many refreshes in a row, each file a few steps from the one before
// (renames, moves, repeats, icons), with the list also changed from outside
// between some of them: the list must follow every file exactly, whatever
// it remembers of the one before.
void FollowSequence(int iEntries, const std::string& strPrefix, int iRounds) {
    std::mt19937 random(20261221);
    auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    auto name = [&](int i) { return strPrefix + std::to_string(i); };
    Entries file, model;
    for (int i = 0; i < iEntries; ++i) file.emplace_back(name(i), i % 4 == 0 ? 2 : 1);
    int iNext = 1000;
    ListItems boxes, docs;
    for (int iRound = 0; iRound < iRounds; ++iRound) {
        const std::size_t iSteps = 1 + below(6);
        for (std::size_t k = 0; k < iSteps && !file.empty(); ++k) {
            const std::size_t i = below(file.size());
            switch (below(6)) {
                case 0:
                    file[i].first = name(iNext++);
                    break;  // renamed
                case 1:
                    file.erase(file.begin() + static_cast<std::ptrdiff_t>(i));
                    break;  // gone
                case 2:
                    file.insert(file.begin() + static_cast<std::ptrdiff_t>(i), {name(iNext++), 2});
                    break;
                case 3:
                    file.push_back(file[i]);
                    file.erase(file.begin() + static_cast<std::ptrdiff_t>(i));
                    break;  // to the end
                case 4:
                    file.insert(file.begin() + static_cast<std::ptrdiff_t>(below(file.size())),
                                file[i]);
                    break;  // repeated
                default:
                    file[i].second = 3 - file[i].second;
                    break;  // read, or new again
            }
        }
        if (iRound % 5 == 3 && docs.Count() > 0) {
            // From outside: an icon, a removal, an addition.
            const int iPos = 1 + static_cast<int>(below(static_cast<std::size_t>(docs.Count())));
            switch (iRound % 3) {
                case 0:
                    docs.SetIconAt(iPos, 3 - docs.Item(iPos)->Icon);
                    model[static_cast<std::size_t>(iPos - 1)].second = docs.Item(iPos)->Icon;
                    break;
                case 1:
                    docs.Remove(iPos);
                    model.erase(model.begin() + iPos - 1);
                    break;
                default:
                    ASSERT_TRUE(docs.Add(file[below(file.size())].first + "x", "", 1) || true);
                    model.clear();
                    for (int j = 1; j <= docs.Count(); ++j)
                        model.emplace_back(docs.Item(j)->Key, docs.Item(j)->Icon);
                    break;
            }
        }
        const std::string strText = FileText(file);
        std::string strInPlace = strText;
        XmlDocument xml;
        ASSERT_TRUE(xml.LoadXMLInPlace(strInPlace)) << iRound;
        ASSERT_TRUE(
            ReconcileEntries(boxes, xml.DocumentElement(), "box_list", "boxname", false, true));
        ASSERT_TRUE(
            ReconcileEntries(docs, xml.DocumentElement(), "documents", "document", true, true));
        FollowFile(model, file);
        // Text equals Key for every listed item but the ones added from
        // outside, which the file then names with an "x".
        std::string strListed;
        for (int j = 1; j <= docs.Count(); ++j) {
            const ListItem* pItem = docs.Item(j);
            strListed +=
                (strListed.empty() ? "" : " ") + pItem->Key + ":" + std::to_string(pItem->Icon);
            EXPECT_EQ(pItem->Tag, "C") << pItem->Key;
            EXPECT_EQ(docs.Item(pItem->Key), pItem);
        }
        ASSERT_EQ(strListed, Describe(model)) << "round " << iRound;
    }
}

TEST(ReconciliationSequence, FollowsEveryFileWhateverHappenedBetween) {
    FollowSequence(60, "d", 120);
}

// Long names in a longer list: the names remembered of the files before
// outgrow the ones listed, are dropped and read again many times over.
TEST(ReconciliationSequence, FollowsEveryFileWhileItsRememberedNamesAreDropped) {
    FollowSequence(200, "a-document-with-a-rather-long-name-", 150);
}

// The entries read through pugixml's accessors and read from its nodes
// directly give the same lists, markup and all.
TEST(ReconciliationDirectReading, ReadsTheNodesAsTheAccessorsDo) {
    ASSERT_TRUE(xmlnodes::Usable())
        << "the direct reading is off: pugixml's nodes are laid out otherwise";
    const char* kFiles[] = {
        "<b><documents><document new='yes'>a</document><document>b</document><document new='no' "
        "x='1'>c</document>"
        "<document x='1' new='yes'>d</document><document new='yes '>e</document></documents></b>",
        "<b><documents><document>t<i>in</i>u</document><document><![CDATA[cd]]></"
        "document><document/>"
        "<!--<document>no</document>--><?document "
        "pi?><document>&amp;&lt;</document></documents></b>",
        "<b><box_list><boxname>x</boxname><boxnames>y</boxnames><boxname><![CDATA[z]]></boxname></"
        "box_list>"
        "<documents>text<document>a</document><documents><document>deeper</document></documents></"
        "documents>"
        "<documents><document>second</document></documents></b>",
    };
    for (const char* pszFile : kFiles) {
        XmlDocument xml;
        ASSERT_TRUE(xml.LoadXML(pszFile)) << pszFile;
        const XmlElement root = xml.DocumentElement();
        ListItems boxesDirect, docsDirect, boxesThrough, docsThrough;
        ASSERT_TRUE(ReconcileEntries(boxesDirect, root, "box_list", "boxname", false, false));
        ASSERT_TRUE(ReconcileEntries(docsDirect, root, "documents", "document", true, false));
        ReconcileList(boxesThrough, root.SelectNodes("box_list/boxname"), false);
        ReconcileList(docsThrough, root.SelectNodes("documents/document"), true);
        EXPECT_EQ(Describe(boxesDirect), Describe(boxesThrough)) << pszFile;
        EXPECT_EQ(Describe(docsDirect), Describe(docsThrough)) << pszFile;
        EXPECT_GT(docsDirect.Count(), 0) << pszFile;
    }
}

}  // namespace
}  // namespace parvane
