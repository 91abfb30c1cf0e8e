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
    std::optional<double> diff;
    std::optional<TestResult> test; // nothing when the runs give the test no basis
    bool beyondChance() const { return test && test->p < kChanceLevel; }
};

// One figure of the result panel of both runs, as the panel shows it; no test belongs to it.
struct PanelFigureComparison {
    const char* key;   // JSON key
    const char* label; // the panel's label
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

// One line that says what the test does and what its p means, for the screens.
const char* testExplanation(TestKind kind);

} // namespace owl
