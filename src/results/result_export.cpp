/*
 * Turns analysed runs into CSV text for two tables, one with a line per run and one with a line
 * per logged presentation. The summary table rests on a single list of columns, built once, in
 * which each column has a name and a function that reads its cell from an analysis; header and row
 * both walk that list and so stay in step. The trial table has no such list: its header text and
 * its row loop must be kept in the same order by hand. The functions only return strings, and the
 * caller has to put a header before the rows.
 */
#include "results/result_export.h"

#include "results/panel_figures.h"
#include "results/run_measures.h"
#include "results/statistics.h"
#include "settings/presets.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace owl {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

// A missing value and one that is not finite both end as an empty cell, the second through
// numberText.
std::string optionalText(const std::optional<double>& value)
{
    return value ? numberText(*value) : std::string();
}

// Pads to at least two digits: 7 gives "07", while 123 stays "123".
std::string twoDigits(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// One summary column. The function is stored for the life of the program and called for each row,
// so it must hold what it needs by value.
struct Column {
    std::string name;
    std::function<std::string(const ResultAnalysis&)> value;
    bool text = false; // typed by a person: guarded against formulas
};

// A group's figures as the panel shows them: the counts always, a mean, rate or spread only where the
// panel shows a figure and not "....", so that no cell reads as a zero the run never gave.
void addGroupColumns(std::vector<Column>& columns, const char* prefix, ResultGroup SessionStatistics::*group,
                     PanelFigures (*figuresOf)(const SessionRecord&))
{
    // The inner function captures group and value by copy, because it outlives this call; the
    // references of the outer one are used only while the columns are being added.
    const auto add = [&](const char* field, std::function<std::string(const ResultGroup&)> value) {
        columns.push_back({std::string(prefix) + field, [group, value](const ResultAnalysis& a) {
                               return value(a.record.Statistics.*group);
                           }});
    };
    // Here a pointer to a PanelFigures member says which panel figure decides whether the cell is
    // filled.
    const auto addFigure = [&](const char* field, std::function<std::string(const ResultGroup&)> value,
                               PanelFigure PanelFigures::*figure) {
        columns.push_back(
            {std::string(prefix) + field, [group, value, figure, figuresOf](const ResultAnalysis& a) {
                 // The panel figure only opens or closes the cell; the number itself comes from
                 // the statistics group, not from the panel's text.
                 return (figuresOf(a.record).*figure).computed() ? value(a.record.Statistics.*group)
                                                                 : std::string();
             }});
    };
    add("Count", [](const ResultGroup& g) { return std::to_string(g.Count); });
    add("Correct", [](const ResultGroup& g) { return std::to_string(g.Correct); });
    addFigure(
        "RtMean", [](const ResultGroup& g) { return std::to_string(g.RtMean); }, &PanelFigures::RtMean);
    add("OeCount", [](const ResultGroup& g) { return std::to_string(g.OeCount); });
    add("CeCount", [](const ResultGroup& g) { return std::to_string(g.CeCount); });
    addFigure(
        "OeRate", [](const ResultGroup& g) { return numberText(g.OeRate); }, &PanelFigures::OeRate);
    addFigure(
        "CeRate", [](const ResultGroup& g) { return numberText(g.CeRate); }, &PanelFigures::CeRate);
    addFigure(
        "CorrectRateSd", [](const ResultGroup& g) { return numberText(g.CorrectRateSd); },
        &PanelFigures::CorrectRateSd);
    addFigure(
        "RtSd", [](const ResultGroup& g) { return numberText(g.RtSd); }, &PanelFigures::RtSd);
}

// The order of the push_back calls is the order of the cells in the header and in each row, so a
// column inserted midway shifts those after it for whoever reads the table by position. The list
// is built on the first call and then shared, and the returned reference stays valid.
const std::vector<Column>& summaryColumns()
{
    static const std::vector<Column> columns = [] {
        std::vector<Column> c;
        // Adds a condition as a whole number. The member pointer is captured by copy, while the
        // reference to c serves only during the building.
        const auto cond = [&c](const char* name, auto member) {
            c.push_back({name, [member](const ResultAnalysis& a) {
                             return std::to_string(a.record.Conditions.*member);
                         }});
        };
        // Captured by copy in the date and time columns, since this local is gone when they are
        // called.
        const auto& s = [](const ResultAnalysis& a) -> const StartStamp& { return a.record.Start; };
        c.push_back({"StartDate", [s](const ResultAnalysis& a) {
                         return std::to_string(s(a).StartYear) + "-" + twoDigits(s(a).StartMonth) + "-" +
                                twoDigits(s(a).StartDay);
                     }});
        c.push_back({"StartTime", [s](const ResultAnalysis& a) {
                         return twoDigits(s(a).StartHour) + ":" + twoDigits(s(a).StartMinute) + ":" +
                                twoDigits(s(a).StartSecond);
                     }});
        cond("CondType", &ConditionsSnapshot::CondType);
        c.push_back({"TaskName",
                     [](const ResultAnalysis& a) { return presetName(a.record.Conditions.CondType); }, true});
        cond("TaskType", &ConditionsSnapshot::TaskType);
        cond("PositionNum", &ConditionsSnapshot::PositionNum);
        cond("TargetAppear", &ConditionsSnapshot::TargetAppear);
        cond("TargetInterval", &ConditionsSnapshot::TargetInterval);
        cond("TargetRandom", &ConditionsSnapshot::TargetRandom);
        cond("TargetRate", &ConditionsSnapshot::TargetRate);
        cond("TotalTaskTime", &ConditionsSnapshot::TotalTaskTime);
        cond("ReverseTarget", &ConditionsSnapshot::ReverseTarget);
        cond("TargetSelectSw", &ConditionsSnapshot::TargetSelectSw);
        cond("AutoAppearTimeSw", &ConditionsSnapshot::AutoAppearTimeSw);
        cond("AutoAppearStart", &ConditionsSnapshot::AutoAppearStart);
        cond("AutoAppearEndTime", &ConditionsSnapshot::AutoAppearEndTime);
        cond("RandomAppearSw", &ConditionsSnapshot::RandomAppearSw);
        cond("ReptFirstExitSw", &ConditionsSnapshot::ReptFirstExitSw);
        cond("ReptCalcSession", &ConditionsSnapshot::ReptCalcSession);
        cond("CommissionTime", &ConditionsSnapshot::CommissionTime);
        cond("AreaStartTime", &ConditionsSnapshot::AreaStartTime);
        cond("AreaStopTime", &ConditionsSnapshot::AreaStopTime);
        cond("ResultAreaSw", &ConditionsSnapshot::ResultAreaSw);
        cond("MonitorSize", &ConditionsSnapshot::MonitorSize);
        c.push_back(
            {"LogCount", [](const ResultAnalysis& a) { return std::to_string(a.record.logCount()); }});
        c.push_back({"SleepTime", [](const ResultAnalysis& a) {
                         return std::to_string(a.record.SubjectBlock.SleepTime);
                     }});
        c.push_back({"AgeYear",
                     [](const ResultAnalysis& a) { return std::to_string(a.record.SubjectBlock.AgeYear); }});
        c.push_back({"AgeMonth",
                     [](const ResultAnalysis& a) { return std::to_string(a.record.SubjectBlock.AgeMonth); }});
        c.push_back({"Sex", [](const ResultAnalysis& a) { return a.record.SubjectBlock.Sex; }, true});
        c.push_back(
            {"Hospital", [](const ResultAnalysis& a) { return a.record.SubjectBlock.Hospital; }, true});
        // How long the run went against its plan, as the panel's early-end mark reads it.
        c.push_back({"PlannedSeconds", [](const ResultAnalysis& a) {
                         return std::to_string(runLength(a.record).PlannedSeconds);
                     }});
        c.push_back({"ActualSeconds", [](const ResultAnalysis& a) {
                         return std::to_string(runLength(a.record).ActualSeconds);
                     }});
        c.push_back({"EndedEarly",
                     [](const ResultAnalysis& a) { return runLength(a.record).EndedEarly ? "1" : "0"; }});
        // The prefix makes the names, such as EvalCount and AreaCount. Group and figures function
        // must belong together, or one group's cells would be blanked by the other's panel
        // figures.
        addGroupColumns(c, "Eval", &SessionStatistics::EvalGroup, &windowFigures);
        addGroupColumns(c, "Area", &SessionStatistics::AreaGroup, &areaFigures);
        // Takes members of different types and picks the formatting at compile time from the
        // member's type.
        const auto measure = [&c](const char* name, auto member) {
            c.push_back(
                {name, [member](const ResultAnalysis& a) {
                     const auto& value = a.measures.*member;
                     if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::optional<double>>) {
                         return optionalText(value);
                     } else if constexpr (std::is_same_v<std::decay_t<decltype(value)>, double>) {
                         // Goes through numberText because std::to_string would cut a double to
                         // six decimals.
                         return numberText(value);
                     } else {
                         return std::to_string(value);
                     }
                 }});
        };
        measure("WindowFrom", &CptMeasures::WindowFrom);
        // The window's end as far as the run went: a run ended early has nothing after its last onset.
        c.push_back(
            {"WindowTo", [](const ResultAnalysis& a) { return std::to_string(coveredWindow(a.record).To); }});
        measure("Targets", &CptMeasures::Targets);
        measure("NonTargets", &CptMeasures::NonTargets);
        measure("Hits", &CptMeasures::Hits);
        measure("Anticipations", &CptMeasures::Anticipations);
        measure("Omissions", &CptMeasures::Omissions);
        measure("Commissions", &CptMeasures::Commissions);
        measure("CorrectRejections", &CptMeasures::CorrectRejections);
        measure("HitRate", &CptMeasures::HitRate);
        measure("FalseAlarmRate", &CptMeasures::FalseAlarmRate);
        // The table's measures, empty where the run gives one no basis (as the screens' "....").
        for (const MeasureInfo& info : exportedMeasures()) {
            // Copies the id into the function instead of keeping a reference to the loop's info.
            c.push_back({info.key, [id = info.id](const ResultAnalysis& a) {
                             return optionalText(measureValue(a.measures, id));
                         }});
        }
        static const char* const kComments[] = {"Comment1", "Comment2", "Comment3", "Comment4",
                                                "Comment5", "Comment6", "Comment7", "Comment8"};
        for (std::size_t i = 0; i < 8; ++i) {
            // The index is captured by value, so each column keeps its own: Comment[0] goes under
            // Comment1 and Comment[7] under Comment8.
            c.push_back({kComments[i],
                         [i](const ResultAnalysis& a) { return a.record.SubjectBlock.Comment[i]; }, true});
        }
        return c;
    }();
    return columns;
}

} // namespace

