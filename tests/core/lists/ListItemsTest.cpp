// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "Growth.h"
#include "lists/ListItems.h"

using namespace parvane;

namespace {

// Records every notice and checks, at each one, that the list is still as
// it was before the change (About*) or already as after it.
class RecordingObserver : public ListObserver {
public:
    explicit RecordingObserver(ListItems& list) : m_list(list) { m_list.SetObserver(this); }

    void ItemsAboutToBeInserted(int iFirst, int iLast) override {
        calls.push_back("insert " + std::to_string(iFirst) + "-" + std::to_string(iLast));
        EXPECT_EQ(iFirst, m_list.Count() + 1);
        m_iExpectedCount = m_list.Count() + (iLast - iFirst + 1);
    }
    void ItemsInserted() override {
        calls.push_back("inserted");
        EXPECT_EQ(m_list.Count(), m_iExpectedCount);
    }
    void ItemsAboutToBeRemoved(int iFirst, int iLast) override {
        std::string strCall =
            "remove " + std::to_string(iFirst) + "-" + std::to_string(iLast) + ":";
        // The announced items are still there.
        for (int i = iFirst; i <= iLast; ++i) strCall += " " + m_list.Item(i)->Key;
        calls.push_back(strCall);
        m_iExpectedCount = m_list.Count() - (iLast - iFirst + 1);
    }
    void ItemsRemoved() override {
        calls.push_back("removed");
        EXPECT_EQ(m_list.Count(), m_iExpectedCount);
    }
    void ItemChanged(int iPos) override {
        calls.push_back("changed " + std::to_string(iPos) + ": " + m_list.Item(iPos)->Key);
    }
    void ItemsAboutToBeRearranged() override {
        m_before.clear();
        for (int i = 1; i <= m_list.Count(); ++i) m_before.push_back(m_list.Item(i)->Key);
        calls.push_back("rearrange");
    }
    void ItemsRearranged(const std::vector<int>& newPositions) override {
        // Each item that stayed is where the map says, in its old order.
        EXPECT_EQ(newPositions.size(), m_before.size());
        std::string strCall = "rearranged:";
        int iLast = 0;
        for (std::size_t i = 0; i < newPositions.size() && i < m_before.size(); ++i) {
            const int iNew = newPositions[i];
            strCall += " " + std::to_string(iNew);
            if (iNew == 0) continue;
            EXPECT_EQ(iNew, iLast + 1);
            iLast = iNew;
            EXPECT_EQ(m_list.Item(iNew)->Key, m_before[i]);
        }
        calls.push_back(strCall);
    }

    std::vector<std::string> calls;

private:
    ListItems& m_list;
    int m_iExpectedCount = 0;
    std::vector<std::string> m_before;
};

std::vector<std::string> Keys(const ListItems& list) {
    std::vector<std::string> keys;
    for (int i = 1; i <= list.Count(); ++i) keys.push_back(list.Item(i)->Key);
    return keys;
}

// Every item is found by its key at its position.
void ExpectConsistent(ListItems& list) {
    for (int i = 1; i <= list.Count(); ++i) {
        ListItem* pItem = list.Item(i);
        ASSERT_EQ(list.Item(pItem->Key), pItem) << i;
        ASSERT_EQ(list.PositionOf(pItem), i);
    }
}

ListItems& Fill(ListItems& list,
                const std::vector<std::pair<std::string, std::string>>& keysAndTags) {
    for (const auto& [strKey, strTag] : keysAndTags) list.Add(strKey, strKey, 1)->Tag = strTag;
    return list;
}

}  // namespace

