#pragma once

#include <cstdint>

namespace owl {

// A presentation whose onset, exposure end or end lies further than this from its plan is irregular:
// well beyond a frame or a late wake-up, so only a stall of the program or the display reaches it.
constexpr double kIrregularDeviationMs = 50.0;

// Which moment of a presentation strayed furthest from its plan.
enum class TimingPoint : std::uint8_t { Onset, ExposureEnd, End };

// The times of one logged presentation (monotonic ms). The onset is measured against the time it was
// planned for; the exposure end and the end against the onset plus the exposure and the interval.
struct PresentationTiming {
    std::int32_t trialNo = 0;    // 1-based, as in the log
    std::int32_t elapsedS = 0;   // seconds from the start at its onset, as in the log
    double plannedOnsetMs = 0.0; // when it was due
    double onsetMs = 0.0;        // when it reached the screen
    double exposureEndMs = 0.0;  // when its figure was erased; 0 when that was never seen
    std::int32_t exposureMs = 0;
    double endMs = 0.0; // when the next presentation took over (or the run moved on)
    std::int32_t intervalMs = 0;
};

struct TimingDeviation {
    double ms = 0.0; // signed: late is positive
    TimingPoint point = TimingPoint::Onset;
};

// The largest deviation from the plan among the presentation's three moments.
TimingDeviation largestDeviation(const PresentationTiming& t);

// What a run's timing came to, kept as the run goes; fixed size, so it costs no allocation.
struct TimingIntegrity {
    std::uint32_t Presentations = 0; // logged presentations measured
    std::uint32_t Irregular = 0;
    double WorstDeviationMs = 0.0; // signed deviation of the presentation that strayed furthest
    std::int32_t WorstTrialNo = 0; // 0: none measured
    std::int32_t WorstElapsedS = 0;
    TimingPoint WorstPoint = TimingPoint::Onset;
    // Presses made while the screen showed nothing because of a stall: they answered no presentation.
    std::uint32_t StallPresses = 0;
    // Presentations not shown as planned (shown for no frame, or cut more than a frame short by a stall
    // of the display): not logged, so neither scored nor counted among Presentations.
    std::uint32_t UnscoredPresentations = 0;
    // Presses the display stamped in the burst after its own stall: their time is unknown, so they
    // answered no presentation.
    std::uint32_t UntimedPresses = 0;
    // Frame-locked presentation given up because the display stopped confirming frames, and taken up
    // again once it confirmed them once more.
    std::uint32_t Fallbacks = 0;
    std::int32_t FirstFallbackTrialNo = 0; // the first presentation drawn unsynchronised; 0: none
    std::uint32_t Resumptions = 0;
    std::int32_t LastResumedTrialNo = 0; // the first frame-locked presentation after the last fallback
    std::uint32_t UnsynchronisedPresentations = 0; // drawn unsynchronised after a fallback

    void add(const PresentationTiming& t);
};

} // namespace owl
