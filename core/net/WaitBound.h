// SPDX-License-Identifier: GPL-3.0-or-later
// A bound on one kind of waiting (another client's lock, "not now" answers,
// a tag that is still weak): so long in all, counted from the first pause
// with the requests in between included, so many pauses at most, and never
// a pause shorter than its floor. A server that keeps saying "not now"
// therefore gets a bounded number of requests, however fast it answers.
#pragma once

#include <chrono>
#include <optional>

namespace parvane {

class WaitBound {
public:
    using Clock = std::chrono::steady_clock;

    WaitBound(std::chrono::milliseconds budget, int iMaxPauses, std::chrono::milliseconds floor);

    // The pause to take before the next try, from the one wanted: raised to
    // the floor, cut to the time left but never below the floor; nothing
    // once the time or the pauses are spent.
    std::optional<std::chrono::milliseconds> Next(std::chrono::milliseconds wanted);

    int Pauses() const { return m_iPauses; }
    // The time since the first pause was asked for (zero before it).
    Clock::duration Spent() const;

private:
    std::chrono::milliseconds m_budget;
    int m_iMaxPauses;
    std::chrono::milliseconds m_floor;
    std::optional<Clock::time_point> m_started;
    int m_iPauses = 0;
};

}  // namespace parvane
