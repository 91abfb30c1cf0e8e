#pragma once

#include <vector>

namespace owl {

// One report of the display: the time it carries and when it reached us, both read as
// CLOCK_MONOTONIC ms, plus when it reached us on CLOCK_MONOTONIC_RAW.
struct ReportArrival {
    double reportedMs = 0.0;
    double arrivedMs = 0.0;
    double arrivedRawMs = 0.0;
};

// Whether the times a display reports are on our monotonic clock, the clock of the key events. A
// report never arrives before the moment it names, and on our clock the least late of many arrives
// within a few milliseconds of it; times on another clock (CLOCK_MONOTONIC_RAW, which drifts from
// CLOCK_MONOTONIC by every correction NTP makes, or the realtime clock) sit far off or in the future.
struct ReportClock {
    enum Kind {
        Monotonic,    // the reports are on CLOCK_MONOTONIC
        MonotonicRaw, // they fit CLOCK_MONOTONIC_RAW, not CLOCK_MONOTONIC
        Unknown,      // they fit neither (or there were none)
    };
    Kind kind = Unknown;
    double offsetMs = 0.0; // the least lateness of a report on CLOCK_MONOTONIC (negative: early)
};

// A report may come this much ahead of its time (rounding to microseconds) or this late at the least.
constexpr double kReportEarliestMs = -0.5;
constexpr double kReportLeastLateMs = 5.0;

ReportClock judgeReportClock(const std::vector<ReportArrival>& arrivals);

} // namespace owl
