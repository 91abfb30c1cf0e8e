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

// Writes the comparison as a one-page PDF (the program's comparison page); error says why not.
using ComparisonPdfWriter = bool (*)(const std::string& outPath, const std::string& fileA,
                                     const owl::ResultAnalysis& a, const std::string& fileB,
                                     const owl::ResultAnalysis& b, std::string& error);
// The tool links a writer only where Qt is built; without one `compare --pdf` says so.
void setComparisonPdfWriter(ComparisonPdfWriter writer);
ComparisonPdfWriter comparisonPdfWriter();

} // namespace owltool
