#pragma once

#include "results/session_record.h"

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
MinuteRange summaryMinutes(const ConditionsSnapshot& conditions);

// Compute statistics: rewrites the whole statistics block from the trial log (evaluation window,
// analysis area, minute bins, positions). The caller skips practice runs. Computing twice gives
// the same figures.
void computeStatistics(SessionRecord& record);

// Summarise minutes: EvalGroup's OeRate, CeRate, CorrectRateSd and RtSd from MinuteBins.
void summariseMinutes(SessionRecord& record);

} // namespace owl
