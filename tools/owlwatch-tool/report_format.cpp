/*
 * Turns one analysed run into a Japanese text report or a JSON object, and a reference-group
 * lookup into text. reportText appends to one string from top to bottom and ends with
 * measuresText. writeReportJson passes the caller's JsonWriter on to the helper writers, so a
 * helper has to leave the nesting as it found it. The JSON takes header, subject and trials from
 * the stored record, but statistics, panel and measures from the analysis. Text columns are
 * aligned through displayWidth, because bytes and terminal columns differ for Japanese.
 */
#include "report_format.h"
#include "timing_format.h"

#include "results/decimal_text.h"
#include "results/run_measures.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace owltool {

namespace {

// Pads by terminal columns, not bytes: 正答率(%) is 12 bytes but 9 columns, so a width of 20 adds 11
// spaces. Text at or over the width comes back whole, so a long cell pushes its row out of line
// instead of losing characters.
std::string padRight(const std::string& text, std::size_t width)
{
    const std::size_t have = displayWidth(text);
    // The comparison guards the subtraction: both numbers are unsigned, so width - have would wrap
    // to a huge count for text wider than the column.
    return have >= width ? text : text + std::string(width - have, ' ');
}

// Puts the spaces in front, so that figures of different lengths end in the same column.
std::string padLeft(const std::string& text, std::size_t width)
{
    const std::size_t have = displayWidth(text);
    return have >= width ? text : std::string(width - have, ' ') + text;
}

std::string fixed(double value, int decimals)
{
    return owl::decimalText(value, decimals);
}

// The panel's figures as numbers with their units; a figure that was not computed is null, with why.
void writeFiguresJson(JsonWriter& json, const owl::PanelTexts& p)
{
    const owl::PanelFigures& f = p.Figures;
    json.key("run").beginObject(true);
    json.field("PlannedSeconds", p.Length.PlannedSeconds).field("ActualSeconds", p.Length.ActualSeconds);
    json.field("EndedEarly", p.Length.EndedEarly).endObject();
    json.key("figures").beginObject();
    json.field("Area", f.Area).field("SummarisedMinutes", f.SummarisedMinutes);
    // Holds pointers into p.Figures, not copies, so the table is good only while p lives. The
    // order here is the order of the keys in the JSON.
    const std::pair<const char*, std::pair<const owl::PanelFigure*, const char*>> figures[] = {
        {"CorrectRate", {&f.CorrectRate, "%"}},
        {"CorrectRateSd", {&f.CorrectRateSd, "percentage points"}},
        {"RtMean", {&f.RtMean, "ms"}},
        {"RtSd", {&f.RtSd, "ms"}},
        {"Cv", {&f.Cv, "ratio"}},
        {"OeRate", {&f.OeRate, "%"}},
        {"CeRate", {&f.CeRate, "%"}},
        {"TotalError", {&f.TotalError, "%"}},
    };
    for (const auto& [name, figure] : figures) {
        json.key(name).beginObject(true);
        json.field("Value", figure.first->value).field("Unit", figure.second);
        // NotComputed is written in both branches, so a reader finds the same three keys in every
        // figure: null here beside a computed value, otherwise the text of the reason.
        if (figure.first->computed()) {
            json.key("NotComputed").null();
        } else {
            json.field("NotComputed", owl::missingBasisText(figure.first->missing));
        }
        json.endObject();
    }
    json.endObject();
}

// Serves both EvalGroup and AreaGroup, so a field added here appears in both. It writes its own
// key, so the caller must have an object open, not an array.
void writeGroup(JsonWriter& json, const char* name, const owl::ResultGroup& g)
{
    json.key(name).beginObject();
    json.field("Count", g.Count).field("Correct", g.Correct).field("RtMean", g.RtMean);
    json.field("OeCount", g.OeCount).field("CeCount", g.CeCount);
    json.field("OeRate", g.OeRate).field("CeRate", g.CeRate).field("CorrectRateSd", g.CorrectRateSd);
    json.field("RtSd", g.RtSd);
    json.endObject();
}

// The measures as the printed report's 指標 section gives them: its heading, counts and lines, with
// the rates d′ and c are worked from; "...." where the run gives a measure no basis.
std::string measuresText(const owl::ResultAnalysis& analysis)
{
    const owl::CptMeasures& m = analysis.measures;
    // The heading's window is made from the measured bounds together with the conditions and the
    // run's length, not printed straight from WindowFrom and WindowTo.
    const owl::MeasuresWindow window =
        owl::measuresWindow(m.WindowFrom, m.WindowTo, analysis.record.Conditions, analysis.panel.Length);
    std::string out = "指標（集計区間 " + owl::measuresWindowText(window) + "の提示から）\n";
    out += "  標的 " + std::to_string(m.Targets) + " 回（正反応 " + std::to_string(m.Hits) +
           "・早すぎる反応 " + std::to_string(m.Anticipations) + "・見逃し " + std::to_string(m.Omissions) +
           "）  非標的 " + std::to_string(m.NonTargets) + " 回（お手つき " + std::to_string(m.Commissions) +
           "・正しく見送り " + std::to_string(m.CorrectRejections) + "）\n";
    // In the printed report's order, then the measures only compared between runs.
    std::vector<owl::MeasureInfo> shown = owl::reportedMeasures();
    // Appends the table entries whose id is not yet in the list, so a measure in both prints once:
    // shown A, B with table B, C, A gives A, B, C. A measure added to the table gets its line here
    // without further change.
    for (const owl::MeasureInfo& info : owl::measureTable()) {
        if (std::none_of(shown.begin(), shown.end(),
                         [&info](const owl::MeasureInfo& s) { return s.id == info.id; }))
            shown.push_back(info);
    }
    // The widest label has to be known before the first line is written, so this pass runs over
    // the finished list, appended measures included.
    std::size_t labelWidth = 0;
    for (const owl::MeasureInfo& info : shown) {
        labelWidth = std::max(labelWidth, displayWidth(info.label));
    }
    for (const owl::MeasureInfo& info : shown) {
        const std::optional<double> value = owl::measureValue(m, info.id);
        std::string figure = owl::shownValue(info, value, info.id == owl::MeasureId::HitRtSlope);
        // The unit is added only to a real value, so a measure without a basis shows its
        // placeholder alone, and a measure with an empty unit gets no trailing space.
        if (value && *info.unit != '\0') {
            figure += std::string(" ") + info.unit;
        }
        // Comes after the unit is added so that the unit lands inside the brackets: with a count
        // of 3 and a figure of "1.5 %" the cell reads "3 回(1.5 %)". Without a value the count
        // stands alone and the placeholder is dropped.
        if (info.id == owl::MeasureId::AnticipationRate) { // with its count, as the printed report
            figure = std::to_string(m.Anticipations) + " 回" + (value ? "(" + figure + ")" : std::string());
        }
        out += "  " + padRight(info.label, labelWidth + 2) + padLeft(figure, 14) + "  " +
               owl::meaningText(info, static_cast<int>(analysis.record.Conditions.CommissionTime)) + "\n";
    }
    // The label calls these rates corrected, so they need not equal the plain quotients of the
    // counts in the heading, such as Hits over Targets.
    out += "  d′・c・β の計算に使った率（0.5 を足して補正）: 正反応 " + fixed(m.HitRate, 4) + "・お手つき " +
           fixed(m.FalseAlarmRate, 4) + "\n";
    return out;
}

} // namespace

