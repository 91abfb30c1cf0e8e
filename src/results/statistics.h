#pragma once

#include "session/session_record.h"

namespace owl {

// Evaluation window of a record in whole seconds of Elapsed, both ends included.
struct SecondsWindow {
    int Lower = 0;
    int Upper = 0;

    bool operator==(const SecondsWindow&) const = default;
};
SecondsWindow evaluationWindow(const ConditionsSnapshot& conditions);

// Minute range [First, End) that the minute summary uses.
struct MinuteRange {
    int First = 0;
    int End = 0;

    bool operator==(const MinuteRange&) const = default;
};
// A minute with fewer whole seconds of the window than this is a fragment, not a minute: a handful
// of presentations that would weigh as much as a whole minute in the minute summary (and the slope).
inline constexpr int kMinuteMinimumSeconds = 30;
// The minutes of the evaluation window that hold at least kMinuteMinimumSeconds of it, the window
// taken to end at `coveredTo` (its planned end, or where a run ended early).
MinuteRange summaryMinutes(const ConditionsSnapshot& conditions, int coveredTo);
// The same for the window as planned.
MinuteRange summaryMinutes(const ConditionsSnapshot& conditions);
// The minutes a run's summary takes: its window ends where the run did (coveredWindow, measures.h).
MinuteRange summaryMinutes(const SessionRecord& record);

// Compute statistics: rewrites the whole statistics block from the trial log (evaluation window,
// analysis area, minute bins, positions). The caller skips practice runs. Computing twice gives
// the same figures.
void computeStatistics(SessionRecord& record);

// Summarise minutes: EvalGroup's OeRate, CeRate, CorrectRateSd and RtSd from MinuteBins.
void summariseMinutes(SessionRecord& record);

} // namespace owl
