// SPDX-License-Identifier: GPL-3.0-or-later
// The fast path of a refresh: the reading parse, the entry check that sends
// a file back to the whole parse, and the flat key index of the lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "DevServer.h"
#include "FakeDesktop.h"
#include "Inbox.h"
#include "TempDir.h"
#include "box/Reconcile.h"
#include "lists/ListItems.h"
#include "xml/Xml.h"

namespace parvane {
namespace {

TEST(ReadingParse, AcceptsAndRefusesWhatTheWholeParseDoes) {
    const std::string cases[] = {
        "",
        "   ",
        "<a>",
        "<a></b>",
        "<a/><b/>",
        "<a/>text",
        "just text",
        "<a x=\"1\" x=\"2\"/>",
        "<a><b y='1' z='2' y='3'/></a>",
        "<a/><?xml version=\"1.0\"?>",
        "<![CDATA[x]]><a/>",
        "<?xml version=\"1.0\"?>",
        " <?xml version=\"1.0\"?><a/>",
        "\n<?xml version=\"1.0\"?>\n<a/>",
        "\xEF\xBB\xBF <?xml version=\"1.0\"?><a/>",
        // accepted
        "<a/>",
        "  <a/>  ",
        "<?xml version=\"1.0\"?><a/>",
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<a> </a>\n",
        "<?xml-stylesheet href='s'?><a/>",
        "<!-- c --> <a x='1' y='2'><b/> </a>",
        "<!DOCTYPE a><a>&amp;</a>",
    };
    for (const std::string& strText : cases) {
        XmlDocument whole, reading;
        EXPECT_EQ(reading.LoadXML(strText, XmlKeep::Content), whole.LoadXML(strText)) << strText;
        EXPECT_EQ(reading.Parsed(), whole.Parsed()) << strText;
    }
}

// Entry contents: where the check passes, the reading parse gives the
// names the whole parse gives; where it fails, the refresh parses again.
TEST(ReadingParse, EntryNamesAreExactOrTheEntryIsSentBack) {
    struct Case {
        const char* content;
        bool fPlain;  // HoldOnlyText after the reading parse
    };
    const Case cases[] = {
        {"report.pdf", true},
        {"", true},
        {"  ", true},
        {" a b ", true},
        {"a &amp; b&#32;", true},
        {"\n\t", true},
        {"<![CDATA[x]]>", false},
        {"  <![CDATA[x]]>", false},
        {"a<!-- c -->  ", false},
        {"<b>x</b> <b>y</b>", false},
        {"a<?pi?>b", false},
        {"<!---->  ", false},
    };
    for (const Case& c : cases) {
        const std::string strText = std::string("<box>\n  <documents>\n    <document new='yes'>") +
                                    c.content + "</document>\n  </documents>\n</box>\n";
        XmlDocument whole, reading;
        ASSERT_TRUE(whole.LoadXML(strText)) << c.content;
        ASSERT_TRUE(reading.LoadXML(strText, XmlKeep::Content)) << c.content;
        const auto wholeNodes = whole.DocumentElement().SelectNodes("documents/document");
        const auto readNodes = reading.DocumentElement().SelectNodes("documents/document");
        ASSERT_EQ(readNodes.size(), 1u);
        EXPECT_EQ(HoldOnlyText(readNodes), c.fPlain) << c.content;
        EXPECT_TRUE(HoldOnlyText(wholeNodes) || !c.fPlain) << c.content;
        if (c.fPlain) {
            EXPECT_EQ(readNodes[0].Text(), wholeNodes[0].Text()) << c.content;
        }

        ListItems fromWhole, fromReading;
        ReconcileList(fromWhole, wholeNodes, true);
        ReconcileList(fromReading, readNodes, true);
        ASSERT_EQ(fromWhole.Count(), 1);
        EXPECT_EQ(fromWhole.Item(1)->Key, wholeNodes[0].Text()) << c.content;
        if (c.fPlain) {
            EXPECT_EQ(fromReading.Item(1)->Key, fromWhole.Item(1)->Key) << c.content;
        }
        EXPECT_EQ(fromReading.Item(1)->Icon, 2);
    }
}

TEST(ReadingParse, RefreshReadsEntriesWithMarkupWhole) {
    // With a declaration first the text is read in place and taken apart,
    // so the whole parse needs the file again; without one it is copied.
    for (const char* szStart : {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", "",
                                "\xEF\xBB\xBF<?xml version=\"1.0\"?>"}) {
        test::DevServer server;
        test::TempDir app;
        test::FakeDesktop desk;
        Inbox inbox(desk.Services(false), app.Str());
        std::filesystem::create_directories(server.Root() / "boxes");
        inbox.UseSettings({.strServerRoot = server.URL(""), .strBoxName = "alice"});
        test::WriteFile(
            server.Root() / "boxes" / "alice.box",
            std::string(szStart) +
                "<box>\n <box_list>\n  <boxname>bob</boxname>\n  <boxname> <![CDATA[c]]> "
                "</boxname>\n"
                " </box_list>\n <documents>\n  <document new='no'>plain.txt</document>\n"
                "  <document new='yes'>a <!-- x --> b</document>\n </documents>\n</box>\n");
        inbox.RefreshBox(inbox.strMyBoxPath());
        ASSERT_EQ(inbox.lvBoxes().Count(), 2) << szStart;
        EXPECT_EQ(inbox.lvBoxes().Item(2)->Key, " c ");
        ASSERT_EQ(inbox.lvDocs().Count(), 2);
        EXPECT_EQ(inbox.lvDocs().Item(1)->Key, "plain.txt");
        EXPECT_EQ(inbox.lvDocs().Item(2)->Key, "a  b");
        EXPECT_EQ(inbox.lvDocs().Item(2)->Icon, 2);
        EXPECT_EQ(desk.face.strCaption, "Parvane - alice");
    }
}

TEST(ReadingParse, InPlaceReadAcceptsAndRefusesAsACopiedOne) {
    const char* texts[] = {
        "<?xml version=\"1.0\"?><a>x &amp; y</a>",
        "<?xml version=\"1.0\"?>\n<a><b y='1' y='2'/></a>",
        "<?xml version=\"1.0\"?><a/><b/>",
        "<?xml version=\"1.0\"?><a>",
        "<?xml-stylesheet href='s'?><a/>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>",
        "\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>",
        "  <?xml version=\"1.0\"?><a/>",
        "<a/>",
    };
    for (const char* szText : texts) {
        XmlDocument copied, inPlace;
        const bool fCopied = copied.LoadXML(szText, XmlKeep::Content);
        std::string strText = szText;
        EXPECT_EQ(inPlace.LoadXMLInPlace(strText), fCopied) << szText;
        EXPECT_EQ(inPlace.Parsed(), copied.Parsed()) << szText;
        EXPECT_EQ(inPlace.Xml(), copied.Xml()) << szText;
    }
}

// Random adds, batches, removals and tagged removals against a plain map:
// every key is found, absent keys are not, positions stay exact.
TEST(ListItemsIndex, StaysInStepWithAModel) {
    std::mt19937 rng(7);
    ListItems list;
    std::vector<std::string> model;  // keys in list order
    auto key = [&](int i) { return "k" + std::to_string(i); };
    auto check = [&](int iRound) {
        ASSERT_EQ(list.Count(), static_cast<int>(model.size())) << iRound;
        std::map<std::string, int> positions;
        for (std::size_t i = 0; i < model.size(); ++i)
            positions[model[i]] = static_cast<int>(i) + 1;
        for (int i = 0; i < 3000; ++i) {
            const std::string strKey = key(i);
            const ListItem* pItem = list.Item(strKey);
            auto it = positions.find(strKey);
            ASSERT_EQ(pItem != nullptr, it != positions.end()) << strKey << " round " << iRound;
            if (pItem) {
                ASSERT_EQ(list.PositionOf(pItem), it->second) << strKey;
            }
        }
    };
    for (int iRound = 0; iRound < 60; ++iRound) {
        switch (rng() % 4) {
            case 0: {
                const std::string strKey = key(static_cast<int>(rng() % 3000));
                const bool fTaken = list.Item(strKey) != nullptr;
                EXPECT_EQ(list.Add(strKey, strKey, 1) == nullptr, fTaken);
                if (!fTaken) model.push_back(strKey);
                break;
            }
            case 1: {
                std::vector<ListItem> batch;
                for (int i = 0; i < 200; ++i) {
                    ListItem item;
                    item.Key = key(static_cast<int>(rng() % 3000));
                    batch.push_back(item);
                }
                for (const ListItem& item : batch) {
                    if (!list.Item(item.Key) &&
                        std::find(model.begin(), model.end(), item.Key) == model.end())
                        model.push_back(item.Key);
                }
                list.Append(batch);
                break;
            }
            case 2:
                for (int i = 0; i < 30 && list.Count() > 0; ++i) {
                    const int iPos = 1 + static_cast<int>(rng() % list.Count());
                    list.Remove(iPos);
                    model.erase(model.begin() + (iPos - 1));
                }
                break;
            case 3: {
                std::vector<std::string> kept;
                for (int iPos = 1; iPos <= list.Count(); ++iPos) {
                    const bool fDrop = rng() % 3 == 0;
                    list.Item(iPos)->Tag = fDrop ? "" : "C";
                    if (!fDrop) kept.push_back(list.Item(iPos)->Key);
                }
                list.RemoveTagged("");
                model = kept;
                break;
            }
        }
        check(iRound);
    }
}

}  // namespace
}  // namespace parvane
