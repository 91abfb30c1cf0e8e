#pragma once

#include "results/probability.h"
#include "results/run_measures.h"

#include <optional>
#include <string>
#include <vector>

namespace owl {

// A difference is called beyond chance when its two-sided p is below this.
inline constexpr double kChanceLevel = 0.05;

// One measure of two runs A and B; the difference is B - A.
struct MeasureComparison {
    const MeasureInfo* info = nullptr;
    std::optional<double> a;
    std::optional<double> b;
    std::optional<double> diff;      // exact
    std::optional<double> shownDiff; // of a and b each rounded to the measure's decimals, as shown
    std::optional<TestResult> test;  // nothing when the runs give the test no basis; its interval
                                     // is in the measure's units (percentage points for a rate)
    bool beyondChance() const { return test && test->p < kChanceLevel; }
    // "改善", "悪化", "変化なし" (or the criterion's way) of the difference as shown; empty without one.
    std::string changeText() const;
};

// One figure of the result panel of both runs, as the panel shows it; no test belongs to it.
struct PanelFigureComparison {
    const char* key;   // JSON key
    const char* label; // the panel's label
    const char* unit;  // "%", "ms" or "" (the tool's text and JSON; the labels carry their own)
    std::string a;     // the panel's text
    std::string b;
    std::optional<double> diff; // when both texts are numbers, rounded to their decimals
    int decimals = 0;           // of the texts
};

struct RunComparison {
    std::vector<PanelFigureComparison> panel;
    std::vector<MeasureComparison> measures;
};

// Compares two analysed runs of the same task (see taskDifference).
RunComparison compareRuns(const ResultAnalysis& a, const ResultAnalysis& b);

// Whether a comes after b by the start in the files (to the second): then b is the earlier run and a
// comparison, which reads forward in time, takes it as A.
bool comesAfter(const ResultAnalysis& a, const ResultAnalysis& b);

// Whether two result files are runs of one subject. A masked file holds no ID and no name: the
// subject is the test PC name and ID that begin the file's name, and what the file holds of the
// subject (sex, age at the start) must agree with it.
enum class SubjectMatch { Same, Different, Unknown };
struct SubjectCheck {
    SubjectMatch match = SubjectMatch::Unknown;
    std::string reason; // in Japanese, why they are not known to be one subject; empty when Same
};
// The file names are the names alone (no folder). Runs of one subject keep the sex they were given
// (when both give one) and an age that has grown by the time between the starts, to within a year
// (an age is often typed in whole years).
SubjectCheck checkSameSubject(const std::string& nameA, const ResultAnalysis& a, const std::string& nameB,
                              const ResultAnalysis& b);

// The page title: "前回との比較" for runs of one subject, else "2回の結果の比較".
const char* comparisonTitle(bool sameSubject);

// One line that says what the test does and what its p means, for the screens.
const char* testExplanation(TestKind kind);

} // namespace owl
