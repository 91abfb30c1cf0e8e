#pragma once

#include <cstdint>

namespace owl {

enum class SessionPhase : std::uint16_t {
    None = 0,    // no run; the window is closing or closed
    Waiting = 1, // window open, waiting for the start command
    Running = 2,
};

enum class TrialState : std::int16_t {
    Idle = 0,      // no presentation pending (grid cleared, or the reverse pause)
    Presented = 1, // presented, not yet answered
    Answered = 2,
};

// The scheduler's run-time fields as the UI thread sees them (names as the rest of the program
// uses them). The tick thread does not read this struct; it has its own atomic copy.
struct RunState {
    SessionPhase Phase = SessionPhase::None;
    TrialState State = TrialState::Idle;
    bool Starting = false; // a start was accepted and its one-second wait runs
    bool PracticeRun = false;
    std::int32_t AppearTime = 0;   // exposure of the current presentation, ms
    std::int32_t NextOnset = 0;    // ms after the current onset at which the next is due
    std::uint16_t CurrentKind = 0; // 1 if the presentation on screen is a target
    std::int16_t CurrentPosition = 0;
    std::int32_t ShownPosition = -1;   // position whose figure is drawn, -1 when none
    std::int16_t Reversed = 0;         // 1 once the reversed phase is in force
    std::int32_t SeqIndex = 0;         // next entry of the sequence
    std::int32_t LoggedAppearTime = 0; // random exposure: the current exposure, for the log
    std::int64_t StartTime = 0;        // whole seconds at the start; moved forward by the pause
    std::int32_t Elapsed = 0;          // seconds from StartTime at the latest onset
    std::int32_t PauseSeconds = 0;
    std::uint16_t OnsetHour = 0; // local time of day at the latest onset
    std::uint16_t OnsetMinute = 0;
    std::uint16_t OnsetSecond = 0;
    double OnsetMs = 0.0;     // monotonic time of the latest onset (after the draw)
    std::uint32_t Serial = 0; // number of the presentation on screen, from 1

    // Scoring.
    std::int32_t ReactionTime = 0; // ms after the onset of the accepted press
    std::int32_t TrialCount = 0;   // presentations logged in this run
    std::int32_t CorrectCount = 0; // of them logged as correct
    std::int16_t HasResult = 0;    // 1 once a presentation has been logged into the record
};

} // namespace owl
