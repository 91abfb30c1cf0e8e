#pragma once

#include "json_writer.h"

#include <string>

namespace owltool {

// The "Timing" member of a result file's report: its timing summary (NAME.timing.json), null for a
// run kept without one, {"Error": why} when it cannot be read.
void writeTimingJson(JsonWriter& json, const std::string& resultFile);

// The report's line on the run's timing; empty for a run kept without a summary.
std::string timingText(const std::string& resultFile);

} // namespace owltool
