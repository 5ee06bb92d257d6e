// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QWidget>

#include "LayoutRule.h"

namespace {

// iDw and iDh are the changes in width and height, negative when the form shrinks; rc is the
// control before and expected after.
struct TagCase {
    const char* pszName;
    const char* pszTag;
    QRect rc;
    int iDw, iDh;
    QRect expected;
};

class TagRule : public ::testing::TestWithParam<TagCase> {};

TEST_P(TagRule, MovesAndSizesByTheLetters) {
    const TagCase& c = GetParam();
    EXPECT_EQ(ApplyTagRule(QString::fromLatin1(c.pszTag), c.rc, c.iDw, c.iDh), c.expected);
}

// Left 0, top 152, width 441, height 149: the start for every case in the table.
const QRect kDocs(0, 152, 441, 149);

// Each side is judged alone. In NegativeHeightRefused the height would be 149 - 150 = -1 and stays
// 149, while the width still becomes 441 - 41 = 400. Exactly 0 is accepted. A refused size does
// not stop the move: in RefusedSizeStillMoves the top goes to 152 - 200 = -48.
INSTANTIATE_TEST_SUITE_P(
    Letters, TagRule,
    ::testing::Values(
        TagCase{"NoTag", "", kDocs, 100, 50, kDocs},
        TagCase{"W", "W", kDocs, 100, 50, QRect(0, 152, 541, 149)},
        TagCase{"H", "H", kDocs, 100, 50, QRect(0, 152, 441, 199)},
        TagCase{"WH", "WH", kDocs, 100, 50, QRect(0, 152, 541, 199)},
        TagCase{"HWAnyOrder", "HW", kDocs, -40, -20, QRect(0, 152, 401, 129)},
        TagCase{"L", "L", kDocs, 100, 50, QRect(100, 152, 441, 149)},
        TagCase{"T", "T", kDocs, 100, 50, QRect(0, 202, 441, 149)},
        TagCase{"LTMoveOnly", "TL", kDocs, -30, -10, QRect(-30, 142, 441, 149)},
        TagCase{"AllFour", "WHLT", kDocs, 10, 20, QRect(10, 172, 451, 169)},
        TagCase{"LowerCaseIgnored", "whlt", kDocs, 100, 50, kDocs},
        TagCase{"OtherLettersIgnored", "xyz", kDocs, 100, 50, kDocs},
        TagCase{"LetterAmongOthers", "aHb", kDocs, 100, 50, QRect(0, 152, 441, 199)},
        TagCase{"NegativeHeightRefused", "WH", kDocs, -41, -150, QRect(0, 152, 400, 149)},
        TagCase{"NegativeWidthRefused", "WH", kDocs, -442, -49, QRect(0, 152, 441, 100)},
        TagCase{"ZeroSizeTaken", "WH", kDocs, -441, -149, QRect(0, 152, 0, 0)},
        TagCase{"RefusedSizeStillMoves", "HT", kDocs, 0, -200, QRect(0, -48, 441, 149)}),
    [](const ::testing::TestParamInfo<TagCase>& info) { return std::string(info.param.pszName); });

TEST(LayOutByTags, AdjustsTaggedChildrenOnly) {
    QWidget form;
    form.resize(300, 200);
    auto* pMoved = new QWidget(&form);
    pMoved->setGeometry(10, 20, 30, 40);
    pMoved->setProperty("Tag", QStringLiteral("LT"));
    auto* pUntagged = new QWidget(&form);
    pUntagged->setGeometry(10, 20, 30, 40);
    auto* pEmptyTag = new QWidget(&form);
    pEmptyTag->setGeometry(10, 20, 30, 40);
    pEmptyTag->setProperty("Tag", QString());
    // Grandchildren belong to their own parent's layout, not the form's.
    auto* pGrandChild = new QWidget(pUntagged);
    pGrandChild->setGeometry(1, 2, 3, 4);
    pGrandChild->setProperty("Tag", QStringLiteral("WH"));

    // The tagged child moves from 10, 20 to 25, 15 and keeps its size, as its tag has neither W
    // nor H.
    LayOutByTags(&form, 15, -5);

    EXPECT_EQ(pMoved->geometry(), QRect(25, 15, 30, 40));
    EXPECT_EQ(pUntagged->geometry(), QRect(10, 20, 30, 40));
    EXPECT_EQ(pEmptyTag->geometry(), QRect(10, 20, 30, 40));
    EXPECT_EQ(pGrandChild->geometry(), QRect(1, 2, 3, 4));
}

TEST(LayOutByTags, ControlBoundBySizeKeepsTheRefusedSide) {
    QWidget form;
    auto* pBound = new QWidget(&form);
    pBound->setGeometry(0, 0, 100, 100);
    // The new height would be 100 - 50 = 50, below this minimum. Qt by itself would clamp it to
    // 80, so the expected 100 shows that the old height is kept instead.
    pBound->setMinimumHeight(80);
    pBound->setProperty("Tag", QStringLiteral("WHT"));

    LayOutByTags(&form, 20, -50);

    // The width grows, the height that the control cannot take stays, the
    // move still happens.
    EXPECT_EQ(pBound->geometry(), QRect(0, -50, 120, 100));
}

}  // namespace
