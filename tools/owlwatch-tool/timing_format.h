#pragma once

#include "json_writer.h"

#include <string>

namespace owl {
struct SessionRecord;
}

namespace owltool {

// The "Timing" member of a result file's report: its timing summary (NAME.timing.json), null for a
// run kept without one, {"Error": why, "File": path} when it cannot be read or is not the timing of
// the run in the file (record).
void writeTimingJson(JsonWriter& json, const std::string& resultFile, const owl::SessionRecord& record);

// The report's line on the run's timing, or on why its summary cannot be used; empty for a run kept
// without a summary.
std::string timingText(const std::string& resultFile, const owl::SessionRecord& record);

} // namespace owltool
