#include "results/run_length.h"

#include <algorithm>

namespace owl {

long long longestIntervalMs(const ConditionsSnapshot& c)
{
    const long long jitter =
        static_cast<long long>(std::max(0, c.TargetRandom)) * std::max(0, c.TargetInterval) / 100;
    return std::max(0, c.TargetAppear) + static_cast<long long>(std::max(0, c.TargetInterval)) + jitter / 2 +
           1;
}

RunLength runLength(const SessionRecord& record)
{
    RunLength r;
    r.PlannedSeconds = record.Conditions.TotalTaskTime;
    for (const TrialEntry& e : record.TrialLog)
        r.ActualSeconds = std::max(r.ActualSeconds, e.Elapsed);
    if (record.TrialLog.empty() || r.PlannedSeconds <= 0)
        return r;
    // The unlogged presentation on screen at the end, the one before it still running, and the
    // once-a-second check of the limit.
    const long long slackMs = 2 * longestIntervalMs(record.Conditions) + 1000;
    const long long slack = (slackMs + 999) / 1000;
    r.EndedEarly = r.ActualSeconds + slack < r.PlannedSeconds;
    return r;
}

int coveredEnd(int plannedEnd, const RunLength& length)
{
    return length.EndedEarly ? std::min(plannedEnd, length.ActualSeconds) : plannedEnd;
}

} // namespace owl
