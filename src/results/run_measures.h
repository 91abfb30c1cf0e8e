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

struct MeasureInfo {
    MeasureId id;
    const char* key;   // JSON key, e.g. "HitRtMean"
    const char* label; // as the screens show it
    const char* unit;  // "%", "ms", "ms/分" or empty
    int decimals;
    TestKind test;
};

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
