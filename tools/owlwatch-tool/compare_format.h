#pragma once

#include "json_writer.h"
#include "results/run_comparison.h"

#include <string>

namespace owltool {

// The text of `compare`: both runs, the panel figures, the measures with their tests, a key to the tests.
std::string comparisonText(const std::string& fileA, const owl::ResultAnalysis& a, const std::string& fileB,
                           const owl::ResultAnalysis& b, const owl::RunComparison& comparison);

// The JSON object of `compare --json`.
void writeComparisonJson(JsonWriter& json, const std::string& fileA, const owl::ResultAnalysis& a,
                         const std::string& fileB, const owl::ResultAnalysis& b,
                         const owl::RunComparison& comparison);

} // namespace owltool
