// owlwatch-tool audit FILE: summarises the timing audit a run writes beside its result file when
// diagnostics are on (NAME.timing.csv), so a researcher can check the timing of their own machine.
#include "subcommand.h"

#include "results/error_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = "usage: owlwatch-tool audit FILE.timing.csv\n";

using Summary = owl::ErrorSummary;

// The label is padded to 40 characters so that the figures line up; the longest one used below has
// 39. snprintf cuts an overlong line at the buffer's end.
void printLine(std::ostream& out, const char* what, const Summary& s)
{
    char line[200];
    std::snprintf(line, sizeof line,
                  "%-40s n=%5zu  median %+8.3f  mean %+8.3f  SD %7.3f  |p99| %7.3f  |max| %7.3f ms\n", what,
                  s.n, s.median, s.mean, s.sd, s.p99, s.max);
    out << line;
}

// Keeps empty fields, since cells are found by position. getline yields nothing after a final
// separator, so that last empty field is added by hand: "a,b," gives "a", "b" and "". An empty
// text gives no parts at all.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

// Accepts a text only when the whole of it is one finite number. An empty text leaves *value
// untouched, which lets callers preset a default; a text such as "12x" is refused although *value
// has then been set to 12.
bool number(const std::string& text, double* value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(*value);
}

// Positions of the cells in a row. The names in the header line are not consulted, so this order
// must match the order in the file; kColumns is both the least number of cells a row needs and the
// size of the value array.
enum Column {
    kTrial,
    kKind,
    kPosition,
    kScheduled,
    kDrawStart,
    kFlushed,
    kSetExposure,
    kExposureEnd,
    kInterval,
    kKeyStamps,
    kKeyHandled,
    kPress,
    kLoggedRt,
    kOutcome,
    kColumns
};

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
    std::ifstream in(args[0], std::ios::binary);
    if (!in) {
        err << "audit: cannot read " << args[0] << "\n";
        return owltool::kExitUsage;
    }
    std::string line;
    // rfind with position 0 only matches at the very start, so this asks whether the line begins
    // with "trial,".
    if (!std::getline(in, line) || line.rfind("trial,", 0) != 0) {
        err << "audit: " << args[0] << " is not a timing audit (no header line)\n";
        return owltool::kExitInvalid;
    }
    std::vector<double> draw, onsetLate, exposure, delivery, rounding;
    std::vector<std::string> tickLines;
    std::size_t rows = 0, bad = 0, logged = 0;
    int lineNo = 1;
    while (std::getline(in, line)) {
        ++lineNo;
        // The file is opened in binary mode, so a CRLF line still carries its carriage return
        // here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line[0] == '#') {
            // Drops "#" and the character after it. A lone "#" is cut at 1, because substr(2) on a
            // one-character string would throw.
            tickLines.push_back(line.substr(line.size() > 1 ? 2 : 1));
            continue;
        }
        const std::vector<std::string> cells = split(line, ',');
        // Zeroed for each row: an empty cell stays at 0, and the "> 0" tests below take that as
        // not recorded.
        double v[kColumns] = {};
        // Later columns (the frames of a frame-locked run) are not summarised here.
        if (cells.size() < kColumns || !number(cells[kFlushed], &v[kFlushed])) {
            // All malformed rows are counted, but only the first three are reported one by one.
            if (++bad <= 3)
                err << "audit: line " << lineNo << " is malformed, skipped\n";
            continue;
        }
        // Counted before the test for a drawn presentation, so the total printed includes those
        // that never appeared.
        ++rows;
        for (int c : {kScheduled, kDrawStart, kSetExposure, kExposureEnd, kInterval, kLoggedRt})
            number(cells[static_cast<std::size_t>(c)], &v[c]);
        if (v[kFlushed] <= 0)
            continue; // the presentation was never drawn
        if (v[kDrawStart] > 0)
            draw.push_back(v[kFlushed] - v[kDrawStart]);
        if (v[kScheduled] > 0)
            onsetLate.push_back(v[kFlushed] - v[kScheduled]);
        // Time on screen minus the time asked for: flushed at 1000.2, ended at 1200.4 and set to
        // 200 gives +0.2 ms.
        if (v[kExposureEnd] > 0 && v[kSetExposure] > 0)
            exposure.push_back(v[kExposureEnd] - v[kFlushed] - v[kSetExposure]);
        const std::vector<std::string> stamps = split(cells[kKeyStamps], ';');
        const std::vector<std::string> handled = split(cells[kKeyHandled], ';');
        const std::vector<std::string> presses = split(cells[kPress], ';');
        // Stamps and handling times are paired by position, and the shorter list ends the loop. An
        // empty entry keeps its place in the list, so it skips one pair without shifting the later
        // ones.
        for (std::size_t k = 0; k < stamps.size() && k < handled.size(); ++k) {
            double stamp = 0, handledMs = 0;
            if (number(stamps[k], &stamp) && number(handled[k], &handledMs) && stamp > 0)
                delivery.push_back(handledMs - stamp);
        }
        if (v[kLoggedRt] > 0 && !presses.empty()) {
            double press = 0;
            // Only the first press is compared, and only if it does not precede the onset. Flushed
            // at 1000.25, pressed at 1450.65 and logged as 450 gives 450 - 450.4 = -0.4 ms.
            if (number(presses.front(), &press) && press >= v[kFlushed]) {
                ++logged;
                rounding.push_back(v[kLoggedRt] - (press - v[kFlushed]));
            }
        }
    }
    out << args[0] << ": " << rows << " presentations, " << logged << " reaction times checked";
    if (bad > 0)
        out << ", " << bad << " malformed lines skipped";
    out << "\n";
    printLine(out, "drawing: flushed - draw start", owl::summariseErrors(draw));
    printLine(out, "onset: flushed - scheduled", owl::summariseErrors(onsetLate));
    printLine(out, "exposure: shown - set", owl::summariseErrors(exposure));
    printLine(out, "key event: handled - its time stamp", owl::summariseErrors(delivery));
    printLine(out, "reaction time: logged - (press - onset)", owl::summariseErrors(rounding));
    for (const std::string& t : tickLines)
        out << "tick thread: " << t << "\n";
    // A file with a header but no usable rows still prints its summary, yet exits as invalid.
    return rows > 0 ? owltool::kExitOk : owltool::kExitInvalid;
}

const owltool::Registration kRegistration{
    {"audit", "summarise the timing audit (NAME.timing.csv) a run writes when diagnostics are on",
     &runAudit}};

} // namespace
