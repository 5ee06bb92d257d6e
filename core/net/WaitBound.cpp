// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/WaitBound.h"

#include <algorithm>

namespace parvane {

using std::chrono::milliseconds;

WaitBound::WaitBound(milliseconds budget, int iMaxPauses, milliseconds floor)
    : m_budget(budget), m_iMaxPauses(iMaxPauses), m_floor(floor) {}

std::optional<milliseconds> WaitBound::Next(milliseconds wanted) {
    const Clock::time_point now = Clock::now();
    if (!m_started) m_started = now;
    const Clock::duration spent = now - *m_started;
    if (m_iPauses >= m_iMaxPauses || spent >= m_budget) return std::nullopt;
    ++m_iPauses;
    const milliseconds left = std::chrono::duration_cast<milliseconds>(m_budget - spent);
    // A remainder that rounds to nothing would let the next tries go
    // without any pause at all.
    return std::max(m_floor, std::min(wanted, left));
}

WaitBound::Clock::duration WaitBound::Spent() const {
    return m_started ? Clock::now() - *m_started : Clock::duration{};
}

}  // namespace parvane
