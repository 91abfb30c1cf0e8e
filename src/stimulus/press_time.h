#pragma once

#include <cstdint>

namespace owl {

// When a press happened, in monotonic ms. Under X the key event carries the server's time in whole
// ms, taken from the monotonic clock: the press lies within that millisecond and no later than the
// moment we handle it, so the middle of that span is the best estimate. A stamp that is missing or
// implausible (another clock, more than kPlausibleMs from now) falls back to the time of handling.
class PressTime {
public:
    static constexpr double kPlausibleMs = 500.0;
    static constexpr double kFutureSlackMs = 2.0;

    static double fromEvent(std::uint64_t eventTimestampMs, double handledMs);
    static bool plausible(std::uint64_t eventTimestampMs, double handledMs);
};

} // namespace owl
