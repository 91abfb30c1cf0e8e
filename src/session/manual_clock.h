#pragma once

#include "session/clock.h"

#include <atomic>
#include <cstdint>

namespace owl {

// A clock that moves only when told, for tests and simulated runs. Local time is the given epoch
// second at monotonic 0, advancing with the monotonic time, in the local time zone.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double startMs = 0.0, std::int64_t epochSecondsAtZero = 1'767'225'600);

    double monotonicMs() const noexcept override;
    LocalTime localTime() const override;

    void setMs(double ms) noexcept;
    void advanceMs(double ms) noexcept;

private:
    std::atomic<double> m_ms;
    std::int64_t m_epochAtZero;
};

} // namespace owl
