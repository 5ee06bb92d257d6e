// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QTest>
#include <QTextLayout>

#include "GuiTest.h"
#include "Icons.h"
#include "KeyedListView.h"

namespace {

using parvane::ListItem;
using parvane::ListItems;

const QString kEllipsis(QChar(0x2026));

// Counts the lines the text takes at this width by laying it out as Qt would. Breaking anywhere is
// allowed when no word boundary fits, so a long name without spaces wraps as well instead of
// running on in one line.
int Lines(const QString& strText, const QFont& font, int iWidth) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(strText, font);
    layout.setTextOption(option);
    layout.beginLayout();
    int n = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the next createLine, because it decides where this line
        // ends and the next one starts.
        line.setLineWidth(iWidth);
        ++n;
    }
    layout.endLayout();
    return n;
}

// One name to shorten. pszName becomes part of the test's name, so it has to be unique and made of
// letters, digits or underscores.
struct ElideCase {
    const char* pszName;
    QString strName;
    int iMaxLines;
    bool fCut;
    QString strEnd;  // what a cut name still ends with
};

class ElidedNames : public ::testing::TestWithParam<ElideCase> {};

TEST_P(ElidedNames, CutOnceInTheMiddleKeepingTheExtension) {
    const ElideCase& c = GetParam();
    // The default font differs between machines, so the test checks properties of the result
    // instead of an exact text.
    const QFont font;
    const int iWidth = 100;
    const QString strShown = KeyedListView::ElidedName(c.strName, font, iWidth, c.iMaxLines);
    EXPECT_LE(Lines(strShown, font, iWidth), c.iMaxLines) << strShown.toStdString();
    if (!c.fCut) {
        EXPECT_EQ(strShown, c.strName);
        return;
    }
    EXPECT_EQ(strShown.count(kEllipsis), 1) << strShown.toStdString();
    EXPECT_TRUE(strShown.endsWith(c.strEnd)) << strShown.toStdString();
    // Both ends of the name survive, and the cut name fills the lines it may.
    const qsizetype iCut = strShown.indexOf(kEllipsis);
    EXPECT_GT(iCut, 0);
    // The text before the ellipsis has to be the start of the name and the text after it the end,
    // so nothing is changed or left out except one piece in the middle. With the ellipsis at index
    // 10, these are left(10) and mid(11).
    EXPECT_TRUE(c.strName.startsWith(strShown.left(iCut)));
    EXPECT_TRUE(c.strName.endsWith(strShown.mid(iCut + 1)));
    EXPECT_LT(strShown.size(), c.strName.size());
    // A cut name that left a permitted line unused would have lost more than it needed to.
    EXPECT_EQ(Lines(strShown, font, iWidth), c.iMaxLines) << strShown.toStdString();
    const QString strShorter = strShown.left(iCut / 2) + kEllipsis + strShown.mid(iCut + 1);
    EXPECT_LT(QFontMetrics(font).horizontalAdvance(strShorter),
              QFontMetrics(font).horizontalAdvance(strShown));
}

// The cases cover names that fit, one line against two, and names without spaces or without an
// extension. A leading dot does not start an extension, so the hidden name only has to keep its
// last letters. In the last case each four-byte UTF-8 sequence becomes two QChars, which a cut
// must not separate.
INSTANTIATE_TEST_SUITE_P(
    View, ElidedNames,
    ::testing::Values(
        ElideCase{"ShortNameWhole", "plan.doc", 2, false, {}},
        ElideCase{"TwoLinesWhole", "minutes of the meeting.txt", 2, false, {}},
        ElideCase{"LongNameKeepsItsExtension",
                  "A very long file name for the quarterly meeting in spring.pdf", 2, true, ".pdf"},
        ElideCase{"OneLine", "A very long file name for the quarterly meeting in spring.pdf", 1,
                  true, ".pdf"},
        ElideCase{"NoSpaces", "averylongfilenamewithoutanyspacesatallinitsomewhere.docx", 2, true,
                  ".docx"},
        ElideCase{"NoExtension", "A very long file name for the quarterly meeting in spring", 2,
                  true, "spring"},
        ElideCase{"DotFileHasNoExtension", ".a very long hidden name that goes on and on and on", 2,
                  true, "on"},
        ElideCase{
            "SurrogatesStayWhole",
            QString::fromUtf8(
                "\xF0\x9F\x93\x84\xF0\x9F\x93\x84\xF0\x9F\x93\x84 report report report report "
                "report report report.txt"),
            2, true, ".txt"}),
    [](const ::testing::TestParamInfo<ElideCase>& info) {
        return std::string(info.param.pszName);
    });

TEST(ElidedNames, HalvesOfASurrogatePairAreNeverShown) {
    QString strName;
    // Each round adds a surrogate pair, so the name is 80 QChars plus ".txt". A cut made at a
    // plain QChar index could fall inside a pair.
    for (int i = 0; i < 40; ++i) strName += QString::fromUtf8("\xF0\x9F\x93\x84");
    strName += ".txt";
    const QString strShown = KeyedListView::ElidedName(strName, QFont(), 100, 2);
    for (qsizetype i = 0; i < strShown.size(); ++i) {
        if (strShown.at(i).isHighSurrogate()) {
            // An assertion that stops the test, because the next line reads the character at i +
            // 1.
            ASSERT_LT(i + 1, strShown.size());
            EXPECT_TRUE(strShown.at(i + 1).isLowSurrogate()) << i;
            // Steps over the low half just checked, so a low half met at the top of the loop has
            // no high half before it and is an error.
            ++i;
        } else {
            EXPECT_FALSE(strShown.at(i).isLowSurrogate()) << i;
        }
    }
}