std::size_t displayWidth(const std::string& text)
{
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        // Where char is signed, a byte such as 0xE6 is negative and would pass the test for below
        // 0x80, so it is made unsigned first.
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte alone gives the length: 正 starts with 0xE6, so three bytes are stepped
        // over and two columns counted, while é starts with 0xC3 and gives two bytes and one
        // column. The text must be valid UTF-8, since a stray continuation byte would be taken for
        // a two-byte lead.
        const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        width += length >= 3 ? 2 : 1;
        // A character cut off at the end carries i past the size, which ends the loop; its absent
        // bytes are not read.
        i += length;
    }
    return width;
}

// Most panel texts arrive already formatted and are only placed here. Notes that are empty add no
// line, so the number of lines varies from run to run.
std::string reportText(const std::string& file, const owl::ResultAnalysis& analysis)
{
    const owl::PanelTexts& p = analysis.panel;
    const owl::SessionRecord& r = analysis.record;
    std::string out = "== " + file + "\n";
    out += p.Title + "\n";
    out += std::string(p.Figures.Area ? "分析区間 " : "集計区間 ") + p.Range + "  " +
           p.TaskName.value_or("") + "\n";
    if (!p.EarlyEnd.empty()) {
        out += p.EarlyEnd + "（予定 " + std::to_string(p.Length.PlannedSeconds) + " 秒）\n";
    }
    out += p.Condition + "\n";
    // One row of the two-column grid, appended to out in the order of the calls. The widest labels
    // below take 17 and 15 columns, which fit the 20 and 16 set here; a longer label would shift
    // the figures after it.
    const auto line = [&out](const char* leftLabel, const std::string& left, const char* rightLabel,
                             const std::string& right) {
        out += "  " + padRight(leftLabel, 20) + padLeft(left, 7) + "    " + padRight(rightLabel, 16) +
               padLeft(right, 7) + "\n";
    };
    line("正答率(%)", p.CorrectRate, "見逃し(OE)(%)", p.OeRate);
    line("正答率ばらつき(%)", p.CorrectRateSd, "お手つき(CE)(%)", p.CeRate);
    line("平均反応時間(ms)", p.RtMean, "総合エラー率(%)", p.TotalError);
    line("反応ばらつき(ms)", p.RtSd, "反応変動率(CV)", p.Cv);
    if (!p.MissingNote.empty()) {
        out += "  " + p.MissingNote + "\n";
    }
    out += std::string("  ") + owl::panelErrorRatesMeaning(p.Figures.Area) + "\n";
    if (!p.MinutesNote.empty()) {
        out += "  " + p.MinutesNote + "\n";
    }

    out += "経過レポート\n";
    // The headings go in as the first row so that they count towards the column widths and are
    // printed by the same loop as the minutes.
    std::vector<owl::MinuteRowTexts> rows{owl::minuteTableHeaders()};
    bool leftOut = false;
    // The row count depends on the configured task time, not on how long the run lasted, so a run
    // that ended early gets as many rows as a full one.
    for (int m = 0; m < owl::minuteRowCount(r.Conditions.TotalTaskTime); ++m) {
        rows.push_back(owl::minuteRowTexts(r, m));
        // A minute the minute summary left out is marked, as the screen greys its row.
        if (owl::minuteBinOrEmpty(r, m).Count > 0 && !p.Figures.Area &&
            !owl::minuteSummarised(p.Figures, m)) {
            // The mark is added before the widths are measured, so the first column grows to fit
            // it. A minute with a Count of 0 is not marked, nor is any minute when the figures are
            // for an area.
            rows.back()[0] += "*";
            leftOut = true;
        }
    }
    // One width per column, indexed by cell without a check, so a row must not hold more than
    // kMinuteTableColumns cells.
    std::vector<std::size_t> widths(owl::kMinuteTableColumns, 0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], displayWidth(row[c]));
        }
    }
    for (const auto& row : rows) {
        std::string text;
        for (std::size_t c = 0; c < row.size(); ++c) {
            text += (c == 0 ? "  " : "  ") + padLeft(row[c], widths[c]);
        }
        out += text + "\n";
    }
    // The legend is printed only when at least one row carries the mark.
    if (leftOut) {
        out += "  *: 1分平均に含めない分\n";
    }

    out += measuresText(analysis);
    return out;
}

