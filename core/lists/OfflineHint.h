// SPDX-License-Identifier: GPL-3.0-or-later
// The hint that the own box has not been readable for a while: after three
// failed refreshes in a row, until the next good one. The refresh itself
// stays silent; the window and the tray show this instead.
#pragma once

#include <chrono>
#include <string>

#include "lists/RefreshResult.h"

namespace parvane {

class OfflineHint {
public:
    using Clock = std::chrono::system_clock;
    static constexpr int kFailuresBeforeHint = 3;
    // The longest tip the notification area shows, in UTF-16 units.
    static constexpr std::size_t kTipLength = 63;

    // Counts one refresh. A skipped one (nothing was asked) counts for
    // nothing. True when the hint appeared, changed or went.
    bool AfterRefresh(const RefreshResult& result, Clock::time_point now);

    bool IsShown() const { return iFailuresInRow >= kFailuresBeforeHint; }

    // "14:05", or "2026-12-20 14:05" when that was another day than now.
    std::string SinceText(Clock::time_point now) const;
    // The tray tip: strTitle followed by ": offline since 14:05", the title
    // shortened as needed to keep the whole within kTipLength; strTitle
    // alone while the hint is not shown.
    std::string Tip(const std::string& strTitle, Clock::time_point now) const;
    // The tray tip naming the box's state: strTitle followed by ": offline
    // since 14:05" (": box not found since 14:05" when the server answered
    // 404 for it) while the hint is shown, else ": 2 new documents" or ": no
    // new documents"; the title shortened as needed, as above.
    std::string Tip(const std::string& strTitle, int iNewDocuments, Clock::time_point now) const;
    // The window's line; "" while the hint is not shown.
    std::string Line(Clock::time_point now) const;

private:
    int iFailuresInRow = 0;
    Clock::time_point since{};  // the first failure of the row
    std::string strLastWhy;
    bool fLastNotFound = false;  // the last failure was a 404 for the box file
};

}  // namespace parvane