// A view of a real list on the display.
class KeyedListViewTest : public ::testing::Test {
protected:
    // Waits until the view is on the display, so tests can use item rectangles and grab pixels.
    // EXPECT is used because ASSERT returns from the function, which a constructor does not allow.
    KeyedListViewTest() {
        view.SetListModel(&model);
        view.resize(441, 149);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // The list comes first and the view last, so that on destruction the view goes before its
    // model and the model before its list.
    ListItems list;
    KeyedListModel model{list, Icons::DocImages()};
    KeyedListView view;
};

TEST_F(KeyedListViewTest, LongNamesShowTwoLinesAndTheTipTheWholeName) {
    const std::string strLong =
        "A very long file name for the quarterly meeting of the board in spring.pdf";
    list.Add("plan.doc", "plan.doc", 1);
    list.Add(strLong, strLong, 2);
    const QModelIndex longIndex = model.index(1);
    const QString strShown = view.ShownText(longIndex);
    EXPECT_EQ(strShown.count(kEllipsis), 1) << strShown.toStdString();
    EXPECT_TRUE(strShown.endsWith(".pdf")) << strShown.toStdString();
    EXPECT_TRUE(strShown.startsWith("A very")) << strShown.toStdString();
    EXPECT_EQ(view.ShownText(model.index(0)), "plan.doc");
    // The tip comes from the model and keeps the full name; the shortening belongs to the view
    // alone.
    EXPECT_EQ(longIndex.data(Qt::ToolTipRole).toString().toStdString(), strLong);
}

TEST_F(KeyedListViewTest, WhenTheSelectedItemLeavesNothingIsSelected) {
    list.Add("a.doc", "a.doc", 1);
    list.Add("b.doc", "b.doc", 1);
    list.Add("c.doc", "c.doc", 1);
    struct Case {
        const char* pszWhat;
        int iSelected;  // 0-based row chosen before the removal
        int iRemoved;   // 1-based position removed
        bool fStaysSelected;
    };
    const Case cases[] = {
        {"the chosen one in the middle", 1, 2, false},
        {"the chosen one at the end", 2, 3, false},
        {"another one", 0, 2, true},
    };
    // Counts across all cases, so refilled items get fresh keys. The first case removes "b.doc"
    // and "x1" fills up, the second chooses and removes "x1" and "x2" fills up, and the third
    // keeps "a.doc" chosen while "c.doc" goes.
    int iAdded = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        while (list.Count() < 3) {
            const std::string strKey = "x" + std::to_string(++iAdded);
            list.Add(strKey, strKey, 1);
        }
        view.setFocus();
        // ClearAndSelect also drops whatever the case before left selected.
        view.selectionModel()->setCurrentIndex(model.index(c.iSelected),
                                               QItemSelectionModel::ClearAndSelect);
        // The chosen row is 0-based and Item counts from 1. The key is copied now because the item
        // itself may be gone after the removal.
        const std::string strChosen = list.Item(c.iSelected + 1)->Key;
        ASSERT_NE(view.SelectedItem(), nullptr);
        list.Remove(c.iRemoved);
        QCoreApplication::processEvents();
        if (c.fStaysSelected) {
            ASSERT_NE(view.SelectedItem(), nullptr);
            EXPECT_EQ(view.SelectedItem()->Key, strChosen);
            EXPECT_EQ(view.selectionModel()->selectedIndexes().size(), 1);
        } else {
            EXPECT_EQ(view.SelectedItem(), nullptr);
            EXPECT_TRUE(view.selectionModel()->selectedIndexes().isEmpty());
            // By default a Qt item view moves the current item to a neighbour when its row is
            // removed, which would leave an item chosen that the user never picked.
            EXPECT_FALSE(view.currentIndex().isValid());
        }
    }
}

TEST_F(KeyedListViewTest, AFocusedListShowsNoFrameOnAnItemNobodyChose) {
    list.Add("bob", "bob", 1);
    list.Add("carol", "carol", 1);
    view.setFocus();
    // Qt paints focus differently in an active and an inactive window, so the comparison means
    // something only when the window is active.
    ASSERT_TRUE(guitest::Activate(&view));
    QCoreApplication::processEvents();
    // The first item may be current (keys start there) but is not chosen...
    EXPECT_TRUE(view.selectionModel()->selectedIndexes().isEmpty());
    // ...and looks exactly as an item of an unfocused list.
    const QRect rc = view.visualRect(model.index(0));
    // The same rectangle is grabbed each time, so any difference between the images comes from the
    // state of the item and not from its place.
    const QImage focused = view.viewport()->grab(rc).toImage();
    view.clearFocus();
    QCoreApplication::processEvents();
    const QImage unfocused = view.viewport()->grab(rc).toImage();
    EXPECT_EQ(focused, unfocused);
    // A chosen item does show it is chosen.
    view.setFocus();
    view.selectionModel()->setCurrentIndex(model.index(0), QItemSelectionModel::ClearAndSelect);
    QCoreApplication::processEvents();
    // Guards the comparison above: if a chosen item looked the same too, equal images would prove
    // nothing.
    EXPECT_NE(view.viewport()->grab(rc).toImage(), unfocused);
}

}  // namespace
