#pragma once

#include "session/clock.h"

namespace owl {

// CLOCK_MONOTONIC and the local time zone.
class SystemClock final : public Clock {
public:
    double monotonicMs() const noexcept override;
    LocalTime localTime() const override;
    // The same clock as a free function, for code that has no Clock at hand.
    static double nowMs() noexcept;
};

} // namespace owl
