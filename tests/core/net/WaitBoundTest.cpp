// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <thread>

#include "net/WaitBound.h"

namespace parvane {
namespace {

using namespace std::chrono_literals;

// A pause is never below the floor, whatever is wanted or left, and never
// above what is wanted when that is within the time left.
TEST(WaitBound, PausesKeepTheirFloorAndTheCountIsBounded) {
    WaitBound bound(60s, 3, 50ms);
    EXPECT_EQ(bound.Next(0ms), 50ms);
    EXPECT_EQ(bound.Next(10ms), 50ms);
    EXPECT_EQ(bound.Next(120ms), 120ms);
    EXPECT_EQ(bound.Pauses(), 3);
    EXPECT_FALSE(bound.Next(10ms).has_value());
    EXPECT_FALSE(bound.Next(10ms).has_value());
}

// The time counts from the first pause asked for, whatever happened in
// between (the requests): once it is spent, no more pauses; before that,
// a pause is cut to what is left, but not below the floor.
TEST(WaitBound, TheTimeBetweenPausesCounts) {
    WaitBound bound(200ms, 1000, 20ms);
    EXPECT_EQ(bound.Next(10s), 200ms);   // nothing spent yet: cut to the budget
    std::this_thread::sleep_for(250ms);  // a slow request, no pause taken
    EXPECT_GE(bound.Spent(), 250ms);
    EXPECT_FALSE(bound.Next(10ms).has_value());

    WaitBound none(0ms, 10, 20ms);
    EXPECT_FALSE(none.Next(10ms).has_value());
}

}  // namespace
}  // namespace parvane
