/*
 * Puts a finished comparison into words, as a table in text or as one JSON object; the figures,
 * tests and intervals arrive already worked out in RunComparison. Both forms walk the panel
 * figures first and the measures second, with the earlier run as A. Whether the subject is known
 * to be the same decides the wording throughout: a change over time for one person, or B's
 * standing against A otherwise. The text relies on column widths shared by headings and rows, and
 * the JSON on each key being followed by exactly one value and each object being closed in turn.
 */
#include "compare_format.h"

#include "report_format.h"
#include "results/decimal_text.h"
#include "settings/presets.h"

#include <algorithm>
#include <cstdio>

namespace owltool {

namespace {

// A missing value becomes "-", so a table cell is never blank; the JSON passes the optional on
// instead of using this.
std::string number(const std::optional<double>& value, int decimals, bool sign = false)
{
    if (!value) {
        return "-";
    }
    return owl::decimalText(*value, decimals, sign);
}

// With three decimals 0.0004 would read as 0.000, which no p value is, so anything below 0.001 is
// given as a bound. Exactly 0.001 is still printed as a number.
std::string pText(double p)
{
    return p < 0.001 ? "<0.001" : owl::decimalText(p, 3);
}

// Fills up to a width in screen columns, not bytes, because the Japanese labels take several bytes
// a character in UTF-8. A text of 4 columns in a width of 9 gets 5 spaces, before it by default
// and after it when left is set.
std::string pad(const std::string& text, std::size_t width, bool left = false)
{
    const std::size_t have = displayWidth(text);
    // Text that is too wide is kept whole and pushes the row to the right. The check also keeps
    // the unsigned subtraction below from wrapping round: 9 - 12 would ask for an enormous string.
    if (have >= width) {
        return text;
    }
    return left ? text + std::string(width - have, ' ') : std::string(width - have, ' ') + text;
}

// Gives a form such as "2024-03-05 09:07". Even five fields of ten digits, with four separators
// and the end mark, need 55 bytes, so the buffer holds whatever a damaged date may contain.
std::string startText(const owl::SessionRecord& r)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", r.Start.StartYear, r.Start.StartMonth,
                  r.Start.StartDay, r.Start.StartHour, r.Start.StartMinute);
    return text;
}

// The range a run's panel figures were taken over, and an early end, as the panel shows them.
std::string rangeText(const owl::ResultAnalysis& run)
{
    const owl::PanelTexts& p = run.panel;
    std::string range = p.Range; // "%4is～%4is": the padding is the panel's, not the text's
    // remove only moves the kept characters forward and returns their new end; erase then cuts off
    // the rest. Working byte by byte is fine here, as no multi-byte UTF-8 character contains the
    // byte of a space.
    range.erase(std::remove(range.begin(), range.end(), ' '), range.end());
    std::string text = std::string(p.Figures.Area ? "分析区間 " : "集計区間 ") + range;
    // The planned length is added only for a run that ended early, where it tells how much is
    // missing.
    if (!p.EarlyEnd.empty()) {
        text += "  " + p.EarlyEnd + "（予定 " + std::to_string(p.Length.PlannedSeconds) + " 秒）";
    }
    return text;
}

// Writes one run as a named member, so the caller must have an object open. Range goes out with
// the panel's padding, unlike in rangeText, and file is the path as it was given.
void writeRun(JsonWriter& json, const char* name, const std::string& file, const owl::ResultAnalysis& run)
{
    json.key(name).beginObject();
    json.field("file", file).field("start", startText(run.record));
    json.field("Range", run.panel.Range).field("PlannedSeconds", run.panel.Length.PlannedSeconds);
    json.field("ActualSeconds", run.panel.Length.ActualSeconds)
        .field("EndedEarly", run.panel.Length.EndedEarly);
    json.field("AgeYear", run.record.SubjectBlock.AgeYear)
        .field("AgeMonth", run.record.SubjectBlock.AgeMonth);
    json.field("Sex", run.record.SubjectBlock.Sex);
    json.endObject();
}

} // namespace

