#pragma once

#include "json_writer.h"
#include "results/run_comparison.h"

#include <string>

namespace owltool {

// The two runs of a comparison, the earlier as A.
struct ComparedRuns {
    std::string fileA;
    const owl::ResultAnalysis* a = nullptr;
    std::string fileB;
    const owl::ResultAnalysis* b = nullptr;
    bool swapped = false; // the later run was named first
    owl::SubjectCheck subject;
};

// The text of `compare`: both runs, the panel figures, the measures with their tests.
std::string comparisonText(const ComparedRuns& runs, const owl::RunComparison& comparison);

// The JSON object of `compare --json`.
void writeComparisonJson(JsonWriter& json, const ComparedRuns& runs, const owl::RunComparison& comparison);

} // namespace owltool
