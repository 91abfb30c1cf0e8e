#pragma once

#include "session/event_sink.h"

#include <cstdint>

namespace owl {

// One presentation handed to the display ahead of its time.
struct QueuedPresentation {
    std::uint32_t serial = 0;
    int position = -1; // -1: nothing is shown (task types without figures), the timing still holds
    FigureKind kind = FigureKind::Target;
    double plannedOnsetMs = 0.0; // monotonic ms; shown at the first frame at or after it
    int exposureMs = 0;          // shown for the whole number of frames nearest to it
};

// Shows presentations at the display's frames: the figure and its erase are queued in the display
// server before they are due, and the server reports when each reached the screen. The presenter
// calls Scheduler::presentationShown() on the UI thread with the true onset of each presentation.
class FramePresenter {
public:
    virtual ~FramePresenter() = default;
    // UI thread; returns at once.
    virtual void queue(const QueuedPresentation& presentation) = 0;
    // Takes back every queued figure and erase that has not reached the screen yet (the reverse
    // pause, the end of the run), so nothing shows over the screens that follow.
    virtual void cancelPending() = 0;
    // Monotonic ms of the latest frame the display reported (0: none): a display whose frames have
    // come again after a stall can be trusted with presentations again.
    virtual double lastFrameMs() const { return 0.0; }
    // The display's refresh period in ms (0: not known): how long a frame lasts, so a figure shown for
    // fewer frames than planned is known.
    virtual double refreshPeriodMs() const { return 0.0; }
};

} // namespace owl
