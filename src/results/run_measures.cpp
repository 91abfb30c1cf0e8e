#include "results/run_measures.h"

#include <cmath>
#include <stdexcept>

namespace owl {

const std::vector<MeasureInfo>& runMeasures()
{
    static const std::vector<MeasureInfo> kMeasures = {
        {MeasureId::CorrectRate, "CorrectRate", "正答率", "%", "%", 1, TestKind::Proportions,
         Favourable::Higher},
        {MeasureId::OmissionRate, "OmissionRate", "見逃し率", "%", "%", 1, TestKind::Proportions,
         Favourable::Lower},
        {MeasureId::CommissionRate, "CommissionRate", "お手つき率", "%", "%", 1, TestKind::Proportions,
         Favourable::Lower},
        {MeasureId::AnticipationRate, "AnticipationRate", "早すぎる反応", "%", "%", 1, TestKind::Proportions,
         Favourable::Lower},
        // Faster hits are the favourable way, read beside the commission rate: speed bought with
        // presses on non-targets shows there.
        {MeasureId::HitRtMean, "HitRtMean", "平均反応時間", "ms", "ms", 1, TestKind::Means,
         Favourable::Lower},
        {MeasureId::HitRtSd, "HitRtSd", "反応時間SD", "ms", "ms", 1, TestKind::Spread, Favourable::Lower},
        // A positive slope is slowing over the run (the vigilance decrement): less is favourable.
        {MeasureId::HitRtSlope, "HitRtSlope", "反応時間の傾き", "ms/分", "ms/min", 2, TestKind::SlopeChange,
         Favourable::Lower},
        {MeasureId::DPrime, "DPrime", "d′(識別力)", "", "", 3, TestKind::DetectionChange, Favourable::Higher},
        {MeasureId::Criterion, "Criterion", "判断基準 c", "", "", 3, TestKind::DetectionChange,
         Favourable::Neither},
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
    throw std::logic_error("unknown measure");
}

const char* favourableText(const MeasureInfo& info)
{
    switch (info.favourable) {
    case Favourable::Lower:
        return "低いほど良好";
    case Favourable::Higher:
        return "高いほど良好";
    case Favourable::Neither:
        break;
    }
    return "良し悪しなし(高いほど慎重、低いほど積極的に押す)";
}

const char* favourableKey(const MeasureInfo& info)
{
    return info.favourable == Favourable::Lower    ? "lower"
           : info.favourable == Favourable::Higher ? "higher"
                                                   : "neither";
}

double roundedToShown(const MeasureInfo& info, double value)
{
    const double unit = std::pow(10.0, info.decimals);
    const double rounded = std::round(value * unit) / unit;
    return rounded == 0 ? 0.0 : rounded; // no "-0.0"
}

namespace {

// -1 the unfavourable (or, for the criterion, the liberal) way, +1 the favourable (cautious) way,
// 0 no difference as shown.
int leaning(const MeasureInfo& info, double difference)
{
    const double shown = roundedToShown(info, difference);
    if (shown == 0) {
        return 0;
    }
    const int up = shown > 0 ? 1 : -1;
    return info.favourable == Favourable::Lower ? -up : up;
}

} // namespace

std::string directionText(const MeasureInfo& info, double difference, bool change)
{
    const int lean = leaning(info, difference);
    if (lean == 0) {
        return change ? "変化なし" : "平均と同じ";
    }
    if (info.favourable == Favourable::Neither) {
        return lean > 0 ? (change ? "より慎重" : "慎重な側") : (change ? "より積極的" : "積極的な側");
    }
    return lean > 0 ? (change ? "改善" : "良好な側") : (change ? "悪化" : "不良な側");
}

const char* directionKey(const MeasureInfo& info, double difference, bool change)
{
    const int lean = leaning(info, difference);
    if (lean == 0) {
        return "none";
    }
    if (info.favourable == Favourable::Neither) {
        return lean > 0 ? "cautious" : "liberal";
    }
    return lean > 0 ? (change ? "improved" : "favourable") : (change ? "worsened" : "unfavourable");
}

std::optional<double> measureValue(const ResultAnalysis& run, MeasureId id)
{
    const CptMeasures& m = run.measures;
    const ResultGroup& window = run.record.Statistics.EvalGroup;
    auto percent = [](int part, int whole) -> std::optional<double> {
        if (whole <= 0) {
            return std::nullopt;
        }
        return 100.0 * part / whole;
    };
    switch (id) {
    case MeasureId::CorrectRate:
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
    for (std::size_t i = 0; i < fa.size(); ++i) {
        if (fa[i].second != fb[i].second) {
            if (taskOnly != nullptr) {
                *taskOnly = i < 2;
            }
            return fa[i].first + " " + std::to_string(fa[i].second) + " / " + std::to_string(fb[i].second);
        }
    }
    return std::nullopt;
}

} // namespace owl