TEST(ListItems, AddItemAndKeys) {
    ListItems list;
    RecordingObserver observer(list);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Item(1), nullptr);
    EXPECT_EQ(list.Item("a"), nullptr);

    ListItem* pA = list.Add("a", "text a", 2);
    ASSERT_NE(pA, nullptr);
    EXPECT_EQ(pA->Key, "a");
    EXPECT_EQ(pA->Text, "text a");
    EXPECT_EQ(pA->Shown(), "text a");
    EXPECT_EQ(pA->Icon, 2);
    EXPECT_EQ(pA->Tag, "");
    {
        // Without a text of its own, the key is what is shown.
        ListItems other;
        ListItem* pPlain = other.Add("plain", "", 1);
        ASSERT_NE(pPlain, nullptr);
        EXPECT_EQ(pPlain->Shown(), "plain");
    }
    list.Add("b", "b", 1);
    EXPECT_EQ(list.Add("a", "again", 1), nullptr);  // key taken
    list.Add("A", "A", 1);                          // keys are case-sensitive

    EXPECT_EQ(Keys(list), (std::vector<std::string>{"a", "b", "A"}));
    EXPECT_EQ(list.Item(0), nullptr);
    EXPECT_EQ(list.Item(4), nullptr);
    EXPECT_EQ(list.Item("a"), pA);
    EXPECT_EQ(list.Item(1), pA);
    ExpectConsistent(list);

    ListItem stranger{"a", "a", 1, ""};
    EXPECT_EQ(list.PositionOf(&stranger), 0);  // same key, not an item of the list
    EXPECT_EQ(list.PositionOf(nullptr), 0);

    EXPECT_EQ(observer.calls, (std::vector<std::string>{"insert 1-1", "inserted", "insert 2-2",
                                                        "inserted", "insert 3-3", "inserted"}));
}

TEST(ListItems, RemoveKeepsOrderAndKeys) {
    ListItems list;
    Fill(list, {{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}, {"e", ""}});
    RecordingObserver observer(list);
    list.Remove(2);
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"a", "c", "d", "e"}));
    EXPECT_EQ(list.Item("b"), nullptr);
    list.Remove(0);
    list.Remove(5);  // outside: nothing happens
    list.Remove(4);
    list.Remove(1);
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"c", "d"}));
    ExpectConsistent(list);
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"remove 2-2: b", "removed", "remove 4-4: e",
                                                        "removed", "remove 1-1: a", "removed"}));
    // A removed key can come back, at the end.
    list.Add("b", "b", 1);
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"c", "d", "b"}));
    ExpectConsistent(list);
}

TEST(ListItems, RemovalWhileWalking) {
    // The reconciliation's walks: from the back, and forward with the index
    // held back after a removal. Both must see every item once.
    for (bool fBackwards : {true, false}) {
        ListItems list;
        for (int i = 1; i <= 10; ++i)
            list.Add("k" + std::to_string(i), "", 1)->Tag = (i % 3 == 0 || i == 1) ? "" : "C";
        std::vector<std::string> visited;
        if (fBackwards) {
            for (int i = list.Count(); i >= 1; --i) {
                visited.push_back(list.Item(i)->Key);
                if (list.Item(i)->Tag == "C") list.Remove(i);
            }
        } else {
            for (int i = 1; i <= list.Count();) {
                visited.push_back(list.Item(i)->Key);
                if (list.Item(i)->Tag == "C") {
                    list.Remove(i);
                } else {
                    ++i;
                }
            }
        }
        EXPECT_EQ(visited.size(), 10u);
        EXPECT_EQ(Keys(list), (std::vector<std::string>{"k1", "k3", "k6", "k9"})) << fBackwards;
        ExpectConsistent(list);
        EXPECT_EQ(list.Item("k2"), nullptr);
        EXPECT_EQ(list.Item("k9")->Key, "k9");
    }
}

TEST(ListItems, AppendSendsOneNotice) {
    ListItems list;
    Fill(list, {{"a", ""}});
    RecordingObserver observer(list);
    list.Append(
        {{"b", "B", 2, ""}, {"a", "taken", 1, ""}, {"c", "C", 1, "x"}, {"b", "repeat", 1, ""}});
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(list.Item("b")->Text, "B");
    EXPECT_EQ(list.Item("b")->Icon, 2);
    EXPECT_EQ(list.Item("c")->Tag, "x");
    EXPECT_EQ(list.Item("a")->Text, "a");
    list.Append({});
    list.Append({{"a", "", 1, ""}});  // nothing new: no notice
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"insert 2-3", "inserted"}));
    ExpectConsistent(list);
}

