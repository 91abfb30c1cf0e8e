#pragma once

#include "results/error_summary.h"

#include <cstddef>
#include <string>
#include <vector>

namespace owl {

// The figures of a timing audit (the NAME.timing.csv a run writes beside its result file when
// diagnostics are on): how late the figures reached the screen, how long they stayed, how soon key
// events were handled and how the logged reaction times compare with the press times.
struct TimingAuditSummary {
    bool ok = false;       // the file was read and is an audit
    bool ioError = false;  // it could not be read at all
    bool notAudit = false; // it has no audit header line
    std::string error;     // why not ok
    std::size_t rows = 0;  // presentations
    std::size_t reactionTimesChecked = 0;
    std::size_t malformedLines = 0;
    std::vector<int> malformedLineNumbers; // the first three
    ErrorSummary draw;                     // flushed - draw start
    ErrorSummary onset;                    // flushed - scheduled
    ErrorSummary exposure;                 // shown - set
    ErrorSummary keyEvent;                 // handled - its time stamp
    ErrorSummary rounding;                 // logged reaction time - (press - onset)
    std::vector<std::string> tickLines;    // the audit's own notes on the tick thread
};

TimingAuditSummary readTimingAudit(const std::string& path);

// The audit's name for a result file: NAME.OWL -> NAME.timing.csv, in the same folder.
std::string timingAuditPathFor(const std::string& resultPath);

// One line for a report: the presentations, the onset lateness and the reaction-time error.
std::string timingAuditLine(const TimingAuditSummary& summary);

} // namespace owl
