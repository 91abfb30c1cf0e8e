/*
 * Reads a timing audit, a comma-separated table with one presentation per row, and reduces its
 * times to error figures. readTimingAudit() gathers one list of differences for each kind of error
 * while it goes through the lines, then hands the lists to summariseErrors(). Failures come back
 * in the summary's flags and error text, and a malformed row is counted without ending the read.
 */
#include "results/timing_audit_summary.h"

#include "results/result_panel_texts.h"
#include "settings/file_read.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace owl {

namespace {

// An audit holds a line of about 100 bytes per presentation: far below this for any run.
constexpr std::size_t kAuditMaxBytes = std::size_t{64} << 20;

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    // std::getline gives no part after a final separator, so the empty last cell is added here:
    // "1,2," has three parts. An empty text has none.
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

// True only when the whole text is one finite number: "12x" and "nan" fail. An empty text fails
// and leaves *value as it was.
bool number(const std::string& text, double* value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(*value);
}

// The order must match the columns of the audit; kColumns is the least number of cells a row
// needs.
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

} // namespace

TimingAuditSummary readTimingAudit(const std::string& path)
{
    TimingAuditSummary s;
    // An audit beside a result file comes from outside the program: a pipe or an endless device
    // must not hang the reader.
    const FileRead read = readFileSafely(path, kAuditMaxBytes);
    if (!read) {
        s.ioError = true;
        s.error = "cannot read " + path + ": " + read.reason();
        return s;
    }
    std::istringstream in(read.bytes);
    std::string line;
    // rfind() from position 0 can match only at the start, so this is a prefix test. An empty file
    // also ends here.
    if (!std::getline(in, line) || line.rfind("trial,", 0) != 0) {
        s.notAudit = true;
        s.error = path + " is not a timing audit (no header line)";
        return s;
    }
    std::vector<double> draw, onsetLate, exposure, delivery, rounding;
    int lineNo = 1;
    while (std::getline(in, line)) {
        // Counts the header, notes and blank lines too, so the reported numbers match the lines of
        // the file.
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line[0] == '#') {
            // Drops the '#' and the one character after it; a lone '#' gives an empty note.
            s.tickLines.push_back(line.substr(line.size() > 1 ? 2 : 1));
            continue;
        }
        const std::vector<std::string> cells = split(line, ',');
        double v[kColumns] = {};
        // Later columns (the frames of a frame-locked run) are not summarised here.
        if (cells.size() < kColumns || !number(cells[kFlushed], &v[kFlushed])) {
            if (++s.malformedLines <= 3)
                s.malformedLineNumbers.push_back(lineNo);
            continue;
        }
        ++s.rows;
        // An empty cell leaves its value at 0, which the checks below take as no time recorded.
        for (int c : {kScheduled, kDrawStart, kSetExposure, kExposureEnd, kInterval, kLoggedRt})
            number(cells[static_cast<std::size_t>(c)], &v[c]);
        // Already counted in rows, so a run whose figures were never drawn still makes the summary
        // ok.
        if (v[kFlushed] <= 0)
            continue; // the presentation was never drawn
        if (v[kDrawStart] > 0)
            draw.push_back(v[kFlushed] - v[kDrawStart]);
        if (v[kScheduled] > 0)
            onsetLate.push_back(v[kFlushed] - v[kScheduled]);
        // Positive when the figure stayed too long: flushed at 1000, ended at 1205 and set to 200
        // gives +5 ms.
        if (v[kExposureEnd] > 0 && v[kSetExposure] > 0)
            exposure.push_back(v[kExposureEnd] - v[kFlushed] - v[kSetExposure]);
        const std::vector<std::string> stamps = split(cells[kKeyStamps], ';');
        const std::vector<std::string> handled = split(cells[kKeyHandled], ';');
        const std::vector<std::string> presses = split(cells[kPress], ';');
        // Stamps and handling times pair up by index; a surplus on either side is ignored.
        for (std::size_t k = 0; k < stamps.size() && k < handled.size(); ++k) {
            double stamp = 0, handledMs = 0;
            if (number(stamps[k], &stamp) && number(handled[k], &handledMs) && stamp > 0)
                delivery.push_back(handledMs - stamp);
        }
        // Only the first press is compared: flushed at 1000, pressed at 1350.4 and logged as 350
        // gives -0.4 ms. A press before the onset is not checked.
        if (v[kLoggedRt] > 0 && !presses.empty()) {
            double press = 0;
            if (number(presses.front(), &press) && press >= v[kFlushed]) {
                ++s.reactionTimesChecked;
                rounding.push_back(v[kLoggedRt] - (press - v[kFlushed]));
            }
        }
    }
    s.draw = summariseErrors(draw);
    s.onset = summariseErrors(onsetLate);
    s.exposure = summariseErrors(exposure);
    s.keyEvent = summariseErrors(delivery);
    s.rounding = summariseErrors(rounding);
    s.ok = s.rows > 0;
    if (!s.ok)
        s.error = path + " holds no presentation";
    return s;
}

std::string timingAuditPathFor(const std::string& resultPath)
{
    const std::size_t slash = resultPath.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = resultPath.find_last_of('.');
    // A dot in a folder name is no extension: "/a.b/run" becomes "/a.b/run.timing.csv".
    if (dot == std::string::npos || dot < nameStart)
        dot = resultPath.size();
    return resultPath.substr(0, dot) + ".timing.csv";
}

// The draw and keyEvent figures do not appear in this line.
std::string timingAuditLine(const TimingAuditSummary& s)
{
    return formatText(
        "タイミング記録: 提示 %zu 回、中央値で表示の遅れ %+.2f ms (p99 %.2f)、表示時間の誤差 %+.2f ms、"
        "反応時間の誤差 %+.2f ms (最大 %.2f、%zu 件)",
        s.rows, s.onset.median, s.onset.p99, s.exposure.median, s.rounding.median, s.rounding.max,
        s.reactionTimesChecked);
}

} // namespace owl
