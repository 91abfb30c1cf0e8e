#include "results/panel_figures.h"

#include "results/measures.h"
#include "results/save_result.h"
#include "results/statistics.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace owl {

namespace {

// A correct press with a reaction time that is not an anticipation, as the statistics count it.
bool isRtSample(const TrialEntry& e, std::int32_t commissionTime)
{
    return e.Outcome == 2 && e.ReactionTime > 0 && e.ReactionTime >= commissionTime;
}

int rtSamplesBetween(const SessionRecord& record, long long lower, long long upper)
{
    int n = 0;
    for (const TrialEntry& e : record.TrialLog)
        if (e.Elapsed >= lower && e.Elapsed <= upper && isRtSample(e, record.Conditions.CommissionTime))
            ++n;
    return n;
}

// How many whole seconds of minute m (60 m to 60 m + 59) lie in the window, both ends included.
int secondsOfMinute(int minute, const SecondsWindow& w)
{
    const long long first = std::max<long long>(60LL * minute, w.Lower);
    const long long last = std::min<long long>(60LL * minute + 59, w.Upper);
    return last < first ? 0 : static_cast<int>(last - first + 1);
}

const MinuteBin& binOf(const SessionRecord& record, int minute)
{
    static const MinuteBin empty;
    return minute >= 0 && minute < kMinuteBins
               ? record.Statistics.MinuteBins[static_cast<std::size_t>(minute)]
               : empty;
}

PanelFigure computedFigure(double value)
{
    return PanelFigure{value, MissingBasis::None};
}

PanelFigure missingFigure(MissingBasis why)
{
    return PanelFigure{std::nullopt, why};
}

// The integer mean of samples of at least 1 ms is at least 1, so 0 means there was none.
PanelFigure rtMeanFigure(const ResultGroup& g)
{
    return g.RtMean >= 1 ? computedFigure(g.RtMean) : missingFigure(MissingBasis::NoRtSamples);
}

// A range without presentations (or statistics never computed, as for practice) has no figure at all.
PanelFigures nothingPresented(bool area)
{
    PanelFigures f;
    f.Area = area;
    const PanelFigure none = missingFigure(MissingBasis::NoPresentations);
    f.CorrectRate = f.CorrectRateSd = f.RtMean = f.RtSd = f.Cv = f.OeRate = f.CeRate = f.TotalError = none;
    if (area)
        f.CorrectRateSd = missingFigure(MissingBasis::NotForArea);
    return f;
}

PanelFigure rateFigure(std::int32_t part, std::int32_t whole)
{
    return computedFigure(static_cast<float>(part) * 100.0f / static_cast<float>(whole));
}

// Rates are 32-bit floats in the record; the panel formats them widened to double.
double totalError(float oe, float ce)
{
    return std::sqrt(static_cast<double>(oe * oe + ce * ce));
}

void fillCv(PanelFigures& f)
{
    if (!f.RtMean.computed() || *f.RtMean.value < 1)
        f.Cv = missingFigure(f.RtMean.missing);
    else if (!f.RtSd.computed())
        f.Cv = missingFigure(f.RtSd.missing);
    else
        f.Cv = computedFigure(static_cast<float>(*f.RtSd.value) / static_cast<float>(*f.RtMean.value));
}

// Which minutes the summary took, and the window's last minute when it was left out for its few
// seconds: what the panel says beside the table, so that a row it shows is never silently unused.
void describeMinutes(PanelFigures& f, const SessionRecord& record)
{
    const CoveredWindow covered = coveredWindow(record);
    const SecondsWindow window{covered.From, covered.To};
    f.Minutes = summaryMinutes(record);
    f.Minutes.End = std::min(f.Minutes.End, kMinuteBins);
    for (int m = std::max(0, f.Minutes.First); m < f.Minutes.End; ++m) {
        if (binOf(record, m).Count <= 0)
            continue;
        if (f.SummarisedFirst < 0)
            f.SummarisedFirst = m;
        f.SummarisedLast = m;
    }
    const int next = std::max(f.Minutes.First, f.Minutes.End);
    const int seconds = secondsOfMinute(next, window);
    // A window as planned may reach a second or two into the next minute (its end second, and the
    // second a window of ReptCalcSession minutes adds); that minute lies outside it as the table and
    // graphs show. A run ended early, or a length of part minutes, leaves a real fragment.
    constexpr int kPlannedEdgeSeconds = 2;
    const bool fragment = runLength(record).EndedEarly || seconds > kPlannedEdgeSeconds;
    if (next < kMinuteBins && seconds > 0 && fragment && binOf(record, next).Count > 0) {
        f.LeftOutMinute = next;
        f.LeftOutSeconds = seconds;
    }
}

} // namespace

