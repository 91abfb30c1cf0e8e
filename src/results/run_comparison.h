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
    std::string noTestReason;        // why there is no test, in Japanese; empty with one
    int missingIn = -1;              // the run without a value: 0 A, 1 B, 2 both; -1 both have one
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

// The part of the evaluation windows both runs covered, whole seconds, both ends included.
struct CommonWindow {
    int From = 0;
    int To = 0;
    bool differs = false; // the runs' own windows differ (one ended early): the measures are over this part
    int shorter = 0;      // 0 when A's window is the shorter (or both are the same), 1 when B's is
};
CommonWindow commonWindow(const ResultAnalysis& a, const ResultAnalysis& b);

struct RunComparison {
    std::vector<PanelFigureComparison> panel; // each run's own figures, over its own window
    std::vector<MeasureComparison> measures;  // over the common window
    CommonWindow window;
    CptMeasures measuresA; // the measures compared: over the common window where the windows differ
    CptMeasures measuresB;
};

// Compares two analysed runs of the same task (see taskDifference).
RunComparison compareRuns(const ResultAnalysis& a, const ResultAnalysis& b);

// A run's own window as its texts tell it: "60～197 秒".
std::string ownWindowText(const ResultAnalysis& run);
// "比較は両方の回が行った 60～197 秒で行っています" where the windows differ, else empty.
std::string commonWindowText(const RunComparison& comparison, const ResultAnalysis& a,
                             const ResultAnalysis& b);
// Where the windows differ: that the panel's figures stay each run's own, with both windows, e.g.
// "結果パネルの値は各回の集計区間のままです(前回 60～197 秒、今回 60～600 秒)"; else empty.
std::string ownWindowsText(const RunComparison& comparison, const ResultAnalysis& a, const ResultAnalysis& b,
                           const std::string& nameA, const std::string& nameB);

// Whether a comes after b by the start in the files (to the second): then b is the earlier run and a
// comparison, which reads forward in time, takes it as A.
bool comesAfter(const ResultAnalysis& a, const ResultAnalysis& b);

// Whether two result files are runs of one subject. A masked file holds no ID and no name: the
// subject is the test PC name and ID that begin the file's name, and what the file holds of the
// subject (sex, age at the start) must agree with it.
enum class SubjectMatch { Same, Different, Unknown };
struct SubjectCheck {
    SubjectMatch match = SubjectMatch::Unknown;
    std::string reason;       // in Japanese, why they are not known to be one subject; empty when Same
    std::string maskedReason; // the same without the IDs, for pages that hide them
    bool idDiffers = false;   // the file names carry two subject IDs
};
// The file names are the names alone (no folder). Runs of one subject keep the sex they were given
// (when both give one) and an age that has grown by the time between the starts, to within a year
// (an age is often typed in whole years).
SubjectCheck checkSameSubject(const std::string& nameA, const ResultAnalysis& a, const std::string& nameB,
                              const ResultAnalysis& b);

// The page title: "前回との比較" for runs of one subject, else "2回の結果の比較".
const char* comparisonTitle(bool sameSubject);

// The test's name as every page and text prints it ("比率の z", "Fisher 正確", "Welch t", …).
std::string testLabel(const TestResult& test);

// One line that says what the test does and what its p means, for the screens.
const char* testExplanation(TestKind kind);

} // namespace owl
