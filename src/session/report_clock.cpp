#include "session/report_clock.h"

#include <algorithm>
#include <limits>

namespace owl {

namespace {

bool plausible(double leastLateMs)
{
    return leastLateMs >= kReportEarliestMs && leastLateMs <= kReportLeastLateMs;
}

} // namespace

ReportClock judgeReportClock(const std::vector<ReportArrival>& arrivals)
{
    ReportClock out;
    if (arrivals.empty())
        return out;
    double mono = std::numeric_limits<double>::infinity();
    double raw = std::numeric_limits<double>::infinity();
    for (const ReportArrival& a : arrivals) {
        mono = std::min(mono, a.arrivedMs - a.reportedMs);
        raw = std::min(raw, a.arrivedRawMs - a.reportedMs);
    }
    out.offsetMs = mono;
    // Where the two clocks are too close to tell apart, the times are ours to within the tolerance.
    // Where they are not, the raw clock must fit clearly better to be named.
    if (plausible(raw) && !plausible(mono))
        out.kind = ReportClock::MonotonicRaw;
    else if (plausible(mono))
        out.kind = ReportClock::Monotonic;
    return out;
}

} // namespace owl