TEST(ListItems, RemoveTaggedNotifiesOncePerRunFromTheBack) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> items;
        std::vector<std::string> keysLeft;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {{{"a", "C"}, {"b", "C"}, {"c", ""}, {"d", "C"}, {"e", ""}, {"f", "C"}, {"g", "C"}},
         {"c", "e"},
         {"remove 6-7: f g", "removed", "remove 4-4: d", "removed", "remove 1-2: a b", "removed"}},
        {{{"a", ""}, {"b", "c"}}, {"a", "b"}, {}},  // tags are case-sensitive
        {{{"a", "C"}, {"b", "C"}}, {}, {"remove 1-2: a b", "removed"}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        ListItems list;
        Fill(list, c.items);
        RecordingObserver observer(list);
        list.RemoveTagged("C");
        EXPECT_EQ(Keys(list), c.keysLeft);
        EXPECT_EQ(observer.calls, c.calls);
        ExpectConsistent(list);
        for (const auto& [strKey, strTag] : c.items)
            EXPECT_EQ(list.Item(strKey) != nullptr, strTag != "C") << strKey;
    }
}

TEST(ListItems, RemoveFlaggedMatchesRemoveTagged) {
    // Flags by position, shorter than the list: the items past them stay.
    ListItems list;
    Fill(list, {{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}, {"e", ""}, {"f", ""}});
    RecordingObserver observer(list);
    list.RemoveFlagged({true, false, true, true, false});
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"b", "e", "f"}));
    EXPECT_EQ(observer.calls,
              (std::vector<std::string>{"remove 3-4: c d", "removed", "remove 1-1: a", "removed"}));
    ExpectConsistent(list);
    EXPECT_EQ(list.Item("c"), nullptr);

    observer.calls.clear();
    list.RemoveFlagged({});
    EXPECT_EQ(Keys(list), (std::vector<std::string>{"b", "e", "f"}));
    EXPECT_TRUE(observer.calls.empty());
}

TEST(ListItems, UpdateIsOneChange) {
    struct Case {
        const char* name;
        std::vector<bool> fRemove;
        std::vector<ListItem> added;
        std::vector<std::string> keysLeft;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"RemovalsAndAdditions",
         {true, false, true, true, false},
         {{"x", "x", 2, "C"}, {"b", "b", 1, ""}, {"x", "", 1, ""}},
         {"b", "e", "f", "x"},
         {"rearrange", "rearranged: 0 1 0 0 2 3"}},
        {"OnlyAdditionsAreAnInsertion",
         {false, false},
         {{"x", "x", 1, ""}},
         {"a", "b", "c", "d", "e", "f", "x"},
         {"insert 7-7", "inserted"}},
        {"NothingAtAll", {}, {}, {"a", "b", "c", "d", "e", "f"}, {}},
        {"EverythingLeaves",
         {true, true, true, true, true, true},
         {},
         {},
         {"rearrange", "rearranged: 0 0 0 0 0 0"}},
    };
    for (const Case& c : cases) {
        ListItems list;
        Fill(list, {{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}, {"e", ""}, {"f", ""}});
        ListItem* pE = list.Item("e");
        RecordingObserver observer(list);
        list.Update(c.fRemove, c.added);
        EXPECT_EQ(Keys(list), c.keysLeft) << c.name;
        EXPECT_EQ(observer.calls, c.calls) << c.name;
        ExpectConsistent(list);
        if (list.Item("e")) {
            EXPECT_EQ(list.Item("e"), pE) << c.name;  // a kept item stays where it is
        }
        if (list.Item("x")) {
            EXPECT_EQ(list.Item("x")->Text, "x") << c.name;  // the first of a repeat counts
        }
        EXPECT_EQ(list.Item("c") != nullptr, c.fRemove.size() < 3 || !c.fRemove[2]) << c.name;
    }
}

