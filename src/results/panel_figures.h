#pragma once

#include "results/run_length.h"
#include "results/statistics.h"
#include "session/session_record.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace owl {

// Why a figure of the result panel was not computed. The record keeps such a figure at 0; a display
// shows "...." and, where it has room, the reason, so a missing figure never reads as a zero.
enum class MissingBasis {
    None,            // computed
    NoPresentations, // nothing was presented in the range
    NoRtSamples,     // no correct press with a reaction time
    OneRtSample,     // a standard deviation needs two reaction times
    TooFewMinutes,   // the minute summary needs two minutes with presentations
    MinuteWithoutSd, // a summarised minute has fewer than two reaction times, so no SD to average
    NotForArea,      // the analysis area has no minute summary
};

// The short reason, in Japanese, for a figure that was not computed; empty for None.
const char* missingBasisText(MissingBasis basis);

// One figure: its value when computed, else why not.
struct PanelFigure {
    std::optional<double> value;
    MissingBasis missing = MissingBasis::None;

    bool computed() const { return value.has_value(); }
};

// The seven figures of the result panel with their basis, taken from the statistics block (its minute
// summary current) and from the trial log, which tells how many reaction times each figure rests on.
struct PanelFigures {
    bool Area = false;         // the analysis area rather than the evaluation window
    int SummarisedMinutes = 0; // minutes with presentations that the minute summary averaged
    // The evaluation window's minute range of the summary, and the first and last minute with
    // presentations in it (-1 when none); unset for the analysis area.
    MinuteRange Minutes;
    int SummarisedFirst = -1;
    int SummarisedLast = -1;
    // The window's last minute when it was left out of the summary for holding fewer than
    // kMinuteMinimumSeconds of the window (a run ended early, a window ending a few seconds into a
    // minute) while holding presentations; -1 when none was.
    int LeftOutMinute = -1;
    int LeftOutSeconds = 0;
    PanelFigure CorrectRate;   // %, over all presentations of the range
    PanelFigure CorrectRateSd; // percentage points, SD of the minutes' correct rates
    PanelFigure RtMean;        // ms, integer mean of the correct presses' reaction times
    PanelFigure RtSd;          // ms: mean of the minutes' SDs (window) or SD over the area
    PanelFigure Cv;            // RtSd / RtMean
    PanelFigure OeRate;        // %, of all presentations: mean over the minutes (window) or over the area
    PanelFigure CeRate;        // %, likewise
    PanelFigure TotalError;    // %, sqrt(OeRate² + CeRate²)
};

PanelFigures panelFigures(const SessionRecord& record);
// The figures of the evaluation window and of the analysis area, whichever the panel shows.
PanelFigures windowFigures(const SessionRecord& record);
PanelFigures areaFigures(const SessionRecord& record);

// Whether the minute summary of the evaluation window took minute `minute` (0-based).
bool minuteSummarised(const PanelFigures& windowFigures, int minute);

// Which minutes the minute summary took and why a minute the table shows was left out:
// "1分平均: 2～3分目（4分目は 20 秒のみのため除外）"; empty for the analysis area.
std::string summarisedMinutesText(const PanelFigures& figures);

// Reaction-time samples (correct presses timed at CommissionTime or later) in each minute bin.
std::array<int, kMinuteBins> minuteRtSamples(const SessionRecord& record);

// Whether a minute's SD (and so its coefficient of variation) was computed: two samples or more.
inline bool minuteSdComputed(int samples)
{
    return samples > 1;
}

// The reasons behind the figures shown as "....", each once, joined by "・"; empty when all were computed.
std::string missingFiguresNote(const PanelFigures& figures);

// What a run of these conditions will not give, said before it is run: a run too short to be saved,
// and a window too short for the panel's figures of the minute summary. Empty when neither.
std::vector<std::string> shortRunWarnings(const ConditionsSnapshot& conditions);

} // namespace owl
