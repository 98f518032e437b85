#pragma once
// Dates as Unicode date patterns ("yyyyMMdd_HHmmss", "yyyy年MM月dd日 HH时mm分ss秒") in the local time zone.
#include <string>

namespace foundation {

// Wall-clock seconds since 1970 with microsecond resolution.
double wallClockNow();
// Monotonic seconds (for elapsed times; never jumps with a clock change).
double monotonicNow();

// Formats a wall-clock time (seconds since 1970) with an ICU pattern in the local time zone; a fresh
// formatter each call, as the pattern and zone may change between calls.
std::string formatDate(double secondsSince1970, const std::string& pattern);

}  // namespace foundation
