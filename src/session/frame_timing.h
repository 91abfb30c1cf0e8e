#pragma once

#include <cstdint>

namespace owl {

// The display's frame clock as the server reports it: one frame counter (MSC) value, the monotonic
// time at which that frame began (its UST, in ms), and the refresh period measured at the start of
// the run. Frame m begins at ustMs + (m - msc) * periodMs.
struct FrameReference {
    std::uint64_t msc = 0;
    double ustMs = 0.0;
    double periodMs = 0.0;

    bool valid() const { return periodMs > 0.0; }
    double frameStartMs(std::uint64_t frame) const;
    // The frame on screen at time t (the last one begun at or before t).
    std::uint64_t frameAt(double tMs) const;
    // The first frame that begins at or after t.
    std::uint64_t firstFrameAtOrAfter(double tMs) const;
};

// Where one presentation is put on the frame clock.
struct FramePlan {
    std::uint64_t onsetFrame = 0; // the frame the figure first shows in
    std::uint64_t eraseFrame = 0; // the frame the blank cell first shows in
    int exposureFrames = 0;       // eraseFrame - onsetFrame
    bool lateQueue = false;       // the planned frame had already begun when it was queued
    double expectedOnsetMs = 0.0; // when the frame clock expected onsetFrame to begin
};

// The whole number of frames nearest to an exposure, at least one.
int exposureFrames(double exposureMs, double periodMs);

// Plans a presentation planned for plannedOnsetMs with the given exposure, queued at nowMs. The onset
// is the first frame at or after the planned time, so a schedule of planned times never drifts; a
// frame that has already begun cannot be had any more, and the figure then shows at the next one.
FramePlan planPresentation(const FrameReference& reference, double plannedOnsetMs, double exposureMs,
                           double nowMs);

// Fits the refresh period to (msc, ust) pairs from the server, least squares. Returns a reference on
// the last pair, or an invalid one when the pairs do not describe a steady clock.
struct FrameSample {
    std::uint64_t msc = 0;
    double ustMs = 0.0;
};
FrameReference fitFrameReference(const FrameSample* samples, int count);

// Follows the frame clock through a run from the server's reports. A report's time can come late
// (a simulated vertical blank is a timer, and fires late under load) but never early: the period is
// fitted to every report of the run, and frame starts are taken from the report of the last half
// second that came least late against it. Not from longer ago: a simulated blank's lateness wanders
// (6-12 ms for seconds under load) and its frames then begin, and are reported, that much later; a
// frame start taken from a moment when it was on time would put a plan that falls in that gap a whole
// frame later than the first frame that comes at or after it.
class FrameClockTracker {
public:
    static constexpr int kRecent = 64;
    static constexpr std::uint64_t kRecentFrames = 30;

    explicit FrameClockTracker(const FrameReference& measured = {});
    void add(std::uint64_t msc, double ustMs);
    FrameReference reference() const { return m_reference; }

private:
    double m_measuredPeriodMs = 0.0;
    FrameSample m_first;
    double m_n = 0, m_sx = 0, m_sy = 0, m_sxx = 0, m_sxy = 0; // least squares over the run
    FrameSample m_recent[kRecent];
    int m_count = 0;
    int m_next = 0;
    FrameReference m_reference;
};

} // namespace owl
