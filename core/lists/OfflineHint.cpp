// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/OfflineHint.h"

#include <ctime>

#include "Translation.h"

namespace parvane {

namespace {

std::tm LocalTime(OfflineHint::Clock::time_point when) {
    const std::time_t t = OfflineHint::Clock::to_time_t(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// The length of a UTF-8 text in UTF-16 units, the tip's measure; a byte
// that starts no valid sequence counts as one unit.
std::size_t Utf16Length(const std::string& str) {
    std::size_t n = 0;
    for (unsigned char ch : str) {
        if ((ch & 0xC0) == 0x80) continue;  // continuation byte
        n += ch >= 0xF0 ? 2 : 1;
    }
    return n;
}

// The longest start of str, cut between characters, that keeps within
// iUnits UTF-16 units.
std::string CutUtf8(const std::string& str, std::size_t iUnits) {
    std::size_t n = 0, i = 0;
    while (i < str.size()) {
        const unsigned char ch = static_cast<unsigned char>(str[i]);
        std::size_t iLen = ch < 0x80 ? 1 : ch >= 0xF0 ? 4 : ch >= 0xE0 ? 3 : ch >= 0xC0 ? 2 : 1;
        if (i + iLen > str.size()) iLen = str.size() - i;
        const std::size_t iCost = ch >= 0xF0 ? 2 : 1;
        if (n + iCost > iUnits) break;
        n += iCost;
        i += iLen;
    }
    return str.substr(0, i);
}

}  // namespace

bool OfflineHint::AfterRefresh(const RefreshResult& result, Clock::time_point now) {
    const bool fWasShown = IsShown();
    if (result.status == RefreshStatus::Skipped) return false;
    if (!result.Failed()) {
        iFailuresInRow = 0;
        strLastWhy.clear();
        fLastNotFound = false;
        return fWasShown;
    }
    fLastNotFound = result.failure == ReadFault::HttpStatus && result.iStatus == 404;
    if (iFailuresInRow == 0) since = now;
    if (iFailuresInRow < kFailuresBeforeHint) ++iFailuresInRow;
    const bool fChanged = IsShown() && (!fWasShown || strLastWhy != result.strWhy);
    strLastWhy = result.strWhy;
    return fChanged;
}

std::string OfflineHint::SinceText(Clock::time_point now) const {
    const std::tm tmSince = LocalTime(since);
    const std::tm tmNow = LocalTime(now);
    const bool fToday = tmSince.tm_year == tmNow.tm_year && tmSince.tm_yday == tmNow.tm_yday;
    char sz[32];
    std::strftime(sz, sizeof sz, fToday ? "%H:%M" : "%Y-%m-%d %H:%M", &tmSince);
    return sz;
}

namespace {

// strTitle and strSuffix within the tip's length: the suffix is what the tip
// is for, so the title gives way. (The suffix's bytes are never fewer than
// its UTF-16 units: a translated one fits too.)
std::string TitleWith(const std::string& strTitle, const std::string& strSuffix) {
    if (Utf16Length(strTitle) + strSuffix.size() <= OfflineHint::kTipLength)
        return strTitle + strSuffix;
    const std::string strEllipsis = "\xE2\x80\xA6";  // one unit
    return CutUtf8(strTitle, OfflineHint::kTipLength - strSuffix.size() - 1) + strEllipsis +
           strSuffix;
}

}  // namespace

std::string OfflineHint::Tip(const std::string& strTitle, Clock::time_point now) const {
    if (!IsShown()) return strTitle;
    // TRANSLATORS: put after the window's title in the tray's tip; %1 is a
    // time, or a date and a time.
    return TitleWith(strTitle, Tr(": offline since %1", {SinceText(now)}));
}

std::string OfflineHint::Tip(const std::string& strTitle, int iNewDocuments,
                             Clock::time_point now) const {
    if (IsShown())
        return TitleWith(strTitle, fLastNotFound ? Tr(": box not found since %1", {SinceText(now)})
                                                 : Tr(": offline since %1", {SinceText(now)}));
    if (iNewDocuments <= 0) return TitleWith(strTitle, Tr(": no new documents"));
    return TitleWith(strTitle, TrN(": %1 new document", ": %1 new documents",
                                   static_cast<unsigned long>(iNewDocuments)));
}

std::string OfflineHint::Line(Clock::time_point now) const {
    if (!IsShown()) return {};
    if (strLastWhy.empty()) return Tr("The box could not be read since %1.", {SinceText(now)});
    return Tr("The box could not be read since %1 (%2).", {SinceText(now), strLastWhy});
}

}  // namespace parvane
