#pragma once

#include "results/result_analysis.h"

#include <optional>
#include <string>
#include <vector>

namespace owl {

// The measures of a run that comparisons and the reference group use, one list for both.
enum class MeasureId {
    CorrectRate,      // % of the presentations in the evaluation window answered correctly
    OmissionRate,     // % of the targets missed
    CommissionRate,   // % of the non-targets pressed
    AnticipationRate, // % of the targets pressed faster than CommissionTime
    HitRtMean,        // ms
    HitRtSd,          // ms, population form
    HitRtSlope,       // ms per minute
    DPrime,
    Criterion,
};

// How a difference in the measure is tested.
enum class TestKind {
    Proportions,    // two-proportion z (Fisher's exact test for small counts)
    Means,          // Welch's t over the hits' reaction times
    Spread,         // Brown-Forsythe: Welch's t over absolute deviations from the median
    SlopeChange,    // reliable change from each run's regression standard error
    DetectionChange // reliable change from the binomial standard error of the rates
};

// Which way of a measure is the favourable one. The criterion has none: it tells how readily the
// subject presses, cautious or liberal, and either way can go with good or poor detection.
enum class Favourable { Lower, Higher, Neither };

struct MeasureInfo {
    MeasureId id;
    const char* key;       // JSON key, e.g. "HitRtMean"
    const char* label;     // as the screens show it
    const char* unit;      // "%", "ms", "ms/分" or empty
    const char* unitAscii; // the unit in the tool's text and JSON: "%", "ms", "ms/min" or ""
    int decimals;
    TestKind test;
    Favourable favourable;
};

// "低いほど良好", "高いほど良好" or, for the criterion, what its two ways mean.
const char* favourableText(const MeasureInfo& info);
// The JSON word for the favourable way: "lower", "higher" or "neither".
const char* favourableKey(const MeasureInfo& info);
// Where a value stands against a reference (a group's mean, an earlier run) in words: for a measure
// with a favourable way "良好な側" / "不良な側" (or "改善" / "悪化" when `change`), for the criterion
// "慎重な側" / "積極的な側" ("より慎重" / "より積極的"); "平均と同じ" ("変化なし") when the difference
// is 0 as shown (rounded to the measure's decimals).
std::string directionText(const MeasureInfo& info, double difference, bool change);
// The same as one JSON word: "favourable"/"unfavourable" ("improved"/"worsened" for a change),
// "cautious"/"liberal" for the criterion, "none" for no difference.
const char* directionKey(const MeasureInfo& info, double difference, bool change);
// The value rounded to the measure's decimals, as the screens and the tool print it.
double roundedToShown(const MeasureInfo& info, double value);

const std::vector<MeasureInfo>& runMeasures();
const MeasureInfo& measureInfo(MeasureId id);

// The value of a measure for a run; nothing where the run gives it no basis (no hits, no targets).
std::optional<double> measureValue(const ResultAnalysis& run, MeasureId id);

// The conditions that make two runs the same task, by name, CondType and TaskType first. Display
// choices (the analysis area, the monitor size) are left out.
std::vector<std::pair<std::string, long long>> taskConditionFields(const ConditionsSnapshot& conditions);

// Nothing when a and b are the same task; else the first field that differs with both values,
// e.g. "TargetAppear 500 / 200". `taskOnly` is set when the tasks themselves (CondType or TaskType)
// differ rather than one of their conditions.
std::optional<std::string> taskDifference(const ConditionsSnapshot& a, const ConditionsSnapshot& b,
                                          bool* taskOnly = nullptr);

} // namespace owl
