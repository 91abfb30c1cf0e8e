#pragma once

#include "results/measure_table.h"
#include "results/result_analysis.h"

#include <optional>
#include <string>
#include <vector>

namespace owl {

// The value of a measure; nothing where the measures give it no basis (see MeasureInfo::basis).
std::optional<double> measureValue(const CptMeasures& measures, MeasureId id);
// The same of a run, over its evaluation window.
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
