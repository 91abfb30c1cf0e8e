#pragma once

#include <optional>
#include <string>
#include <vector>

namespace owl {

struct CptMeasures;

// Every run-level measure the program prints, in one table: the comparison of two runs, the
// reference group, the printed report, the tool's text and JSON and the export read it, so a name,
// a unit or a word cannot differ between them. Adding a measure is one entry here and its value in
// measureValue (run_measures.cpp); one that is compared also needs its test (run_comparison.cpp).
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
    Beta,    // the criterion as a likelihood ratio
    HitRtSe, // ms, sample SD / sqrt(n)
};

// How a difference in the measure is tested.
enum class TestKind {
    None,           // not compared between runs
    Proportions,    // two-proportion z (Fisher's exact test for small counts)
    Means,          // Welch's t over the hits' reaction times
    Spread,         // Brown-Forsythe: Welch's t over absolute deviations from the median
    SlopeChange,    // reliable change from each run's regression standard error
    DetectionChange // reliable change from the binomial standard error of the rates
};

// Which way of a measure is the favourable one. The criterion has none: it tells how readily the
// subject presses, cautious or liberal, and either way can go with good or poor detection.
enum class Favourable { Lower, Higher, Neither };

// What a run must hold for the measure to have a value.
enum class Basis {
    Presentations,        // a presentation in the window
    Targets,              // a target
    NonTargets,           // a non-target
    TargetsAndNonTargets, // both
    OneHit,               // a hit
    TwoHits,              // two hits
    TwoSlopeMinutes,      // two minutes with hits and at least kSlopeMinuteMinimumSeconds
};

// Where a measure is printed, as bits.
enum MeasureUse : unsigned {
    kCompared = 1, // the comparison of two runs and the reference group
    kReported = 2, // the measures section of a run's report
};

struct MeasureInfo {
    MeasureId id;
    const char* key;       // JSON key, e.g. "HitRtMean"
    const char* label;     // as the screens and printed pages show it
    const char* unit;      // "%", "ms", "ms/分" or empty
    const char* unitAscii; // the unit in the tool's text and JSON: "%", "ms", "ms/min" or ""
    int decimals;          // printed with this many, rounded half away from zero
    TestKind test;
    Favourable favourable;
    Basis basis;
    // One line on what it means, for the report and the notes; "%1" stands for CommissionTime in ms.
    const char* meaning;
    unsigned uses;
};

// The whole table, in the order the comparison and the reference group print their rows.
const std::vector<MeasureInfo>& measureTable();
// The measures compared between runs and placed in the reference group, in the table's order.
const std::vector<MeasureInfo>& runMeasures();
// The measures of a run's report, in the report's order.
const std::vector<MeasureInfo>& reportedMeasures();
// The measures of the summary CSV, in its column order: the columns it has always had first, then
// every other measure of the table in the table's order.
const std::vector<MeasureInfo>& exportedMeasures();
const MeasureInfo& measureInfo(MeasureId id);

// "正答率(%)", or the label alone for a measure without a unit.
std::string labelWithUnit(const MeasureInfo& info);
// The meaning with CommissionTime put in.
std::string meaningText(const MeasureInfo& info, int commissionTime);

// Why a run has no value of a measure, in Japanese: "標的がありません", ...
const char* noBasisText(Basis basis);
// Whether the measures of a run give the measure a value.
bool hasBasis(const CptMeasures& measures, Basis basis);

// "低いほど良好", "高いほど良好" or, for a measure without a favourable way, what its two ways mean.
const char* favourableText(const MeasureInfo& info);
// The JSON word for the favourable way: "lower", "higher" or "neither".
const char* favourableKey(const MeasureInfo& info);
// The compared measures by their favourable way, in words for the notes of the screens, e.g.
// "正答率・d′(弁別力) は高いほど、見逃し率・… は低いほど良好として".
std::string favourableWaysText();
// Where a value stands against a reference (a group's mean, an earlier run) in words: for a measure
// with a favourable way "良好な側" / "不良な側" (or "改善" / "悪化" when `change`), for the criterion
// "慎重な側" / "積極的な側" ("より慎重" / "より積極的"); kSameAsMeanText ("変化なし") when the
// difference is 0 as printed.
inline constexpr const char* kSameAsMeanText = "平均と同じ";
std::string directionText(const MeasureInfo& info, double difference, bool change);
// The same as one JSON word: "favourable"/"unfavourable" ("improved"/"worsened" for a change),
// "cautious"/"liberal" for the criterion, "none" for no difference.
const char* directionKey(const MeasureInfo& info, double difference, bool change);
// The value rounded to the measure's decimals, as every output prints it.
double roundedToShown(const MeasureInfo& info, double value);
// The value as printed, with its decimals; "...." for none.
std::string shownValue(const MeasureInfo& info, const std::optional<double>& value, bool sign = false);

} // namespace owl
