#pragma once

#include "results/result_analysis.h"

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

} // namespace owl
