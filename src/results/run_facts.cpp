#include "results/run_facts.h"

#include "results/statistics.h"

#include <algorithm>

namespace owl {

namespace {

// The longest onset-to-onset time the sequence can draw, ms: exposure, interval and half the jitter.
long long longestIntervalMs(const ConditionsSnapshot& c)
{
    const long long jitter =
        static_cast<long long>(std::max(0, c.TargetRandom)) * std::max(0, c.TargetInterval) / 100;
    return std::max(0, c.TargetAppear) + static_cast<long long>(std::max(0, c.TargetInterval)) + jitter / 2 +
           1;
}

// Presentations with from <= Elapsed < to, or from <= Elapsed when `open`.
HalfFigures halfFigures(const SessionRecord& record, int from, int to, bool open)
{
    SessionRecord half;
    half.Conditions = record.Conditions;
    half.SubjectBlock = record.SubjectBlock;
    half.Start = record.Start;
    // The whole run as one evaluation window, with the other half's presentations left out: the
    // figures are then those of this half's minutes alone.
    ConditionsSnapshot& c = half.Conditions;
    c.ReverseTarget = 0;
    c.ResultAreaSw = 0;
    c.ReptFirstExitSw = 0;
    c.AutoAppearTimeSw = 0;
    c.ReptCalcSession = 0;
    for (const TrialEntry& e : record.TrialLog)
        if (e.Elapsed >= from && (open || e.Elapsed < to))
            half.TrialLog.push_back(e);
    computeStatistics(half);
    summariseMinutes(half);
    HalfFigures h;
    h.From = from;
    h.To = to;
    h.Texts = resultPanelTexts(&half, true);
    h.Texts.Range = formatText("%4is～%4is", from, to);
    return h;
}

} // namespace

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

std::pair<HalfFigures, HalfFigures> reversalHalves(const SessionRecord& record)
{
    const int T = std::max(0, record.Conditions.TotalTaskTime);
    const int middle = T / 2;
    return {halfFigures(record, 0, middle, false), halfFigures(record, middle, T, true)};
}

} // namespace owl
