#include "results/run_facts.h"

#include "results/statistics.h"

#include <algorithm>

namespace owl {

namespace {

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
    // A half's log stops where the half does; that is no early end of the run.
    h.Texts.Length = {};
    h.Texts.EarlyEnd.clear();
    return h;
}

} // namespace

std::pair<HalfFigures, HalfFigures> reversalHalves(const SessionRecord& record)
{
    const int T = std::max(0, record.Conditions.TotalTaskTime);
    const int middle = T / 2;
    return {halfFigures(record, 0, middle, false), halfFigures(record, middle, T, true)};
}

} // namespace owl
