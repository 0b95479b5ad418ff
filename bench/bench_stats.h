#pragma once

// Marks the part of a bench that callgrind counts, when it runs with
// --instr-atstart=no; nothing without valgrind's header.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define KORVANE_COUNT_START() CALLGRIND_START_INSTRUMENTATION
#define KORVANE_COUNT_STOP() CALLGRIND_STOP_INSTRUMENTATION
#else
#define KORVANE_COUNT_START() ((void)0)
#define KORVANE_COUNT_STOP() ((void)0)
#endif
#include <algorithm>
#include <vector>

// The middle of a benchmark's samples (0 when there are none): a round slowed
// by a moment's load elsewhere moves it less than it moves the mean.
inline double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

// What a benchmark prints after a figure that has a bound: nothing within it,
// " OUT OF BOUNDS" past it, so that a missed bound is found by searching for it.
inline const char *boundMark(double measured, double bound)
{
    return measured > bound ? " OUT OF BOUNDS" : "";
}
