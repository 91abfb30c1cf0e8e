/*
 * Estimates the time of a press from a whole-millisecond event stamp, using the handling time as
 * fallback and upper bound.
 */
#include "stimulus/press_time.h"

#include <algorithm>

namespace owl {

bool PressTime::plausible(std::uint64_t eventTimestampMs, double handledMs)
{
    if (eventTimestampMs == 0)
        return false;
    const double stamp = static_cast<double>(eventTimestampMs);
    return stamp <= handledMs + kFutureSlackMs && stamp >= handledMs - kPlausibleMs;
}

double PressTime::fromEvent(std::uint64_t eventTimestampMs, double handledMs)
{
    if (!plausible(eventTimestampMs, handledMs))
        return handledMs;
    const double low = static_cast<double>(eventTimestampMs);
    if (handledMs <= low)
        return handledMs;
    // Stamp 1000 handled at 1000.4 gives 1000.2; handled at 1005 it gives 1000.5.
    const double high = std::min(low + 1.0, handledMs);
    return (low + high) / 2.0;
}

} // namespace owl
