// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "lists/OfflineHint.h"

namespace parvane {
namespace {

using Clock = OfflineHint::Clock;

RefreshResult Outcome(RefreshStatus status, const std::string& strWhy = "") {
    RefreshResult result;
    result.status = status;
    if (status == RefreshStatus::Failed) {
        result.failure = ReadFault::Transport;
        result.strWhy = strWhy.empty() ? "no answer" : strWhy;
    }
    return result;
}

// Times in UTC, whatever the machine's zone.
class OfflineHintTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* psz = getenv("TZ");
        if (psz) m_strOldTZ = psz;
        m_fHadTZ = psz != nullptr;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (m_fHadTZ)
            setenv("TZ", m_strOldTZ.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // 2026-12-21 at hh:mm:ss UTC.
    static Clock::time_point At(int iHour, int iMinute, int iSecond = 0, int iDay = 21) {
        std::tm tm{};
        tm.tm_year = 2026 - 1900;
        tm.tm_mon = 11;
        tm.tm_mday = iDay;
        tm.tm_hour = iHour;
        tm.tm_min = iMinute;
        tm.tm_sec = iSecond;
        return Clock::from_time_t(timegm(&tm));
    }

private:
    std::string m_strOldTZ;
    bool m_fHadTZ = false;
};

TEST_F(OfflineHintTest, ShowsAfterThreeFailuresInARowUntilTheNextGoodRead) {
    struct Step {
        RefreshStatus status;
        bool fChanged;  // what AfterRefresh answers
        bool fShown;
    };
    const Step steps[] = {
        {RefreshStatus::Failed, false, false},
        {RefreshStatus::Failed, false, false},
        {RefreshStatus::Changed, false, false},  // the row starts again
        {RefreshStatus::Failed, false, false},
        {RefreshStatus::Skipped, false, false},  // counts for nothing
        {RefreshStatus::Failed, false, false},
        {RefreshStatus::Failed, true, true},
        {RefreshStatus::Failed, false, true},
        {RefreshStatus::Skipped, false, true},
        {RefreshStatus::Unchanged, true, false},
        {RefreshStatus::Failed, false, false},
    };
    OfflineHint hint;
    int iStep = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(iStep);
        EXPECT_EQ(hint.AfterRefresh(Outcome(step.status), At(14, iStep++)), step.fChanged);
        EXPECT_EQ(hint.IsShown(), step.fShown);
        EXPECT_EQ(hint.Line(At(15, 0)).empty(), !step.fShown);
    }
}

TEST_F(OfflineHintTest, SaysSinceTheFirstFailureOfTheRow) {
    OfflineHint hint;
    hint.AfterRefresh(Outcome(RefreshStatus::Failed), At(14, 5, 12));
    hint.AfterRefresh(Outcome(RefreshStatus::Failed), At(14, 5, 17));
    EXPECT_EQ(hint.Tip("Parvane - alice", At(14, 5, 20)), "Parvane - alice") << "not yet";
    EXPECT_TRUE(hint.AfterRefresh(Outcome(RefreshStatus::Failed, "the server answered 503"),
                                  At(14, 5, 22)));
    EXPECT_EQ(hint.Tip("Parvane - alice", At(14, 6)), "Parvane - alice: offline since 14:05");
    EXPECT_EQ(hint.Line(At(14, 6)),
              "The box could not be read since 14:05 (the server answered 503).");
    // A new reason changes the line.
    EXPECT_TRUE(
        hint.AfterRefresh(Outcome(RefreshStatus::Failed, "no data moved for 30 s"), At(14, 7)));
    EXPECT_EQ(hint.Line(At(14, 8)),
              "The box could not be read since 14:05 (no data moved for 30 s).");
    // Over midnight the day is given.
    EXPECT_EQ(hint.Tip("Parvane - alice", At(9, 0, 0, 22)),
              "Parvane - alice: offline since 2026-12-21 14:05");
}

TEST_F(OfflineHintTest, TheTipNamesTheBoxsState) {
    OfflineHint hint;
    RefreshResult notFound = Outcome(RefreshStatus::Failed, "the server answered 404");
    notFound.failure = ReadFault::HttpStatus;
    notFound.iStatus = 404;
    RefreshResult refused = notFound;
    refused.iStatus = 403;
    struct Case {
        const char* pszWhat;
        int iNew;
        std::string strTip;
    };
    const Case fine[] = {
        {"nothing new", 0, "Parvane - alice: no new documents"},
        {"one", 1, "Parvane - alice: 1 new document"},
        {"several", 12, "Parvane - alice: 12 new documents"},
    };
    hint.AfterRefresh(Outcome(RefreshStatus::Changed), At(14, 0));
    for (const Case& c : fine)
        EXPECT_EQ(hint.Tip("Parvane - alice", c.iNew, At(14, 1)), c.strTip) << c.pszWhat;
    // Two failures: not yet.
    hint.AfterRefresh(notFound, At(14, 5));
    hint.AfterRefresh(notFound, At(14, 5, 5));
    EXPECT_EQ(hint.Tip("Parvane - alice", 2, At(14, 6)), "Parvane - alice: 2 new documents");
    hint.AfterRefresh(notFound, At(14, 5, 10));
    EXPECT_EQ(hint.Tip("Parvane - alice", 2, At(14, 6)),
              "Parvane - alice: box not found since 14:05");
    // Another failure after it: offline, since the row's first failure.
    hint.AfterRefresh(refused, At(14, 7));
    EXPECT_EQ(hint.Tip("Parvane - alice", 2, At(14, 8)), "Parvane - alice: offline since 14:05");
    hint.AfterRefresh(notFound, At(14, 9));
    EXPECT_EQ(hint.Tip("Parvane - alice", 2, At(14, 9)),
              "Parvane - alice: box not found since 14:05");
    // Read again: the count.
    hint.AfterRefresh(Outcome(RefreshStatus::Unchanged), At(14, 10));
    EXPECT_EQ(hint.Tip("Parvane - alice", 0, At(14, 10)), "Parvane - alice: no new documents");
    // A long title gives way to the state.
    const std::string strTip = hint.Tip("Parvane - " + std::string(60, 'b'), 3, At(14, 10));
    EXPECT_EQ(strTip.substr(strTip.size() - 17), ": 3 new documents");
    EXPECT_LE(strTip.size(), OfflineHint::kTipLength + 2);  // the ellipsis is 3 bytes, 1 unit
}

TEST_F(OfflineHintTest, TheTipKeepsWithinItsLengthAndCutsNoCharacter) {
    OfflineHint hint;
    for (int i = 0; i < 3; ++i) hint.AfterRefresh(Outcome(RefreshStatus::Failed), At(14, 5));
    struct Case {
        std::string strTitle;
        std::string strTip;
    };
    const std::string strSuffix = ": offline since 14:05";  // 21 characters
    const std::string strEllipsis = "\xE2\x80\xA6";
    const Case cases[] = {
        // 42 + 21 = 63: whole.
        {"Parvane - " + std::string(32, 'b'), "Parvane - " + std::string(32, 'b') + strSuffix},
        // One more: the title gives way, the ellipsis counts as one.
        {"Parvane - " + std::string(33, 'b'),
         "Parvane - " + std::string(31, 'b') + strEllipsis + strSuffix},
        // Two-byte characters count once each and are never split.
        {"Parvane - " +
             [] {
                 std::string s;
                 for (int i = 0; i < 40; ++i) s += "\xC3\xA9";
                 return s;
             }(),
         "Parvane - " +
             [] {
                 std::string s;
                 for (int i = 0; i < 31; ++i) s += "\xC3\xA9";
                 return s;
             }() +
             strEllipsis + strSuffix},
        // A character outside the BMP takes two units of the tip.
        {"Parvane - " + std::string(30, 'b') + "\xF0\x9F\x93\x81\xF0\x9F\x93\x81",
         "Parvane - " + std::string(30, 'b') + strEllipsis + strSuffix},
    };
    for (const Case& c : cases) {
        const std::string strTip = hint.Tip(c.strTitle, At(14, 6));
        EXPECT_EQ(strTip, c.strTip);
        std::size_t iUnits = 0;
        for (unsigned char ch : strTip) {
            if ((ch & 0xC0) != 0x80) iUnits += ch >= 0xF0 ? 2 : 1;
        }
        EXPECT_LE(iUnits, OfflineHint::kTipLength) << strTip;
    }
}

}  // namespace
}  // namespace parvane
