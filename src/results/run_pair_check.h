#pragma once

#include "session/session_record.h"

#include <ctime>
#include <string>

namespace owl {

// Why two result files hold one run (Japanese), or empty when they are two runs: the same file
// (one path given twice, a link or a hard link to it), or a copy (the same start and the same log).
// A run compared with itself shows "no change" that means nothing.
std::string sameRunReason(const std::string& pathA, const SessionRecord& a, const std::string& pathB,
                          const SessionRecord& b);

// Why the run's start cannot be true (Japanese), or empty: it lies after `now` (local time), the
// moment the run is looked at. name is the file's name, to say which run.
std::string futureStartReason(const std::string& name, const SessionRecord& run, const std::tm& now);

// The local time now, for futureStartReason.
std::tm localNow();

} // namespace owl
