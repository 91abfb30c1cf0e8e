#pragma once

#include "results/session_record.h"

#include <array>
#include <optional>
#include <string>

namespace owl {

// The texts of the result panel for one refresh, computed from a session record alone so that the
// panel only lays them out and the command line can print the same figures.
struct PanelTexts {
    std::string Title;                  // "結果表示", with the date and age appended for a result
    std::optional<std::string> TaskName; // preset name; unset = the field keeps its previous text
    bool RangeEnabled = false;          // the time-range field is greyed out without a result
    std::string Range;                  // "%4is～%4is"
    std::string Condition;              // grid, exposure, interval and share of targets
    std::string CorrectRate;            // %
    std::string CorrectRateSd;          // variability of the correct rate, percentage points
    std::string RtMean;                 // ms
    std::string RtSd;                   // ms
    std::string Cv;                     // coefficient of variation of the reaction time
    std::string OeRate;                 // %
    std::string CeRate;                 // %
    std::string TotalError;             // sqrt(OE² + CE²)
};

// The panel's texts for the record of the last run. Without a result (hasResult false or no record)
// every figure is empty and the title is bare. The record's minute summary must be current (the panel
// runs it before calling this); nothing in the record is changed here.
PanelTexts resultPanelTexts(const SessionRecord* record, bool hasResult);

// The time range the figures were taken over, in whole seconds, as the panel shows it.
struct FigureRange {
    int From = 0;
    int To = 0;
    bool Area = false; // the analysis area rather than the evaluation window
};
FigureRange figureRange(const ConditionsSnapshot& conditions);

// The result table: the number of minute rows of a run of totalTaskTime seconds (whole minutes
// rounded up; none for a length of 0 or less).
int minuteRowCount(int totalTaskTime);

inline constexpr int kMinuteTableColumns = 7;
using MinuteRowTexts = std::array<std::string, kMinuteTableColumns>;

// The header texts of the seven columns.
const MinuteRowTexts& minuteTableHeaders();

// The cell texts of minute `minute` (0-based): the minute number, then the figures of its bin, with
// "...." for a figure that has no basis.
MinuteRowTexts minuteRowTexts(const MinuteBin& bin, int minute);

// The bin of a minute, or an empty bin for a minute past the record's 60 bins.
const MinuteBin& minuteBinOrEmpty(const SessionRecord& record, int minute);

// printf-style formatting into a std::string.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace owl
