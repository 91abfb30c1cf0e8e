#pragma once

#include "results/session_record.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace owl {

// How long a stored run went on against the length it was planned for. The log keeps only the
// onsets of the presentations that ended, so the run's seconds are those of its last logged onset.
struct RunLength {
    int PlannedSeconds = 0; // TotalTaskTime
    int ActualSeconds = 0;  // Elapsed of the last logged presentation
    bool EndedEarly = false;
};

// A run counts as ended early when its last logged onset lies further before the planned end than
// the presentations still on screen at a time-limit end can account for: the presentation that was
// showing is never logged, and the limit is checked once a second.
RunLength runLength(const SessionRecord& record);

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
