/*
 * Lists the measures of a run in one table, reads their values out of an analysed run, and names
 * the first task condition in which two runs differ. The table holds labels, units and test kinds,
 * while measureValue holds the way to each value; MeasureId joins the two, so a new measure needs
 * an entry in both. The rates are worked out here from counts, and the other values come ready
 * from the analysis. taskDifference relies on the order of the list that taskConditionFields
 * builds.
 */
#include "results/run_measures.h"

#include <stdexcept>

namespace owl {

const std::vector<MeasureInfo>& runMeasures()
{
    // Built on the first call and kept until the program ends, so the references that runMeasures
    // and measureInfo hand out stay valid.
    static const std::vector<MeasureInfo> kMeasures = {
        {MeasureId::CorrectRate, "CorrectRate", "正答率", "%", 1, TestKind::Proportions},
        {MeasureId::OmissionRate, "OmissionRate", "見逃し率", "%", 1, TestKind::Proportions},
        {MeasureId::CommissionRate, "CommissionRate", "お手つき率", "%", 1, TestKind::Proportions},
        {MeasureId::AnticipationRate, "AnticipationRate", "早すぎる反応", "%", 1, TestKind::Proportions},
        {MeasureId::HitRtMean, "HitRtMean", "平均反応時間", "ms", 1, TestKind::Means},
        {MeasureId::HitRtSd, "HitRtSd", "反応時間SD", "ms", 1, TestKind::Spread},
        {MeasureId::HitRtSlope, "HitRtSlope", "反応時間の傾き", "ms/分", 2, TestKind::SlopeChange},
        {MeasureId::DPrime, "DPrime", "d′(識別力)", "", 3, TestKind::DetectionChange},
        {MeasureId::Criterion, "Criterion", "判断基準 c", "", 3, TestKind::DetectionChange},
    };
    return kMeasures;
}

const MeasureInfo& measureInfo(MeasureId id)
{
    for (const MeasureInfo& info : runMeasures()) {
        if (info.id == id) {
            return info;
        }
    }
    // Reached only by an id without a row in the table, which is a mistake in the program and not
    // a property of the run.
    throw std::logic_error("unknown measure");
}

std::optional<double> measureValue(const ResultAnalysis& run, MeasureId id)
{
    const CptMeasures& m = run.measures;
    const ResultGroup& window = run.record.Statistics.EvalGroup;
    // A whole of zero gives no value instead of 0 %, so a run without targets does not look like
    // one without omissions. Starting with 100.0 keeps the division in floating point: 3 of 8
    // gives 37.5.
    auto percent = [](int part, int whole) -> std::optional<double> {
        if (whole <= 0) {
            return std::nullopt;
        }
        return 100.0 * part / whole;
    };
    switch (id) {
    case MeasureId::CorrectRate:
        // Uses the counts of the evaluation window; the three other rates use the counts in
        // run.measures.
        return percent(window.Correct, window.Count);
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
    case MeasureId::HitRtSlope:
        return m.HitRtSlope;
    case MeasureId::DPrime:
        // Detection measures compare the responses to targets with those to non-targets, so there
        // is no value when either kind is absent.
        return m.Targets > 0 && m.NonTargets > 0 ? std::optional<double>(m.DPrime) : std::nullopt;
    case MeasureId::Criterion:
        return m.Targets > 0 && m.NonTargets > 0 ? std::optional<double>(m.Criterion) : std::nullopt;
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, long long>> taskConditionFields(const ConditionsSnapshot& c)
{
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
    // Both lists come from the same function, so an index means the same field in each and one
    // length check is enough.
    for (std::size_t i = 0; i < fa.size(); ++i) {
        if (fa[i].second != fb[i].second) {
            // Written only when a difference is found; for equal tasks the caller's variable keeps
            // its earlier value. A difference at index 1 (TaskType) gives true, at index 2
            // (PositionNum) false.
            if (taskOnly != nullptr) {
                *taskOnly = i < 2;
            }
            return fa[i].first + " " + std::to_string(fa[i].second) + " / " + std::to_string(fb[i].second);
        }
    }
    return std::nullopt;
}

} // namespace owl
