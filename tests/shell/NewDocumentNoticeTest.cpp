// SPDX-License-Identifier: GPL-3.0-or-later
// What the tray says about documents a refresh found unread.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Growth.h"
#include "NewDocumentNotice.h"
#include "lists/ListItems.h"

namespace {

using Docs = std::vector<std::pair<std::string, int>>;  // name, icon (1 read, 2 unread)

void Fill(parvane::ListItems& lvDocs, const Docs& docs) {
    while (lvDocs.Count() > 0) lvDocs.Remove(1);
    for (const auto& [strName, iIcon] : docs) lvDocs.Add(strName, strName, iIcon);
}

// A refresh's reconciliation of the list with a box file listing docs.
parvane::ListChanges Reconcile(parvane::ListItems& lvDocs, const Docs& docs) {
    parvane::ListItems::Reconciliation reconciliation(lvDocs);
    for (const auto& [strName, iIcon] : docs) reconciliation.Meet(strName, iIcon);
    parvane::ListChanges changes;
    reconciliation.Finish(&changes);
    return changes;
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

TEST(NewDocumentNotice, ChangesTellWhatTheWholeListTells) {
    // Two notices over the same refreshes: one walks the whole list each
    // time, the other is given what each refresh changed. Between refreshes
    // the user opens and marks documents and sends some to the own box.
    struct Step {
        Docs file;                           // the box file the refresh reads
        std::vector<std::string> opened;     // then opened here
        std::vector<std::string> markedNew;  // or marked new here
        std::vector<std::string> sentHere;   // put in the box by this client
        std::string strNotice;
    };
    const std::vector<Step> steps = {
        {{{"a", 2}, {"b", 1}}, {}, {}, {}, "Unread document: a"},
        {{{"a", 2}, {"b", 1}, {"c", 2}}, {}, {}, {}, "New document: c"},
        {{{"a", 2}, {"b", 1}, {"c", 2}}, {}, {}, {}, ""},
        {{{"a", 2}, {"b", 1}, {"c", 2}, {"d", 2}, {"e", 2}}, {}, {}, {"e"}, "New document: d"},
        {{{"b", 1}, {"c", 1}, {"d", 2}, {"e", 2}}, {"d"}, {}, {}, ""},
        {{{"b", 1}, {"c", 1}, {"d", 1}, {"e", 2}}, {}, {}, {}, ""},
        {{{"b", 2}, {"c", 2}, {"d", 1}, {"e", 2}}, {}, {"d"}, {}, "2 new documents"},
        // d, marked new here, is news when a refresh finds it so.
        {{{"b", 2}, {"c", 2}, {"d", 2}, {"e", 2}, {"f", 2}}, {}, {}, {}, "2 new documents"},
        {{{"f", 2}, {"g", 2}, {"h", 2}, {"a", 2}}, {}, {}, {"g", "x"}, "2 new documents"},
        {{{"f", 2}, {"g", 2}, {"h", 2}, {"a", 2}}, {}, {}, {"h"}, ""},
        {{{"f", 2}, {"g", 2}, {"a", 2}, {"h", 2}}, {}, {}, {}, ""},
        // Emptied, then filled again: only what is unread and not sent
        // here is news.
        {{}, {}, {}, {"q"}, ""},
        {{{"p", 2}, {"q", 2}, {"f", 1}}, {}, {}, {}, "New document: p"},
        {{{"p", 2}, {"q", 2}, {"f", 2}, {"r", 2}}, {}, {}, {}, "2 new documents"},
    };
    parvane::ListItems lvDocs;
    NewDocumentNotice byWalk;
    NewDocumentNotice byChanges;
    std::unordered_set<std::string> walkHere;
    std::unordered_set<std::string> changesHere;
    int iStep = 0;
    for (const Step& step : steps) {
        ++iStep;
        for (const std::string& strName : step.sentHere) {
            walkHere.insert(strName);
            changesHere.insert(strName);
        }
        const parvane::ListChanges changes = Reconcile(lvDocs, step.file);
        const std::string strByWalk = byWalk.AfterRefresh(lvDocs, true, &walkHere);
        EXPECT_EQ(strByWalk, step.strNotice) << "refresh " << iStep;
        EXPECT_EQ(byChanges.AfterRefresh(lvDocs, true, &changesHere, {}, &changes), strByWalk)
            << "refresh " << iStep;
        EXPECT_EQ(byChanges.Arrived(), byWalk.Arrived()) << "refresh " << iStep;
        EXPECT_EQ(changesHere, walkHere) << "refresh " << iStep;
        // The same list once more, as a refresh that read nothing new.
        EXPECT_EQ(byChanges.AfterRefresh(lvDocs, true, &changesHere), "") << "refresh " << iStep;
        for (const std::string& strName : step.opened)
            lvDocs.SetIcon(lvDocs.Item(strName), parvane::kIconOpened);
        for (const std::string& strName : step.markedNew)
            lvDocs.SetIcon(lvDocs.Item(strName), parvane::kIconNew);
    }
}

TEST(NewDocumentNotice, WorkFollowsTheChangesNotTheList) {
    // Refreshes that each bring one document and take one away, and
    // refreshes that bring nothing, over a box of some thousand documents
    // and one of a hundred times as many: the notice's CPU time grows with
    // what changed, not with the list.
    constexpr int kRefreshes = 40;
    auto noticeCpu = [](int iDocs) {
        parvane::ListItems lvDocs;
        Docs file;
        for (int i = 0; i < iDocs; ++i) file.emplace_back("doc" + std::to_string(i), 1 + i % 2);
        NewDocumentNotice notice;
        std::unordered_set<std::string> here;
        parvane::ListChanges changes = Reconcile(lvDocs, file);
        notice.AfterRefresh(lvDocs, true, &here, {}, &changes);
        double dCpu = 0;
        for (int r = 0; r < kRefreshes; ++r) {
            file.erase(file.begin());
            file.emplace_back("new" + std::to_string(r), parvane::kIconNew);
            changes = Reconcile(lvDocs, file);
            const double dStart = parvane::test::ThreadCpuSeconds();
            const std::string strNotice = notice.AfterRefresh(lvDocs, true, &here, {}, &changes);
            for (int k = 0; k < 10; ++k) notice.AfterRefresh(lvDocs, true, &here);  // unchanged
            dCpu += parvane::test::ThreadCpuSeconds() - dStart;
            EXPECT_EQ(strNotice, "New document: new" + std::to_string(r));
        }
        return dCpu;
    };
    noticeCpu(2000);  // caches and allocations warm
    const double dSmall = noticeCpu(2000);
    const double dLarge = noticeCpu(200000);
    const double dGrowth = dLarge / (dSmall > 1e-6 ? dSmall : 1e-6);
    std::printf("a hundred times the documents: %.1f times the notice's CPU\n", dGrowth);
    // The few lookups a refresh costs miss the caches more in a large list;
    // a walk of the list would grow at least a hundredfold.
    EXPECT_LT(dGrowth, 30);
}
