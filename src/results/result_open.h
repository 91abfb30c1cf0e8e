#pragma once

#include "results/result_analysis.h"
#include "results/result_file_reader.h"

#include <optional>
#include <string>

namespace owl {

// A result file read with the strict reader and, when valid, analysed: what both the program's
// "open" command and the command line's report show.
struct OpenedResult {
    ResultFileReadResult read;
    std::optional<ResultAnalysis> analysis; // set exactly when read.ok

    bool ok() const { return analysis.has_value(); }
    // For the examiner, in Japanese, with the reader's own reason; empty when ok.
    std::string refusal(const std::string& shownName) const;
};

OpenedResult openResultFile(const std::string& path);

} // namespace owl