// Writes a bare object without a key, so inside another object the caller has to write the key
// first, as writeReportJson does. MinuteBins is an array without minute numbers: the place in it
// is the only thing that tells the bins apart.
void writeStatisticsJson(JsonWriter& json, const owl::SessionStatistics& s)
{
    json.beginObject();
    writeGroup(json, "EvalGroup", s.EvalGroup);
    writeGroup(json, "AreaGroup", s.AreaGroup);
    json.key("MinuteBins").beginArray();
    for (const owl::MinuteBin& bin : s.MinuteBins) {
        json.beginObject();
        json.field("Count", bin.Count).field("Correct", bin.Correct).field("RtMean", bin.RtMean);
        json.field("RtSd", bin.RtSd).field("OeCount", bin.OeCount).field("CeCount", bin.CeCount);
        json.endObject();
    }
    json.endArray();
    json.array("PosPresented", s.PosPresented)
        .array("PosCorrect", s.PosCorrect)
        .array("PosRtCount", s.PosRtCount);
    json.array("PosRtMean", s.PosRtMean).array("PosRtSd", s.PosRtSd);
    json.endObject();
}

std::string normsText(const owl::NormsLookup& norms, const std::string& normsFile)
{
    std::string out = "参照群での位置（" + normsFile +
                      "。この施設の結果ファイルから作った参照値です(公表された基準値ではありません)）\n";
    // Without a matching group the message is all there is to say, so this returns before Band,
    // Runs or Scores are read.
    if (!norms.matched) {
        return out + "  " + norms.Message + "\n";
    }
    // Anything other than M or F, an empty string included, is shown as not recorded.
    const std::string sex = norms.Sex == "M" ? "男" : norms.Sex == "F" ? "女" : "性別記載なし";
    out += "  " + norms.Band.label() + " 歳 " + sex + "・" + std::to_string(norms.Runs) + " 件\n";
    // A group too small, a run that ended early: on a line of its own, as the printed report says it.
    if (!norms.Message.empty()) {
        out += "  " + norms.Message + "\n";
    }
    // Measures the same labelWithUnit text that is printed below; measuring the bare label would
    // leave the columns too narrow. Each score must have its info set, as it is dereferenced here
    // and in the next loop.
    std::size_t labelWidth = 0;
    for (const owl::NormScore& s : norms.Scores) {
        labelWidth = std::max(labelWidth, displayWidth(owl::labelWithUnit(*s.info)));
    }
    std::string percentileReason; // the same for every measure of the group: said once
    for (const owl::NormScore& s : norms.Scores) {
        std::string line = "  " + padRight(owl::labelWithUnit(*s.info), labelWidth + 2) +
                           padLeft(s.value ? fixed(*s.value, s.info->decimals) : std::string("...."), 9);
        // The z score decides the form of the row: with one, the side and percentile follow;
        // without one, the score's own message takes their place, even when the value itself is
        // known. The dash for a missing percentile counts as two columns, so it gets two spaces in
        // front.
        if (s.Z) {
            line += "  z " + padLeft(fixed(*s.Z, 2), 6) + "  " + padRight(s.Side, 12) + "  パーセンタイル " +
                    padLeft(s.PercentileText.empty() ? "—" : s.PercentileText, 4);
            // Only rows with a z score are asked, and the first reason that is not empty is kept;
            // later ones are ignored.
            if (percentileReason.empty()) {
                percentileReason = s.PercentileMessage;
            }
        } else {
            line += "  " + s.Message;
        }
        line += "  (n " + std::to_string(s.N) + ")";
        out += line + "\n";
    }
    if (!percentileReason.empty()) {
        out += "  " + percentileReason + "\n";
    }
    return out;
}

