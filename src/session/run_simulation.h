#pragma once

#include "session/event_sink.h"
#include "session/scheduler.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace owl {

class Responder;
struct SessionRecord;

struct SimulationOptions {
    RunSetup Setup;
    std::int64_t EpochSecondsAtOpen = 1'767'225'600; // local time of the window's opening
    double StartPressAfterMs = 1500.0;               // the examiner's start press, after the window opens
    double SuperviseOffsetMs = 500.0;                // phase of the once-a-second supervision within a second
    std::optional<double> EndKeyAfterMs;             // Esc this many ms after the window opens
    double MaxSimulatedMs = 0.0;                     // safety stop; 0 = 3 x TotalTaskTime + 1 hour
};

// One presentation as it was shown.
struct SimulatedOnset {
    std::uint32_t Serial = 0;
    double OnsetMs = 0.0; // from the window's opening
    std::int32_t AppearTime = 0;
    std::int32_t Interval = 0;
    std::uint16_t Kind = 0;
    std::int32_t Position = 0;
    std::int32_t Elapsed = 0;
    bool Reversed = false;
};

struct SimulationResult {
    bool Ended = false; // false: stopped by MaxSimulatedMs
    EndReason Reason = EndReason::EndKey;
    double EndMs = 0.0; // from the window's opening
    std::vector<SimulatedOnset> Onsets;
    int Beeps = 0;
    std::vector<int> Cues; // cue numbers played, in order
    int ChangeScreens = 0;
    int ResumeScreens = 0;
    std::string ScoreText; // last texts of fields 1151, 1152, 1154
    std::string OutcomeText;
    std::string ReactionTimeText;
    RunState FinalState;
};

// Runs a whole run without threads: a manual clock that jumps from one due time to the next,
// the scheduler's tick on a manual timer, the once-a-second supervision, and the responder's
// presses fed through Scheduler::press. Deterministic for given options. The caller makes the
// session record (it may be null) and computes its statistics afterwards.
SimulationResult simulateRun(const SimulationOptions& options, SessionRecord* record, Responder& responder);

} // namespace owl
