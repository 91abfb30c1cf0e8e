#pragma once

#include <cstdint>

namespace owl {

// When a press happened, in monotonic ms. Under X the key event carries the server's time in whole
// ms, taken from the monotonic clock and sent as 32 bits: the press lies within that millisecond and
// no later than the moment we handle it, so the middle of that span is the best estimate. However
// late the press is handled (the program stopped, the machine busy), its own time stands: a stamp is
// refused only when it cannot be on our clock, being missing, ahead of the moment we handle it, or
// older than notBeforeMs (the run's window did not exist yet). A refused stamp falls back to the
// time of handling.
class PressTime {
public:
    static constexpr double kFutureSlackMs = 2.0;

    static double fromEvent(std::uint64_t eventTimestampMs, double handledMs, double notBeforeMs);
    // The stamp on the monotonic clock, its lost upper bits restored from handledMs; a negative value
    // when it cannot be on that clock.
    static double onOurClock(std::uint64_t eventTimestampMs, double handledMs, double notBeforeMs);
};

} // namespace owl
