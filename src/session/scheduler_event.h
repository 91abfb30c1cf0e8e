#pragma once

#include <cstdint>

namespace owl {

// Event codes the tick thread posts to the UI thread.
enum SchedulerEventCode : std::int32_t {
    kEventEndGo = 1,       // the presentation has ended and counts as go
    kEventEndNoGo = 2,     // the presentation has ended and counts as no-go
    kEventExposureEnd = 3, // the exposure time is over: erase the figure
    kEventStopTimer = 11,  // stop the millisecond timer
};

// One posted event. serial names the presentation it belongs to, so an event that arrives after
// that presentation was dropped (reverse pause, end of run) is recognised and ignored.
struct SchedulerEvent {
    std::int32_t code = 0;
    std::uint32_t serial = 0;
    // Reports from the display (not the tick thread): when, in monotonic ms, and at which frame.
    double timeMs = 0.0;
    std::uint64_t frame = 0;
    double sinceMs = 0.0; // a display that stalled: its last frame before the stall

    bool operator==(const SchedulerEvent&) const = default;
};

// Where the tick thread posts its events. post() is called on the tick thread and must return at
// once; the events must reach Scheduler::handleEvent on the UI thread in posting order
// (for Qt: QMetaObject::invokeMethod(obj, [=]{ scheduler.handleEvent(e); }, Qt::QueuedConnection)).
class EventPoster {
public:
    virtual ~EventPoster() = default;
    virtual void post(SchedulerEvent event) noexcept = 0;
};

} // namespace owl