TEST(ListItems, LookupGivesThePositionInAnyOrder) {
    ListItems list;
    Fill(list, {{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}});
    list.Remove(2);
    // In order, out of order, after a miss: always the right item and place.
    for (const auto& [strKey, iPos] : std::vector<std::pair<std::string, int>>{
             {"a", 1}, {"c", 2}, {"d", 3}, {"a", 1}, {"b", 0}, {"d", 3}, {"c", 2}, {"zz", 0}}) {
        int iFound = -1;
        ListItem* pItem = list.Item(strKey, &iFound);
        EXPECT_EQ(iFound, iPos) << strKey;
        EXPECT_EQ(pItem, iPos ? list.Item(iPos) : nullptr) << strKey;
    }
}

TEST(ListItems, SetIconNotifiesAndFindsByKey) {
    ListItems list;
    Fill(list, {{"a", ""}, {"b", ""}, {"c", ""}});
    RecordingObserver observer(list);
    list.Remove(1);
    list.SetIcon(list.Item("c"), 2);
    EXPECT_EQ(list.Item(2)->Icon, 2);
    EXPECT_EQ(list.Item("c")->Icon, 2);
    list.Remove(2);
    EXPECT_EQ(list.Item("c"), nullptr);
    list.SetIcon(nullptr, 2);
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"remove 1-1: a", "removed", "changed 2: c",
                                                        "remove 2-2: c", "removed"}));
}

TEST(ListItems, StaysLinearWithManyItems) {
    // 100,000 items; a reconcile that marks, looks up, removes and adds: the
    // worst patterns (every other item removed, removal while walking from
    // either end) must stay linear.
    auto run = [](int iCount) {
        ListItems list;
        RecordingObserver observer(list);
        std::vector<ListItem> batch;
        for (int i = 0; i < iCount; ++i) batch.push_back({"doc" + std::to_string(i), "doc", 1, ""});
        list.Append(std::move(batch));
        ASSERT_EQ(list.Count(), iCount);

        for (int i = 0; i < iCount; ++i) {
            ListItem* pItem = list.Item("doc" + std::to_string(i));
            ASSERT_NE(pItem, nullptr);
            pItem->Tag = i % 2 ? "C" : "";
            if (i % 1000 == 0) list.SetIcon(pItem, 2);
        }
        list.RemoveTagged("C");
        ASSERT_EQ(list.Count(), iCount / 2);
        EXPECT_EQ(list.Item(2)->Key, "doc2");

        for (int i = list.Count(); i >= 1; i -= 2) list.Remove(i);  // walking from the back
        for (int i = 1; i <= list.Count(); ++i) list.Remove(i);     // and forward
        EXPECT_EQ(list.Count(), iCount / 8);
        ExpectConsistent(list);
        list.Add("new", "new", 2);
        EXPECT_EQ(list.PositionOf(list.Item("new")), list.Count());
    };
    const double dGrowth = test::GrowthForTenTimes(run, 10000);
    std::printf("ten times the entries: %.1f times the CPU\n", dGrowth);
    EXPECT_LT(dGrowth, test::kLinearGrowthBound);
}

