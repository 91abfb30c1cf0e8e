#pragma once

#include "results/panel_figures.h"
#include "session/session_record.h"

#include <array>
#include <optional>
#include <string>

namespace owl {

// The texts of the result panel for one refresh, computed from a session record alone so that the
// panel only lays them out and the command line can print the same figures.
struct PanelTexts {
    std::string Title;                   // "結果表示", with the date and age appended for a result
    std::optional<std::string> TaskName; // preset name; unset = the field keeps its previous text
    bool RangeEnabled = false;           // the time-range field is greyed out without a result
    std::string Range;                   // "%4is～%4is"
    std::string Condition;               // grid, exposure, interval and share of targets
    std::string CorrectRate;             // %
    std::string CorrectRateSd;           // variability of the correct rate, percentage points
    std::string RtMean;                  // ms
    std::string RtSd;                    // ms
    std::string Cv;                      // coefficient of variation of the reaction time
    std::string OeRate;                  // %
    std::string CeRate;                  // %
    std::string TotalError;              // sqrt(OE² + CE²)
    // What the texts do not say alone: the figures with their basis, why those shown as "...."
    // were not computed (empty when all were), and the end of a run that stopped before its time.
    PanelFigures Figures;
    std::string MissingNote; // "....: 2分以上の集計が必要" and the like
    std::string MinutesNote; // the minutes the minute summary took: "1分平均: 2～10分目"
    RunLength Length;
    std::string EarlyEnd; // "中断: N 秒で終了" for a run ended early, else empty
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
// The same for a run: a run ended early has no presentations after its last one, so the range ends
// there rather than at the planned end.
FigureRange figureRange(const ConditionsSnapshot& conditions, const RunLength& length);

// The end of a window of `plannedEnd` seconds as shown for a run that may have ended early.
int shownWindowEnd(int plannedEnd, const RunLength& length);

// The measures' window as the examiner reads it beside the panel: the same ends as the panel's range
// of the evaluation window. A window set by its length in minutes also counts the presentations of the
// second after its last minute (the record's own rule); `LastSecond` then names that second, else it
// equals `To`.
struct MeasuresWindow {
    int From = 0;
    int To = 0;
    int LastSecond = 0;
};
MeasuresWindow measuresWindow(int from, int to, const ConditionsSnapshot& conditions,
                              const RunLength& length);
// "60～360 秒", with "（終わりは 361 秒台に始まった提示まで）" where the last second lies past the end.
std::string measuresWindowText(const MeasuresWindow& window);

// The note over a run's placement in the reference group: an early end, whose shorter window the
// group's figures do not share; empty for a run that went its time.
std::string placedRunNote(const PanelTexts& panel);

// What the measures' error rates are over, told apart from the panel's 見逃し(OE) and お手つき(CE).
const char* measureRatesMeaning();

// The early-end mark of a run, "中断: N 秒で終了", or empty for a run that went its time.
std::string earlyEndText(const RunLength& length);

// What the panel's 見逃し(OE) and お手つき(CE) are taken over, told apart from the measures' rates over
// targets and non-targets, for the evaluation window or the analysis area.
const char* panelErrorRatesMeaning(bool area);

// The result table: the number of minute rows of a run of totalTaskTime seconds (whole minutes
// rounded up; none for a length of 0 or less).
int minuteRowCount(int totalTaskTime);

inline constexpr int kMinuteTableColumns = 7;
using MinuteRowTexts = std::array<std::string, kMinuteTableColumns>;

// The header texts of the seven columns.
const MinuteRowTexts& minuteTableHeaders();

// The cell texts of minute `minute` (0-based): the minute number, then the figures of its bin, with
// "...." for a figure that has no basis. `rtSamples` is the minute's number of reaction times: its SD,
// and so its coefficient of variation, needs two.
MinuteRowTexts minuteRowTexts(const MinuteBin& bin, int minute, int rtSamples);
// A minute's coefficient of variation as its row and the graph print it (needs RtMean > 0).
double minuteCv(const MinuteBin& bin);
// The same for minute `minute` of a record, past its 60 bins an empty one.
MinuteRowTexts minuteRowTexts(const SessionRecord& record, int minute);

// The bin of a minute, or an empty bin for a minute past the record's 60 bins.
const MinuteBin& minuteBinOrEmpty(const SessionRecord& record, int minute);

// printf-style formatting into a std::string.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace owl
