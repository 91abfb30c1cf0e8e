#pragma once

#include "session/periodic_timer.h"

namespace owl {

// A periodic timer that never ticks by itself: the owner calls tick() (simulated runs, tests).
class ManualTimer final : public PeriodicTimer {
public:
    bool start(TickHandler& handler) override;
    void stop() override;
    bool running() const override;

    // Runs one tick when started; false when not running.
    bool tick();
    // Makes the next start() fail, to test a timer that cannot start.
    void failNextStart() { m_failNext = true; }

private:
    TickHandler* m_handler = nullptr;
    bool m_failNext = false;
};

} // namespace owl