namespace {

// Widths in screen columns for the part both tables share: 2 of indent + 18 + 7 + 3 × 9 = 54
// columns. Heading and rows use the same constants, so a change here moves both.
constexpr std::size_t kLabelWidth = 18;
constexpr std::size_t kUnitWidth = 7;
constexpr std::size_t kValueWidth = 9;

// The window the measures of a run were taken over, with the panel's ends.
std::string measuresWindowLine(const char* name, const owl::ResultAnalysis& run)
{
    // These are the run's own ends. When the two runs differ, the part they share is given by a
    // separate line in comparisonText.
    const owl::CptMeasures& m = run.measures;
    return std::string(name) + ": 集計区間 " +
           owl::measuresWindowText(
               owl::measuresWindow(m.WindowFrom, m.WindowTo, run.record.Conditions, run.panel.Length)) +
           "の提示から";
}

std::string testText(const owl::TestResult& t)
{
    std::string text = owl::testLabel(t);
    // The case with two degrees of freedom must come first, since the second condition holds for
    // it too. An F test shows whole numbers, such as 1 and 358, while a single value keeps one
    // decimal because Welch's is seldom whole: 41.27 shows as 41.3.
    if (t.df1 && t.df) {
        text += " (自由度 " + number(*t.df1, 0) + ", " + number(*t.df, 0) + ")";
    } else if (t.df) {
        text += " (自由度 " + number(*t.df, 1) + ")";
    }
    return text;
}

std::string intervalText(const std::optional<owl::Interval>& ci, int decimals)
{
    if (!ci) {
        return "-";
    }
    // Both ends are printed with a sign because the interval is of a difference, where the side of
    // zero matters.
    return "[" + number(ci->low, decimals, true) + ", " + number(ci->high, decimals, true) + "]";
}

} // namespace