// norms may be null: the "norms" member is then left out and normsFile is not used. Calls on the
// writer must stay in nesting order, so a new member belongs between the begin and end of the
// object it is meant for.
void writeReportJson(JsonWriter& json, const std::string& file, const owl::ResultFileContent& content,
                     const owl::ResultAnalysis& analysis, const owl::NormsLookup* norms,
                     const std::string& normsFile)
{
    const owl::SessionRecord& stored = content.record;
    const owl::ConditionsSnapshot& c = stored.Conditions;
    const owl::StartStamp& st = stored.Start;
    json.beginObject();
    json.field("file", file);

    json.key("header").beginObject();
    // A fixed text, not read from content.
    json.field("Magic", "QOWLSDAT");
    json.field("LogCapacity", stored.LogCapacity).field("LogCount", stored.logCount());
    json.field("TaskType", c.TaskType).field("PositionNum", c.PositionNum);
    json.field("StartYear", st.StartYear).field("StartMonth", st.StartMonth).field("StartDay", st.StartDay);
    json.field("StartHour", st.StartHour)
        .field("StartMinute", st.StartMinute)
        .field("StartSecond", st.StartSecond);
    json.field("TargetAppear", c.TargetAppear).field("TargetInterval", c.TargetInterval);
    json.field("TargetRandom", c.TargetRandom).field("TargetRate", c.TargetRate);
    json.field("TotalTaskTime", c.TotalTaskTime).field("ReverseTarget", c.ReverseTarget);
    json.field("TargetSelectSw", c.TargetSelectSw).field("AutoAppearTimeSw", c.AutoAppearTimeSw);
    json.field("AutoAppearStart", c.AutoAppearStart).field("AutoAppearEndTime", c.AutoAppearEndTime);
    json.field("CondType", c.CondType).field("ReptFirstExitSw", c.ReptFirstExitSw);
    json.field("CommissionTime", c.CommissionTime).field("AreaStartTime", c.AreaStartTime);
    json.field("AreaStopTime", c.AreaStopTime).field("ReptCalcSession", c.ReptCalcSession);
    json.field("MonitorSize", c.MonitorSize).field("RandomAppearSw", c.RandomAppearSw);
    json.field("ResultAreaSw", c.ResultAreaSw);
    // These arrays come from the stored record, while "statistics" further down writes the arrays
    // of the same names from analysis.record.
    json.array("PosPresented", stored.Statistics.PosPresented);
    json.array("PosCorrect", stored.Statistics.PosCorrect);
    json.array("PosRtCount", stored.Statistics.PosRtCount);
    // As stored: thousandths of a millisecond.
    json.array("PosRtMean", content.PosRtMeanMilli).array("PosRtSd", content.PosRtSdMilli);
    json.endObject();

    const owl::SubjectInfo& s = stored.SubjectBlock;
    json.key("subject").beginObject();
    json.field("masked", content.masked);
    // For a masked subject the three keys are absent, not empty, so a reader should test "masked"
    // before looking for them. The other subject fields are written either way.
    if (!content.masked) {
        json.field("ID", s.ID).field("Name1", s.Name1).field("Name2", s.Name2);
    }
    json.field("SleepTime", s.SleepTime).field("AgeYear", s.AgeYear).field("AgeMonth", s.AgeMonth);
    json.field("Sex", s.Sex).field("Hospital", s.Hospital);
    for (std::size_t i = 0; i < s.Comment.size(); ++i) {
        // Keys count from 1, so Comment[0] becomes "Comment1".
        json.field("Comment" + std::to_string(i + 1), s.Comment[i]);
    }
    json.endObject();

    json.key("trials").beginArray();
    // Entries keep the order of the log, and an empty log still gives an empty array.
    for (const owl::TrialEntry& e : stored.TrialLog) {
        json.beginObject(true);
        json.field("Kind", e.Kind).field("Position", e.Position).field("Hour", e.Hour);
        json.field("Minute", e.Minute).field("Second", e.Second).field("Outcome", e.Outcome);
        json.field("ErrorKind", e.ErrorKind).field("Elapsed", e.Elapsed).field("TrialNo", e.TrialNo);
        json.field("AppearTime", e.AppearTime).field("ReactionTime", e.ReactionTime);
        json.endObject();
    }
    json.endArray();

    json.key("statistics");
    writeStatisticsJson(json, analysis.record.Statistics);

    const owl::PanelTexts& p = analysis.panel;
    json.key("panel").beginObject();
    json.field("1237", p.Title).field("1213", p.Range).field("1214", p.TaskName.value_or(""));
    json.field("1219", p.Condition);
    // A figure that was not computed is null here, not its "....".
    const owl::PanelFigures& f = p.Figures;
    // A figure missing for the reason NotForArea keeps its panel text; any other missing reason
    // gives null. Whatever is written here is display text, so a reader who wants numbers should
    // take them from "figures".
    const auto shown = [&json](const char* id, const std::string& text, const owl::PanelFigure& figure) {
        if (figure.computed() || figure.missing == owl::MissingBasis::NotForArea) {
            json.field(id, text);
        } else {
            json.key(id).null();
        }
    };
    shown("1200", p.CorrectRate, f.CorrectRate);
    shown("1204", p.CorrectRateSd, f.CorrectRateSd);
    shown("1201", p.RtMean, f.RtMean);
    shown("1205", p.RtSd, f.RtSd);
    shown("1206", p.OeRate, f.OeRate);
    shown("1208", p.CeRate, f.CeRate);
    shown("1216", p.TotalError, f.TotalError);
    shown("1211", p.Cv, f.Cv);
    json.field("EarlyEnd", p.EarlyEnd)
        .field("MissingNote", p.MissingNote)
        .field("MinutesNote", p.MinutesNote);
    json.endObject();
    // Gives the same eight figures again, as numbers with their units and the reason for a missing
    // one.
    writeFiguresJson(json, p);

    const owl::CptMeasures& m = analysis.measures;
    json.key("measures").beginObject();
    // The window as the panel shows it: a run ended early has nothing after its end.
    json.field("WindowFrom", m.WindowFrom).field("WindowTo", owl::shownWindowEnd(m.WindowTo, p.Length));
    json.field("Targets", m.Targets).field("NonTargets", m.NonTargets).field("Hits", m.Hits);
    json.field("Anticipations", m.Anticipations).field("Omissions", m.Omissions);
    json.field("Commissions", m.Commissions).field("CorrectRejections", m.CorrectRejections);
    json.field("HitRate", m.HitRate).field("FalseAlarmRate", m.FalseAlarmRate);
    // Every measure of the table, null where the run gives it no basis (d′ of a run without targets).
    for (const owl::MeasureInfo& info : owl::measureTable()) {
        json.field(info.key, owl::measureValue(m, info.id));
    }
    // Units sits among the measures themselves, so no measure in the table may use "Units" as its
    // key.
    json.key("Units").beginObject(true);
    json.field("Window", "s").field("counts", "presentations");
    json.field("HitRate", "proportion of targets").field("FalseAlarmRate", "proportion of non-targets");
    for (const owl::MeasureInfo& info : owl::measureTable()) {
        // A measure with an empty ASCII unit gets no entry, so a missing key here means no unit,
        // not a missing measure.
        if (*info.unitAscii != '\0') {
            json.field(info.key, info.unitAscii);
        }
    }
    json.endObject();
    json.endObject();

    if (norms != nullptr) {
        json.key("norms").beginObject();
        json.field("file", normsFile).field("matched", norms->matched);
        // Band, Sex and Runs appear only for a matched group; Message and the measures object are
        // written in both cases, the latter empty when there are no scores.
        if (norms->matched) {
            json.field("Band", norms->Band.label()).field("Sex", norms->Sex).field("Runs", norms->Runs);
        }
        json.field("Message", norms->Message);
        json.key("measures").beginObject();
        for (const owl::NormScore& s : norms->Scores) {
            // The measure's key names the object, so the scores need distinct keys and a non-null
            // info.
            json.key(s.info->key).beginObject(true);
            json.field("Value", s.value).field("N", s.N).field("Mean", s.Mean).field("SD", s.Sd);
            json.field("Z", s.Z).field("Percentile", s.Percentile);
            json.field("PercentileText", s.PercentileText).field("PercentileMessage", s.PercentileMessage);
            json.field("Message", s.Message).field("Unit", s.info->unitAscii);
            json.field("Favourable", owl::favourableKey(*s.info)).field("Side", s.Side);
            json.endObject();
        }
        json.endObject();
        json.endObject();
    }

    // Runs while the file's object is still open, so what it writes becomes part of that object.
    // It is given the stored record, not the analysed one.
    writeTimingJson(json, file, content.record);
    json.endObject();
}

} // namespace owltool
