// owlwatch-tool audit FILE: summarises the timing audit a run writes beside its result file when
// diagnostics are on (NAME.timing.csv), so a researcher can check the timing of their own machine.
#include "subcommand.h"

#include "results/timing_audit_summary.h"

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = "usage: owlwatch-tool audit FILE.timing.csv\n";

using Summary = owl::ErrorSummary;

void printLine(std::ostream& out, const char* what, const Summary& s)
{
    char line[200];
    std::snprintf(line, sizeof line,
                  "%-40s n=%5zu  median %+8.3f  mean %+8.3f  SD %7.3f  |p99| %7.3f  |max| %7.3f ms\n", what,
                  s.n, s.median, s.mean, s.sd, s.p99, s.max);
    out << line;
}

int runAudit(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << kUsage;
        return owltool::kExitOk;
    }
    if (args.size() != 1) {
        err << kUsage;
        return owltool::kExitUsage;
    }
    const owl::TimingAuditSummary audit = owl::readTimingAudit(args[0]);
    if (audit.ioError) {
        err << "audit: " << audit.error << "\n";
        return owltool::kExitUsage;
    }
    if (audit.notAudit) {
        err << "audit: " << audit.error << "\n";
        return owltool::kExitInvalid;
    }
    for (int lineNo : audit.malformedLineNumbers)
        err << "audit: line " << lineNo << " is malformed, skipped\n";
    out << args[0] << ": " << audit.rows << " presentations, " << audit.reactionTimesChecked
        << " reaction times checked";
    if (audit.malformedLines > 0)
        out << ", " << audit.malformedLines << " malformed lines skipped";
    out << "\n";
    printLine(out, "drawing: flushed - draw start", audit.draw);
    printLine(out, "onset: flushed - scheduled", audit.onset);
    printLine(out, "exposure: shown - set", audit.exposure);
    printLine(out, "key event: handled - its time stamp", audit.keyEvent);
    printLine(out, "reaction time: logged - (press - onset)", audit.rounding);
    for (const std::string& t : audit.tickLines)
        out << "tick thread: " << t << "\n";
    return audit.rows > 0 ? owltool::kExitOk : owltool::kExitInvalid;
}

const owltool::Registration kRegistration{
    {"audit", "summarise the timing audit (NAME.timing.csv) a run writes when diagnostics are on",
     &runAudit}};

} // namespace