// Needs both run pointers set and the runs already in time order. It builds the whole text in one
// string and writes to no stream.
std::string comparisonText(const ComparedRuns& runs, const owl::RunComparison& comparison)
{
    std::string out;
    // Runs that may be of two people say so before anything else, in the page's words.
    const bool same = runs.subject.match == owl::SubjectMatch::Same;
    const std::string earlier = same ? "前回" : "1回目";
    const std::string later = same ? "今回" : "2回目";
    // The task name is taken from A alone, which is enough because runCompare refuses runs whose
    // conditions differ.
    out += std::string(owl::comparisonTitle(same)) + "  " +
           owl::presetName(runs.a->record.Conditions.CondType) + "\n";
    if (!same) {
        out +=
            "別の人の結果かもしれない2回です（--different-subjects で比べています）: " + runs.subject.reason +
            "\n  変化ではなく、B が A より良好か不良かを示します\n";
    }
    out += "A（" + earlier + "）: " + runs.fileA + "  (" + startText(runs.a->record) + ")\n";
    out += "    " + rangeText(*runs.a) + "\n";
    out += "B（" + later + "）: " + runs.fileB + "  (" + startText(runs.b->record) + ")\n";
    out += "    " + rangeText(*runs.b) + "\n";
    if (runs.swapped) {
        out += "  （後の回が先に指定されたため、先の回を A にしています）\n";
    }
    if (same) {
        out += "同じ被験者の回です（ファイル名の検査PC名とID、性別と年齢が合っています）\n";
    }
    // Both tables share their first columns, so that A, B and the difference stand under one another.
    const auto head = [](const std::string& title) {
        // Returns the heading without a line end, so that the measures table can add its further
        // columns on the same line.
        return "  " + pad(title, kLabelWidth, true) + pad("単位", kUnitWidth, true) + pad("A", kValueWidth) +
               pad("B", kValueWidth) + pad("差", kValueWidth);
    };
    out += "\n結果パネルの値（表示のまま、検定なし、差 = B − A）\n";
    out += std::string("  ") + owl::panelErrorRatesMeaning(runs.a->panel.Figures.Area) + "\n";
    out += head("") + "\n";
    for (const owl::PanelFigureComparison& f : comparison.panel) {
        // Most labels carry their unit already, as the panel shows them.
        const std::string unit =
            std::string(f.label).find(std::string("(") + f.unit + ")") != std::string::npos ? "" : f.unit;
        // A and B are the panel's own texts and are printed unchanged; only the difference is
        // formatted here, with the decimals of its figure.
        out += "  " + pad(f.label, kLabelWidth, true) + pad(unit, kUnitWidth, true) + pad(f.a, kValueWidth) +
               pad(f.b, kValueWidth) + pad(number(f.diff, f.decimals, true), kValueWidth) + "\n";
    }
    // The panel figures are each run's own, so a difference between their windows has to be told
    // right under them.
    if (const std::string own = owl::ownWindowsText(comparison, *runs.a, *runs.b, "A", "B"); !own.empty()) {
        out += "  " + own + "\n";
    }
    out +=
        "\n指標と検定（差 = B − A を表示の桁の数字で、95%信頼区間は差の区間、* は p < 0.05 で偶然を超える差、"
        "各行を別々に検定）\n";
    out += "  " + measuresWindowLine("A", *runs.a) + "\n  " + measuresWindowLine("B", *runs.b) + "\n";
    if (const std::string common = owl::commonWindowText(comparison, *runs.a, *runs.b); !common.empty()) {
        out += "  " + common + "(長い方の回のそれより後は比べていません)\n";
    }
    out += std::string("  ") + owl::measureRatesMeaning() + "\n";
    // The widths 20, 14, 28, 8 and 8 are repeated in the rows below and must be changed in both
    // places.
    out += head("") + "  " + pad("95%信頼区間", 20, true) + pad(same ? "変化" : "B は", 14, true) +
           pad("検定", 28, true) + pad("統計量", 8) + pad("p", 8) + "\n";
    std::vector<std::string> noTest;
    for (const owl::MeasureComparison& m : comparison.measures) {
        const int d = m.info->decimals;
        // Without a difference to show there is no direction to name, so the column keeps its
        // dash.
        std::string way = "-";
        if (m.shownDiff) {
            way = same ? m.changeText() : owl::directionText(*m.info, *m.shownDiff, false);
        }
        // Built in the order of the heading, with the same two spaces before the interval. A
        // measure without a test has no interval either, so an empty optional is passed and prints
        // as "-".
        std::string line = "  " + pad(m.info->label, kLabelWidth, true) +
                           pad(m.info->unit, kUnitWidth, true) + pad(number(m.a, d), kValueWidth) +
                           pad(number(m.b, d), kValueWidth) + pad(number(m.shownDiff, d, true), kValueWidth) +
                           "  " + pad(intervalText(m.test ? m.test->ci : std::nullopt, d), 20, true) +
                           pad(way, 14, true);
        if (m.test) {
            // z and t carry their sign (the way of B - A); F has none.
            line += pad(testText(*m.test), 28, true) + pad(number(m.test->statistic, 2, !m.test->df1), 8) +
                    pad(pText(m.test->p), 8) + (m.beyondChance() ? " *" : "");
        } else {
            // missingIn tells which run lacks the data: 0 for A, 1 for B, 2 for both. Any other
            // value adds no run, and the reason stands by itself.
            const char* who = m.missingIn == 0   ? "A は"
                              : m.missingIn == 1 ? "B は"
                              : m.missingIn == 2 ? "どちらの回も"
                                                 : "";
            line += "検定できず";
            // The row gets only a short note; the reason is kept back and printed after the table,
            // where its length cannot disturb the columns.
            noTest.push_back(std::string("  検定できず(") + m.info->label + "): " + who + m.noTestReason +
                             "\n");
        }
        out += line + "\n";
    }
    for (const std::string& line : noTest) {
        out += line;
    }
    out +=
        "\n  " + owl::favourableWaysText() +
        (same ? "、その向きの差を「改善」、逆を「悪化」、表示の桁で差がないものを「変化なし」としています。\n"
              : "、B が A より良い側を「良好な側」、逆を「不良な側」としています（別の人かもしれない2回には"
                "変化を示しません）。\n");
    out += "  Fisher 正確検定には統計量がありません。率は %、その信頼区間はポイントです。\n";
    return out;
}

