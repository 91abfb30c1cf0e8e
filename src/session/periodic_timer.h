#pragma once

namespace owl {

class TickHandler;

// A 1-ms periodic timer as the scheduler starts and stops it.
class PeriodicTimer {
public:
    virtual ~PeriodicTimer() = default;
    // Starts calling handler.onTick() every millisecond; false when the timer cannot start.
    virtual bool start(TickHandler& handler) = 0;
    // Stops it; once stop() returns no call to onTick() is running or will start. Idempotent.
    virtual void stop() = 0;
    virtual bool running() const = 0;
};

} // namespace owl