TEST(ListItems, CountsIconsAndVersionsEveryChange) {
    ListItems list;
    auto expectCounts = [&](int iOpened, int iNew, const char* pszAfter) {
        EXPECT_EQ(list.CountWithIcon(kIconOpened), iOpened) << pszAfter;
        EXPECT_EQ(list.CountWithIcon(kIconNew), iNew) << pszAfter;
        int iWalkedNew = 0;
        for (int i = 1; i <= list.Count(); ++i) iWalkedNew += list.Item(i)->Icon == kIconNew;
        EXPECT_EQ(iWalkedNew, iNew) << pszAfter;
    };
    expectCounts(0, 0, "nothing");
    EXPECT_EQ(list.CountWithIcon(7), 0);
    std::uint64_t iVersion = list.Version();
    auto expectNewVersion = [&](const char* pszAfter) {
        EXPECT_GT(list.Version(), iVersion) << pszAfter;
        iVersion = list.Version();
    };

    list.Add("a", "a", kIconNew);
    list.Add("b", "b", kIconOpened);
    expectNewVersion("add");
    list.Append(
        {{"c", "c", kIconNew, ""}, {"a", "again", kIconOpened, ""}, {"d", "d", kIconNew, ""}});
    expectNewVersion("append");
    expectCounts(1, 3, "append, a taken key left out");
    list.SetIcon(list.Item("a"), kIconOpened);
    expectNewVersion("set icon");
    list.SetIconAt(2, kIconNew);  // b
    expectNewVersion("set icon at");
    expectCounts(1, 3, "icons");
    list.Remove(list.PositionOf(list.Item("c")));
    expectNewVersion("remove");
    expectCounts(1, 2, "remove");
    list.Update({false, true}, {{"e", "e", kIconOpened, ""}});  // b leaves
    expectNewVersion("update");
    expectCounts(2, 1, "update");

    // A reconciliation tells which icons went which way, and the versions
    // it took the list between.
    {
        ListItems::Reconciliation reconciliation(list);
        reconciliation.Meet("a", kIconNew);     // sent anew
        reconciliation.Meet("d", kIconOpened);  // read elsewhere
        reconciliation.Meet("f", kIconNew);     // arrived; e left
        reconciliation.Meet("f", kIconOpened);  // a new name given twice: added once
        ListChanges changes;
        reconciliation.Finish(&changes);
        EXPECT_EQ(changes.renewed, std::vector<std::string>{"a"});
        EXPECT_EQ(changes.opened, std::vector<std::string>{"d"});
        EXPECT_EQ(changes.added, std::vector<std::string>{"f"});
        EXPECT_EQ(changes.removed, std::vector<std::string>{"e"});
        EXPECT_EQ(changes.iVersionBefore, iVersion);
        EXPECT_EQ(changes.iVersionAfter, list.Version());
        expectNewVersion("reconciliation");
    }
    expectCounts(1, 2, "reconciliation");
    {
        // The same file again changes nothing, not even the version.
        ListItems::Reconciliation reconciliation(list);
        for (const char* pszName : {"a", "d", "f"})
            reconciliation.Meet(pszName, list.Item(pszName)->Icon);
        ListChanges changes;
        reconciliation.Finish(&changes);
        EXPECT_TRUE(changes.Empty());
        EXPECT_EQ(changes.iVersionBefore, changes.iVersionAfter);
        EXPECT_EQ(list.Version(), iVersion);
    }
    list.RemoveFlagged(std::vector<bool>(3, true));
    expectNewVersion("remove all");
    expectCounts(0, 0, "remove all");
    {
        // Into the empty list: every item is added, and the list names
        // them, not the changes.
        ListItems::Reconciliation reconciliation(list);
        reconciliation.Meet("g", kIconNew);
        reconciliation.Meet("h", kIconOpened);
        reconciliation.Meet("g", kIconOpened);
        ListChanges changes;
        reconciliation.Finish(&changes);
        EXPECT_TRUE(changes.fFromEmpty);
        EXPECT_TRUE(changes.added.empty());
        EXPECT_FALSE(changes.Empty());
        EXPECT_EQ(changes.iVersionAfter, list.Version());
        expectNewVersion("from empty");
        expectCounts(1, 1, "from empty");
    }
    // A box file's entry is shown by its name, kept once.
    EXPECT_TRUE(list.Item("g")->Text.empty());
    EXPECT_EQ(list.Item("g")->Shown(), "g");
    {
        // Then one more: named again.
        ListItems::Reconciliation reconciliation(list);
        for (const char* pszName : {"g", "h", "i"}) reconciliation.Meet(pszName, kIconOpened);
        ListChanges changes;
        reconciliation.Finish(&changes);
        EXPECT_FALSE(changes.fFromEmpty);
        EXPECT_EQ(changes.added, std::vector<std::string>{"i"});
        EXPECT_EQ(changes.opened, std::vector<std::string>{"g"});
    }
    {
        // An empty file into the empty list changes nothing.
        ListItems empty;
        ListItems::Reconciliation reconciliation(empty);
        ListChanges changes;
        reconciliation.Finish(&changes);
        EXPECT_FALSE(changes.fFromEmpty);
        EXPECT_TRUE(changes.Empty());
    }
}