// Writes one complete object into json, with null where a value does not exist, so that a reader
// finds the same keys for each measure whether or not it was tested.
void writeComparisonJson(JsonWriter& json, const ComparedRuns& runs, const owl::RunComparison& comparison)
{
    json.beginObject();
    writeRun(json, "A", runs.fileA, *runs.a);
    writeRun(json, "B", runs.fileB, *runs.b);
    json.field("ArgumentsSwapped", runs.swapped);
    json.key("Subject").beginObject(true);
    // The two flags tell three states apart: a match gives true and true, an unknown subject false
    // and false, and a known mismatch false and true.
    json.field("Same", runs.subject.match == owl::SubjectMatch::Same);
    json.field("Known", runs.subject.match != owl::SubjectMatch::Unknown);
    json.field("Reason", runs.subject.reason);
    json.endObject();
    json.field("CondType", runs.a->record.Conditions.CondType);
    json.field("ChanceLevel", owl::kChanceLevel);
    // What the measures and tests are over: the part both runs covered where their windows differ.
    json.key("Window").beginObject(true);
    json.field("From", comparison.window.From).field("To", comparison.window.To);
    json.field("Common", comparison.window.differs);
    json.field("Text", owl::commonWindowText(comparison, *runs.a, *runs.b));
    json.endObject();
    json.key("panel").beginObject();
    for (const owl::PanelFigureComparison& f : comparison.panel) {
        json.key(f.key).beginObject(true);
        // Panel figures are not tested; P is written as null so that they can be read like the
        // measures.
        json.field("Unit", f.unit).field("A", f.a).field("B", f.b).field("Diff", f.diff).key("P").null();
        json.endObject();
    }
    json.endObject();
    json.key("measures").beginObject();
    const bool same = runs.subject.match == owl::SubjectMatch::Same;
    for (const owl::MeasureComparison& m : comparison.measures) {
        json.key(m.info->key).beginObject(true);
        json.field("Unit", m.info->unitAscii).field("Favourable", owl::favourableKey(*m.info));
        // Diff is taken from m.diff, while Change below is judged by shownDiff, the difference the
        // text prints. The direction thus agrees with the table even where the finer figure would
        // suggest a tiny change.
        json.field("A", m.a).field("B", m.b).field("Diff", m.diff);
        if (m.shownDiff) {
            // A change of one subject, or where B stands against A for runs that may be of two.
            json.field("Change", owl::directionKey(*m.info, *m.shownDiff, same));
        } else {
            json.key("Change").null();
        }
        if (m.test) {
            json.field("P", m.test->p).field("Test", m.test->test).field("Statistic", m.test->statistic);
            json.field("Df", m.test->df).field("Df1", m.test->df1);
            // A test may come without an interval, as the Brown-Forsythe test does, so the
            // interval and its method become null together.
            if (m.test->ci) {
                json.key("CI95").beginArray(true).value(m.test->ci->low).value(m.test->ci->high).endArray();
                json.field("CIMethod", m.test->ciMethod);
            } else {
                json.key("CI95").null().key("CIMethod").null();
            }
        } else {
            // Must name the same keys as the branch above; a key added to one belongs in the
            // other.
            json.key("P")
                .null()
                .key("Test")
                .null()
                .key("Statistic")
                .null()
                .key("Df")
                .null()
                .key("Df1")
                .null();
            json.key("CI95").null().key("CIMethod").null();
        }
        json.field("BeyondChance", m.beyondChance());
        json.field("NoTestReason", m.noTestReason);
        json.endObject();
    }
    json.endObject();
    json.endObject();
}

} // namespace owltool
