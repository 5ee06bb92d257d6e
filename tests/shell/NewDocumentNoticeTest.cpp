// SPDX-License-Identifier: GPL-3.0-or-later
// What the tray says about documents a refresh found unread.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "NewDocumentNotice.h"
#include "lists/ListItems.h"

namespace {

using Docs = std::vector<std::pair<std::string, int>>;  // name, icon (1 read, 2 unread)

void Fill(parvane::ListItems& lvDocs, const Docs& docs) {
    while (lvDocs.Count() > 0) lvDocs.Remove(1);
    for (const auto& [strName, iIcon] : docs) lvDocs.Add(strName, strName, iIcon);
}

}  // namespace

TEST(NewDocumentNotice, FollowsTheRefreshes) {
    struct Step {
        bool fBoxRead;
        Docs docs;
        std::string strNotice;
    };
    struct Case {
        const char* pszName;
        std::vector<Step> steps;
    } cases[] = {
        {"one arrives after start-up",
         {{true, {{"minutes.txt", 1}}, ""},
          {true, {{"minutes.txt", 1}, {"plan.doc", 2}}, "New document: plan.doc"},
          {true, {{"minutes.txt", 1}, {"plan.doc", 2}}, ""}}},
        {"several arrive at once",
         {{true, {}, ""},
          {true, {{"a.doc", 2}, {"b.doc", 2}, {"c.doc", 2}}, "3 new documents"},
          {true, {{"a.doc", 2}, {"b.doc", 2}, {"c.doc", 2}, {"d.doc", 2}}, "New document: d.doc"}}},
        {"start-up summary of several, then quiet",
         {{true, {{"a.doc", 2}, {"b.doc", 2}, {"old.txt", 1}}, "2 unread documents"},
          {true, {{"a.doc", 2}, {"b.doc", 2}, {"old.txt", 1}}, ""}}},
        {"start-up summary of one",
         {{true, {{"old.txt", 1}, {"report.doc", 2}}, "Unread document: report.doc"}}},
        {"nothing unread at start-up",
         {{true, {{"old.txt", 1}}, ""}, {true, {{"old.txt", 1}}, ""}}},
        {"opening one is not news, sending it again is",
         {{true, {{"plan.doc", 2}}, "Unread document: plan.doc"},
          {true, {{"plan.doc", 1}}, ""},
          {true, {{"plan.doc", 2}}, "New document: plan.doc"}}},
        {"a document that left and came back",
         {{true, {{"plan.doc", 2}}, "Unread document: plan.doc"},
          {true, {}, ""},
          {true, {{"plan.doc", 2}}, "New document: plan.doc"}}},
        {"the summary waits for the first refresh that read the box",
         {{false, {}, ""},
          {false, {}, ""},
          {true, {{"a.doc", 2}, {"b.doc", 2}}, "2 unread documents"},
          {true, {{"a.doc", 2}, {"b.doc", 2}, {"c.doc", 2}}, "New document: c.doc"}}},
    };
    for (const Case& c : cases) {
        NewDocumentNotice notice;
        parvane::ListItems lvDocs;
        int iStep = 0;
        for (const Step& step : c.steps) {
            Fill(lvDocs, step.docs);
            EXPECT_EQ(notice.AfterRefresh(lvDocs, step.fBoxRead), step.strNotice)
                << c.pszName << ", refresh " << ++iStep;
            // What a click on the notice selects: the documents it names.
            EXPECT_EQ(notice.Arrived().empty(), step.strNotice.empty())
                << c.pszName << ", refresh " << iStep;
        }
    }
}

TEST(NewDocumentNotice, NamesTheSenderWhenKnown) {
    struct Case {
        std::string strSender;  // what the lookup gives for plan.doc
        std::string strNotice;
    } cases[] = {
        {"bob", "New document from bob: plan.doc"},
        {"", "New document: plan.doc"},
        {"b\x1b[2Jo\nb", "New document from b[2Jo b: plan.doc"},
        {std::string(100, 'x'), "New document from " + std::string(40, 'x') + "\u2026: plan.doc"},
    };
    for (const Case& c : cases) {
        parvane::ListItems lvDocs;
        NewDocumentNotice notice;
        std::vector<std::string> asked;
        auto senderOf = [&](const std::string& strName) {
            asked.push_back(strName);
            return c.strSender;
        };
        Fill(lvDocs, {{"minutes.txt", 1}});
        EXPECT_EQ(notice.AfterRefresh(lvDocs, true, nullptr, senderOf), "");
        Fill(lvDocs, {{"minutes.txt", 1}, {"plan.doc", 2}});
        EXPECT_EQ(notice.AfterRefresh(lvDocs, true, nullptr, senderOf), c.strNotice) << c.strSender;
        // Only the one arrival is looked up; a count names nobody.
        EXPECT_EQ(asked, std::vector<std::string>{"plan.doc"});
        Fill(lvDocs, {{"minutes.txt", 1}, {"plan.doc", 2}, {"a", 2}, {"b", 2}});
        EXPECT_EQ(notice.AfterRefresh(lvDocs, true, nullptr, senderOf), "2 new documents");
        EXPECT_EQ(asked.size(), 1u);
        EXPECT_EQ(notice.Arrived(), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(notice.AfterRefresh(lvDocs, true, nullptr, senderOf), "");
        EXPECT_TRUE(notice.Arrived().empty());
    }
}