PanelFigures areaFigures(const SessionRecord& record)
{
    const ConditionsSnapshot& c = record.Conditions;
    const ResultGroup& g = record.Statistics.AreaGroup;
    if (g.Count < 1)
        return nothingPresented(true);
    const int samples =
        rtSamplesBetween(record, c.AreaStartTime, static_cast<long long>(c.TotalTaskTime) - c.AreaStopTime);
    PanelFigures f;
    f.Area = true;
    f.CorrectRate = rateFigure(g.Correct, g.Count);
    f.CorrectRateSd = missingFigure(MissingBasis::NotForArea);
    f.RtMean = rtMeanFigure(g);
    f.RtSd = samples > 1
                 ? computedFigure(g.RtSd)
                 : missingFigure(samples == 1 ? MissingBasis::OneRtSample : MissingBasis::NoRtSamples);
    fillCv(f);
    f.OeRate = computedFigure(g.OeRate);
    f.CeRate = computedFigure(g.CeRate);
    f.TotalError = computedFigure(totalError(g.OeRate, g.CeRate));
    return f;
}

PanelFigures windowFigures(const SessionRecord& record)
{
    const ResultGroup& g = record.Statistics.EvalGroup;
    if (g.Count < 1) {
        PanelFigures none = nothingPresented(false);
        describeMinutes(none, record);
        return none;
    }
    PanelFigures f;
    describeMinutes(f, record);
    const MinuteRange minutes = f.Minutes;
    const std::array<int, kMinuteBins> minuteSamples = minuteRtSamples(record);
    bool everyMinuteHasSd = true;
    for (int m = std::max(0, minutes.First); m < minutes.End && m < kMinuteBins; ++m) {
        if (record.Statistics.MinuteBins[static_cast<std::size_t>(m)].Count <= 0)
            continue;
        ++f.SummarisedMinutes;
        everyMinuteHasSd = everyMinuteHasSd && minuteSdComputed(minuteSamples[static_cast<std::size_t>(m)]);
    }
    f.CorrectRate = rateFigure(g.Correct, g.Count);
    f.RtMean = rtMeanFigure(g);
    if (f.SummarisedMinutes > 1) {
        f.CorrectRateSd = computedFigure(g.CorrectRateSd);
        f.OeRate = computedFigure(g.OeRate);
        f.CeRate = computedFigure(g.CeRate);
        f.TotalError = computedFigure(totalError(g.OeRate, g.CeRate));
        // The mean of the minutes' SDs would count a minute without one as an SD of 0.
        f.RtSd = everyMinuteHasSd ? computedFigure(g.RtSd) : missingFigure(MissingBasis::MinuteWithoutSd);
    } else {
        f.CorrectRateSd = f.OeRate = f.CeRate = f.TotalError = f.RtSd =
            missingFigure(MissingBasis::TooFewMinutes);
    }
    fillCv(f);
    return f;
}

const char* missingBasisText(MissingBasis basis)
{
    switch (basis) {
    case MissingBasis::None:
        return "";
    case MissingBasis::NoPresentations:
        return "提示なし";
    case MissingBasis::NoRtSamples:
        return "反応時間の記録なし";
    case MissingBasis::OneRtSample:
        return "反応2回以上が必要";
    case MissingBasis::TooFewMinutes:
        return "2分以上の集計が必要";
    case MissingBasis::MinuteWithoutSd:
        return "反応2回未満の分あり";
    case MissingBasis::NotForArea:
        return "分析区間では求めない";
    }
    return "";
}

