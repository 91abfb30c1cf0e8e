/*
 * Turns a run's counts and statistics into single optional values, and finds the first task
 * condition in which two runs differ. A value is either worked out as a percentage of counts or
 * taken as stored, once its basis has been checked. The comparison walks two lists built in the
 * same order, so that order decides which difference is reported.
 */
#include "results/run_measures.h"

namespace owl {

std::optional<double> measureValue(const CptMeasures& m, MeasureId id)
{
    // Must come before the switch: percent does not check its divisor, and a whole of 0 would give
    // NaN or infinity.
    if (!hasBasis(m, measureInfo(id).basis)) {
        return std::nullopt;
    }
    // The 100.0 keeps the division in floating point: 3 of 8 gives 37.5.
    const auto percent = [](int part, int whole) { return 100.0 * part / whole; };
    switch (id) {
    case MeasureId::CorrectRate:
        return percent(m.Correct, m.Presentations);
    case MeasureId::OmissionRate:
        return percent(m.Omissions, m.Targets);
    case MeasureId::CommissionRate:
        return percent(m.Commissions, m.NonTargets);
    case MeasureId::AnticipationRate:
        return percent(m.Anticipations, m.Targets);
    case MeasureId::HitRtMean:
        return m.HitRtMean;
    case MeasureId::HitRtSd:
        return m.HitRtSd;
    case MeasureId::HitRtSe:
        return m.HitRtSe;
    case MeasureId::HitRtSlope:
        return m.HitRtSlope;
    case MeasureId::DPrime:
        return m.DPrime;
    case MeasureId::Criterion:
        return m.Criterion;
    case MeasureId::Beta:
        return m.Beta;
    }
    return std::nullopt;
}

std::optional<double> measureValue(const ResultAnalysis& run, MeasureId id)
{
    return measureValue(run.measures, id);
}

std::vector<std::pair<std::string, long long>> taskConditionFields(const ConditionsSnapshot& c)
{
    // CondType and TaskType must stay in the first two places, since taskDifference tells a
    // different task by index alone.
    return {
        {"CondType", c.CondType},
        {"TaskType", c.TaskType},
        {"PositionNum", c.PositionNum},
        {"TargetAppear", c.TargetAppear},
        {"TargetInterval", c.TargetInterval},
        {"TargetRandom", c.TargetRandom},
        {"TargetRate", c.TargetRate},
        {"TotalTaskTime", c.TotalTaskTime},
        {"ReverseTarget", c.ReverseTarget},
        {"TargetSelectSw", c.TargetSelectSw},
        {"AutoAppearTimeSw", c.AutoAppearTimeSw},
        {"RandomAppearSw", c.RandomAppearSw},
        {"AutoAppearStart", c.AutoAppearStart},
        {"AutoAppearEndTime", c.AutoAppearEndTime},
        {"ReptFirstExitSw", c.ReptFirstExitSw},
        {"ReptCalcSession", c.ReptCalcSession},
        {"CommissionTime", c.CommissionTime},
    };
}

std::optional<std::string> taskDifference(const ConditionsSnapshot& a, const ConditionsSnapshot& b,
                                          bool* taskOnly)
{
    const auto fa = taskConditionFields(a);
    const auto fb = taskConditionFields(b);
    for (std::size_t i = 0; i < fa.size(); ++i) {
        if (fa[i].second != fb[i].second) {
            // Left untouched when no field differs. A differing TaskType (index 1) sets true, a
            // differing TargetAppear (index 3) false.
            if (taskOnly != nullptr) {
                *taskOnly = i < 2;
            }
            return fa[i].first + " " + std::to_string(fa[i].second) + " / " + std::to_string(fb[i].second);
        }
    }
    return std::nullopt;
}

} // namespace owl
