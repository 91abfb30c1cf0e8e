#pragma once

#include "json_writer.h"
#include "results/reference_norms.h"
#include "results/result_analysis.h"

#include <string>

namespace owltool {

// The text report of one file: the result panel's figures and the per-minute table as the program
// shows them, then the measures.
std::string reportText(const std::string& file, const owl::ResultAnalysis& analysis);

// The JSON object of one file: file, header, subject, trials, statistics, panel, measures, and
// norms when the run was placed in a reference group.
void writeReportJson(JsonWriter& json, const std::string& file, const owl::ResultFileContent& content,
                     const owl::ResultAnalysis& analysis, const owl::NormsLookup* norms = nullptr,
                     const std::string& normsFile = {});

// Where a run stands in the reference group, as text.
std::string normsText(const owl::NormsLookup& norms, const std::string& normsFile);

// The statistics block as the "statistics" member holds it.
void writeStatisticsJson(JsonWriter& json, const owl::SessionStatistics& statistics);

// Columns of terminal text: a character of three or more UTF-8 bytes counts two (CJK), others one.
std::size_t displayWidth(const std::string& text);

} // namespace owltool
