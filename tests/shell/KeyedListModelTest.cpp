// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>

#include "Growth.h"
#include "Icons.h"
#include "KeyedListModel.h"
#include "KeyedListView.h"

namespace {

using parvane::ListItem;
using parvane::ListItems;

// Builds a batch in which each key is also the shown text, so tests can compare rows by key.
std::vector<ListItem> Items(std::initializer_list<const char*> keys, int iIcon = 1) {
    std::vector<ListItem> items;
    for (const char* pszKey : keys) items.push_back(ListItem{pszKey, pszKey, iIcon, ""});
    return items;
}

QStringList Texts(const KeyedListModel& model) {
    QStringList texts;
    for (int i = 0; i < model.rowCount(); ++i) texts << model.index(i).data().toString();
    return texts;
}

// The order of the members matters: the model refers to the list and the tester to the model, so
// each is built after, and destroyed before, what it uses. With Fatal reporting, a wrong signal
// ends the test program at once instead of failing one check.
class KeyedListModelTest : public ::testing::Test {
protected:
    ListItems list;
    KeyedListModel model{list, Icons::DocImages()};
    // Checks every signal the model sends against its rows as Qt expects.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(KeyedListModelTest, BatchIsOneInsertion) {
    list.Add("a.doc", "a.doc", 1);
    // The spy starts after the first Add, so it counts the batch alone. Arguments 1 and 2 of
    // rowsInserted are the first and last new row: "a.doc" holds row 0, so three more items take
    // rows 1 to 3.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    list.Append(Items({"b.doc", "c.doc", "d.doc"}, 2));

    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 1);
    EXPECT_EQ(inserted[0][2].toInt(), 3);
    EXPECT_EQ(Texts(model), QStringList({"a.doc", "b.doc", "c.doc", "d.doc"}));
    EXPECT_EQ(model.index(2).data(KeyedListModel::KeyRole).toString(), "c.doc");
    // QIcon has no equality operator, so the cache keys are compared. Icon 1 is the open envelope
    // and icon 2 the closed one.
    EXPECT_EQ(model.index(0).data(Qt::DecorationRole).value<QIcon>().cacheKey(),
              Icons::OpenEnvelope().cacheKey());
    EXPECT_EQ(model.index(3).data(Qt::DecorationRole).value<QIcon>().cacheKey(),
              Icons::ClosedEnvelope().cacheKey());
}

TEST_F(KeyedListModelTest, RemovalsFollowTheList) {
    list.Append(Items({"a", "b", "c", "d", "e", "f"}));
    list.Item("b")->Tag = "C";
    list.Item("c")->Tag = "C";
    list.Item("e")->Tag = "C";
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    // The tagged items sit in rows 1, 2 and 4, so "b" and "c" leave together and "e" on its own.
    list.RemoveTagged("C");
    EXPECT_EQ(removed.count(), 2);  // one per run of neighbours
    EXPECT_EQ(Texts(model), QStringList({"a", "d", "f"}));

    // Position 1 in the list is row 0 in the model. The spy still holds the two earlier signals,
    // so this one has index 2.
    list.Remove(1);
    ASSERT_EQ(removed.count(), 3);
    EXPECT_EQ(removed[2][1].toInt(), 0);
    EXPECT_EQ(removed[2][2].toInt(), 0);
    EXPECT_EQ(Texts(model), QStringList({"d", "f"}));
}

TEST_F(KeyedListModelTest, IconChangeRepaintsOnlyItsRow) {
    list.Append(Items({"a", "b", "c"}, 2));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    list.SetIcon(list.Item("b"), 1);

    ASSERT_EQ(changed.count(), 1);
    // The arguments are the top left index, the bottom right index and the changed roles. Both
    // indexes on row 1 mean that "a" and "c" are not repainted.
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
    EXPECT_TRUE(changed[0][2].value<QList<int>>().contains(Qt::DecorationRole));
    EXPECT_EQ(model.index(1).data(Qt::DecorationRole).value<QIcon>().cacheKey(),
              Icons::OpenEnvelope().cacheKey());
    EXPECT_EQ(model.index(0).data(Qt::DecorationRole).value<QIcon>().cacheKey(),
              Icons::ClosedEnvelope().cacheKey());
}

TEST(KeyedListModel, StopsObservingWhenGone) {
    ListItems list;
    {
        // The inner scope destroys the model while the list lives on, which a list that kept
        // calling its observer would not survive.
        KeyedListModel model(list, Icons::BoxImages());
        list.Add("alice", "alice", 1);
        EXPECT_EQ(model.rowCount(), 1);
    }
    // No observer left behind: changes after the model went are safe.
    list.Add("bob", "bob", 1);
    list.Remove(1);
    EXPECT_EQ(list.Count(), 1);
}

TEST(KeyedListView, SelectionAndHitTestSpeakInItems) {
    ListItems list;
    KeyedListModel model(list, Icons::BoxImages());
    KeyedListView view;
    view.SetListModel(&model);
    view.resize(441, 149);
    list.Append(Items({"alice", "bob", "carol"}));
    view.show();
    // Item rectangles are only meaningful once the view has been shown and laid out, so the clicks
    // below have to wait for this.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.iconSize(), QSize(32, 32));
    EXPECT_EQ(view.viewMode(), QListView::IconMode);

    EXPECT_EQ(view.SelectedItem(), nullptr);
    const QRect rcBob = view.visualRect(model.index(1));
    // The click goes to the viewport because visualRect gives viewport coordinates.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, rcBob.center());
    ASSERT_NE(view.SelectedItem(), nullptr);
    EXPECT_EQ(view.SelectedItem()->Key, "bob");

    EXPECT_EQ(view.HitTest(view.visualRect(model.index(2)).center()), list.Item("carol"));
    // Three items do not reach the bottom right corner, so this point is on empty ground and has
    // to give null.
    EXPECT_EQ(view.HitTest(QPoint(view.viewport()->width() - 2, view.viewport()->height() - 2)),
              nullptr);

    view.clearSelection();
    EXPECT_EQ(view.SelectedItem(), nullptr);
}

TEST(KeyedListView, LargeBoxStaysLinear) {
    // A view on a list of 100,000: adding, changing one, removing one and
    // scrolling to the end must not walk the list per row.
    auto run = [](int iCount) {
        ListItems list;
        KeyedListModel model(list, Icons::DocImages());
        KeyedListView view;
        view.SetListModel(&model);
        view.resize(441, 149);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

        std::vector<ListItem> items;
        for (int i = 0; i < iCount; ++i) {
            const std::string strName = "document-" + std::to_string(i) + ".pdf";
            items.push_back(ListItem{strName, strName, 1 + (i % 2), ""});
        }
        list.Append(std::move(items));
        QCoreApplication::processEvents();
        list.SetIcon(list.Item("document-" + std::to_string(iCount - 1) + ".pdf"), 1);
        list.Remove(iCount / 2);
        view.scrollToBottom();
        QCoreApplication::processEvents();
        EXPECT_EQ(model.rowCount(), iCount - 1);
    };
    const double dGrowth = parvane::test::GrowthForTenTimes(run, 10000);
    std::printf("ten times the rows: %.1f times the CPU\n", dGrowth);
    EXPECT_LT(dGrowth, parvane::test::kLinearGrowthBound);
}

}  // namespace
