#pragma once

#include "results/run_timing_summary.h"
#include "session/session_record.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace owl {

// A short digest of a run's start and its trial blocks, as its result file holds them: the same for
// every copy of one run's file, different for any other run. It tells nothing about the subject.
std::string runIdentity(const SessionRecord& record);

// Why the summary cannot be the timing of this run (Japanese), or empty when it fits: its own run,
// a presentation count that is the file's, and counts, trial numbers and times that the run's length
// allows.
std::string timingSummaryMismatch(const RunTimingSummary& summary, const SessionRecord& record);

// A run's summary as the screens and the tool show it.
struct TimingSummaryCheck {
    enum class Status {
        Absent,     // no summary: a run saved before summaries were kept
        Ok,         // read and fits the run
        Unreadable, // there, but not readable as a summary
        Mismatch,   // read, but not the timing of this run
    };
    Status status = Status::Absent;
    std::optional<RunTimingSummary> summary; // Ok only
    std::string reason;                      // Unreadable, Mismatch: why, in Japanese

    // Whether the examiner must hear of it: a summary that needs notice, or one that cannot be used.
    bool needsNotice() const;
    // The reports' line: the summary's, "タイミングの記録を読めません（…）" or "タイミングの記録が
    // この結果と一致しません（…）"; empty when absent.
    std::string line() const;
    // The same, short for the result panel; empty when absent or nothing needs notice.
    std::string panelLine() const;
};

TimingSummaryCheck checkTimingSummaryFor(const std::string& resultPath, const SessionRecord& record);

// Finishes or removes what a crash left of summaries being written in folder: a temporary
// "NAME.timing.json.tmpXXXXXX" (regular, this user's, older than `before`) becomes NAME.timing.json when
// that is missing and it is a whole summary that fits the result file NAME.OWL; otherwise it goes.
// Returns the summaries finished.
std::vector<std::string> settleTimingSummaryDebris(const std::string& folder, const timespec& before);

} // namespace owl