// Text without a comma, quote or line break comes back unchanged. Otherwise it is wrapped in
// quotes and each quote inside is doubled: 5" disc becomes "5"" disc".
std::string csvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// The apostrophe is added before the quoting, so that it ends up inside the quotes: =A1,B1 becomes
// "'=A1,B1". Only the first character is looked at, and empty text stays empty.
std::string csvText(std::string_view text)
{
    // A spreadsheet takes a cell that begins so as a formula; the apostrophe makes it plain text.
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        return csvField("'" + std::string(text));
    return csvField(text);
}

std::string numberText(double value)
{
    if (!std::isfinite(value)) {
        return {};
    }
    char text[64];
    // to_chars ignores the locale and writes no terminating zero, so the string must be cut at
    // result.ptr.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// A separate overload because widening a float first would show its rounding: 0.1f gives "0.1"
// here, but as a double 0.10000000149011612.
std::string numberText(float value)
{
    if (!std::isfinite(value)) {
        return {};
    }
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Reads the outcome first: 1 is an error, split by ErrorKind, and 2 is a correct answer, split by
// the reaction time. Any other outcome gives "none".
const char* trialClass(const TrialEntry& entry, int commissionTime)
{
    if (entry.Outcome == 1) {
        // Any ErrorKind other than 1 counts as a commission.
        return entry.ErrorKind == 1 ? "omission" : "commission";
    }
    if (entry.Outcome != 2) {
        return "none";
    }
    // Must come before the comparison below, since a time of 0 would otherwise pass for an
    // anticipation.
    if (entry.ReactionTime == 0) {
        return "correct_rejection";
    }
    // The limit itself is a hit: with a commissionTime of 150, a press at 149 is an anticipation
    // and one at 150 a hit. A commissionTime of 0 switches the distinction off.
    return commissionTime > 0 && entry.ReactionTime < commissionTime ? "anticipation" : "hit";
}

// Belongs once at the very start of the output, as the byte-order mark comes with it.
std::string summaryCsvHeader()
{
    std::string line(kBom);
    line += "File";
    for (const Column& column : summaryColumns()) {
        line += ',';
        line += column.name;
    }
    line += kLineEnd;
    return line;
}

// Writes a cell for every column even when it is empty, so that later cells keep their place.
std::string summaryCsvRow(std::string_view file, const ResultAnalysis& analysis)
{
    std::string line = csvText(file);
    for (const Column& column : summaryColumns()) {
        line += ',';
        // Numbers must not go through csvText: -12.5 would get an apostrophe and turn into text.
        line += column.text ? csvText(column.value(analysis)) : csvField(column.value(analysis));
    }
    line += kLineEnd;
    return line;
}

// The names after File must match the order in which trialsCsvRows writes its cells: ten numbers,
// then ReactionTime, Class and InEvalWindow.
std::string trialsCsvHeader()
{
    return std::string(kBom) +
           "File,TrialNo,Kind,Position,Hour,Minute,Second,Outcome,ErrorKind,Elapsed,AppearTime,ReactionTime,"
           "Class,InEvalWindow" +
           std::string(kLineEnd);
}

// Returns the rows of the whole log as one string, empty for an empty log. File name, commission
// time and window are the same for the whole run and are worked out once before the loop.
std::string trialsCsvRows(std::string_view file, const ResultAnalysis& analysis)
{
    std::string rows;
    const std::string name = csvText(file);
    const int commissionTime = analysis.record.Conditions.CommissionTime;
    const CoveredWindow window = coveredWindow(analysis.record);
    for (const TrialEntry& e : analysis.record.TrialLog) {
        // Both ends count as inside: with a window from 60 to 300, presentations at 60 and at 300
        // get a 1.
        const bool inWindow = e.Elapsed >= window.From && e.Elapsed <= window.To;
        rows += name;
        // The list needs one common type. The braces allow only widening to long, so a field
        // changed to a wider type would fail to compile instead of being cut.
        for (const long value :
             {long{e.TrialNo}, long{e.Kind}, long{e.Position}, long{e.Hour}, long{e.Minute}, long{e.Second},
              long{e.Outcome}, long{e.ErrorKind}, long{e.Elapsed}, long{e.AppearTime}}) {
            rows += ',';
            rows += std::to_string(value);
        }
        // A presentation left alone has no reaction time: its 0 is no figure.
        rows += ',';
        // The comma before is written either way, so an empty cell does not shift Class and
        // InEvalWindow.
        if (e.ReactionTime != 0)
            rows += std::to_string(e.ReactionTime);
        rows += ',';
        rows += trialClass(e, commissionTime);
        rows += inWindow ? ",1" : ",0";
        rows += kLineEnd;
    }
    return rows;
}

} // namespace owl
