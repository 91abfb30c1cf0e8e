#include "stimulus/press_time.h"

#include <algorithm>
#include <cmath>

namespace owl {

namespace {

// The X protocol's timestamps wrap after 2^32 ms (49.7 days of uptime).
constexpr double kStampWrapMs = 4294967296.0;

} // namespace

double PressTime::onOurClock(std::uint64_t eventTimestampMs, double handledMs, double notBeforeMs)
{
    if (eventTimestampMs == 0 || !std::isfinite(handledMs))
        return -1.0;
    double stamp = static_cast<double>(eventTimestampMs);
    // A 32-bit stamp of a clock that has run past 2^32 ms: the latest of its values not after now.
    if (eventTimestampMs < (std::uint64_t{1} << 32) && handledMs + kFutureSlackMs >= kStampWrapMs) {
        const double wraps = std::floor((handledMs + kFutureSlackMs - stamp) / kStampWrapMs);
        stamp += wraps * kStampWrapMs;
    }
    if (stamp > handledMs + kFutureSlackMs || stamp < notBeforeMs)
        return -1.0;
    return stamp;
}

double PressTime::fromEvent(std::uint64_t eventTimestampMs, double handledMs, double notBeforeMs)
{
    const double low = onOurClock(eventTimestampMs, handledMs, notBeforeMs);
    if (low < 0.0 || handledMs <= low)
        return handledMs;
    const double high = std::min(low + 1.0, handledMs);
    return (low + high) / 2.0;
}

} // namespace owl
