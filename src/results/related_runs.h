#pragma once

#include "results/result_analysis.h"

#include <cstddef>
#include <string>
#include <vector>

namespace owl {

// A stored run of the same subject and task as a given result file.
struct RelatedRun {
    std::string path;
    ResultAnalysis run;
};

struct RelatedRunsResult {
    std::vector<RelatedRun> runs; // newest first (by the start in the file, then by name)
    int unreadable = 0;           // result files of the subject that could not be read or are not valid
    std::string error;            // the folder could not be listed (in Japanese); empty otherwise
};

// The other result files in the folder of `current`, and in `maskFolder` when that is another folder,
// whose names carry the same test PC name and ID (masked files hold no ID inside: the name is all
// there is) and whose runs are of the same task with the same conditions.
RelatedRunsResult findRelatedRuns(const std::string& current, const ConditionsSnapshot& conditions,
                                  const std::string& maskFolder = {});

// Whether the run that started at `a` started before the one at `b` (to the second).
bool startsBefore(const StartStamp& a, const StartStamp& b);

// The run to compare `current` with first: the newest of `runs` (newest first) that started before it,
// so that a follow-up is set against its baseline; the newest of all when none started earlier.
std::size_t baselineIndex(const std::vector<RelatedRun>& runs, const StartStamp& current);

} // namespace owl
