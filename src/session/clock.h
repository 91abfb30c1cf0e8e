#pragma once

#include <cstdint>

namespace owl {

// Local date and time of day, month 1-12.
struct LocalTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const LocalTime&) const = default;
};

// Time as the run engine sees it. monotonicMs() is read from the tick thread as well as the UI
// thread, so every implementation must be safe to call from both at once.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a clock that never jumps (CLOCK_MONOTONIC for the real one), fractional.
    virtual double monotonicMs() const noexcept = 0;
    // Local date and time now, for the time-of-day fields of the log and the record.
    virtual LocalTime localTime() const = 0;
};

// Whole seconds of a monotonic time, rounding toward minus infinity.
std::int64_t wholeSeconds(double monotonicMs);

} // namespace owl
