// SPDX-License-Identifier: GPL-3.0-or-later
// How the work of a routine grows with its input, measured in the CPU time
// of the calling thread: unlike the wall clock, it does not grow while a
// busy machine lets the thread wait, so a test can bound the growth (linear
// or quadratic) without bounding how long the machine takes.
#pragma once

#include <time.h>

#include <functional>

namespace parvane::test {

inline double ThreadCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The thread's CPU seconds for run(iSize).
inline double CpuSecondsFor(const std::function<void(int)>& run, int iSize) {
    const double dStart = ThreadCpuSeconds();
    run(iSize);
    return ThreadCpuSeconds() - dStart;
}

// How many times more CPU run(iSize * 10) takes than run(iSize): about 10
// for linear work, about 100 for quadratic. The small size runs twice
// (the first may pay for caches and allocations a later one finds ready).
inline double GrowthForTenTimes(const std::function<void(int)>& run, int iSize) {
    CpuSecondsFor(run, iSize);
    const double dSmall = CpuSecondsFor(run, iSize);
    const double dLarge = CpuSecondsFor(run, iSize * 10);
    return dLarge / (dSmall > 1e-6 ? dSmall : 1e-6);
}

// Linear or n log n work grows about 10 to 20 times; anything that scans
// per item grows 100 times.
constexpr double kLinearGrowthBound = 50;

}  // namespace parvane::test