std::array<int, kMinuteBins> minuteRtSamples(const SessionRecord& record)
{
    std::array<int, kMinuteBins> samples{};
    for (const TrialEntry& e : record.TrialLog) {
        if (e.Elapsed < 0 || e.Elapsed >= 60 * kMinuteBins ||
            !isRtSample(e, record.Conditions.CommissionTime))
            continue;
        ++samples[static_cast<std::size_t>(e.Elapsed / 60)];
    }
    return samples;
}

PanelFigures panelFigures(const SessionRecord& record)
{
    const ConditionsSnapshot& c = record.Conditions;
    return c.ResultAreaSw != 0 && c.ReverseTarget == 0 ? areaFigures(record) : windowFigures(record);
}

std::vector<std::string> shortRunWarnings(const ConditionsSnapshot& c)
{
    std::vector<std::string> warnings;
    // A result is kept only when a presentation begins at kMinimumValidElapsed s or later; one whole
    // onset-to-onset time past it makes sure of that.
    const long long neededMs = 1000LL * kMinimumValidElapsed + longestIntervalMs(c);
    if (1000LL * c.TotalTaskTime < neededMs)
        warnings.push_back("この長さでは結果を保存できません: " + std::to_string(kMinimumValidElapsed) +
                           " 秒を過ぎてから始まる提示のない検査は記録に残りません（約 " +
                           std::to_string((neededMs + 999) / 1000) + " 秒以上にしてください）");
    if (c.ResultAreaSw != 0 && c.ReverseTarget == 0)
        return warnings;
    const MinuteRange minutes = summaryMinutes(c);
    const int summarised = std::min(minutes.End, kMinuteBins) - std::max(minutes.First, 0);
    if (summarised < 2)
        warnings.push_back(
            "集計区間が 2 分に満たないため、正答率ばらつき・反応ばらつき・見逃し(OE)・お手つき(CE)・"
            "総合エラー率・反応変動率(CV)は求められず「....」になります（1 分ごとの値の平均なので"
            " 2 分以上の集計が必要。30 秒に満たない最後の分は数えません）");
    return warnings;
}

bool minuteSummarised(const PanelFigures& f, int minute)
{
    return !f.Area && minute >= std::max(0, f.Minutes.First) && minute < f.Minutes.End;
}

std::string summarisedMinutesText(const PanelFigures& f)
{
    if (f.Area)
        return {};
    std::string text = "1分平均: ";
    if (f.SummarisedFirst < 0)
        text += "集計できる分なし";
    else if (f.SummarisedFirst == f.SummarisedLast)
        text += std::to_string(f.SummarisedFirst + 1) + "分目のみ";
    else
        text += std::to_string(f.SummarisedFirst + 1) + "～" + std::to_string(f.SummarisedLast + 1) + "分目";
    if (f.LeftOutMinute >= 0)
        text += "（" + std::to_string(f.LeftOutMinute + 1) + "分目は " + std::to_string(f.LeftOutSeconds) +
                " 秒のみのため除外）";
    return text;
}

std::string missingFiguresNote(const PanelFigures& f)
{
    std::vector<MissingBasis> seen;
    std::string note;
    for (const PanelFigure* figure :
         {&f.CorrectRate, &f.CorrectRateSd, &f.RtMean, &f.RtSd, &f.Cv, &f.OeRate, &f.CeRate, &f.TotalError}) {
        // "--" of the area's correct-rate variability needs no reason.
        if (figure->computed() || figure->missing == MissingBasis::NotForArea ||
            std::find(seen.begin(), seen.end(), figure->missing) != seen.end())
            continue;
        seen.push_back(figure->missing);
        note += (note.empty() ? "" : "・") + std::string(missingBasisText(figure->missing));
    }
    return note;
}

} // namespace owl
