#pragma once

#include "session/clock.h"

#include <ctime>

namespace owl {

// CLOCK_MONOTONIC and the local time zone.
class SystemClock final : public Clock {
public:
    double monotonicMs() const noexcept override;
    LocalTime localTime() const override;
    // The same clock as a free function, for code that has no Clock at hand.
    static double nowMs() noexcept;
};

// Milliseconds on the given clock (CLOCK_MONOTONIC_RAW, a compositor's presentation clock …).
double clockNowMs(clockid_t clock) noexcept;

} // namespace owl
