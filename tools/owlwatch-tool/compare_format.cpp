/*
 * Turns a finished run comparison into the two forms that the compare command prints: a
 * fixed-width text table and a JSON object. The figures arrive already computed in the comparison,
 * so the code here formats and aligns them and decides how absent values look. Both forms walk the
 * panel figures first and the measures second. The caller owns the JSON writer and takes the text
 * from it afterwards.
 */
#include "compare_format.h"

#include "report_format.h"
#include "settings/presets.h"

#include <cstdio>

namespace owltool {

namespace {

std::string number(const std::optional<double>& value, int decimals, bool sign = false)
{
    if (!value) {
        return "-";
    }
    char text[64];
    std::snprintf(text, sizeof text, sign ? "%+.*f" : "%.*f", decimals, *value);
    return text;
}

std::string pText(double p)
{
    // Values under 0.001 are named as a bound, since three decimals could print them as 0.000;
    // 0.0312 prints as 0.031.
    char text[32];
    if (p < 0.001) {
        return "<0.001";
    }
    std::snprintf(text, sizeof text, "%.3f", p);
    return text;
}

std::string pad(const std::string& text, std::size_t width, bool left = false)
{
    // Width is measured in display columns, not bytes, so labels outside ASCII still line up. Text
    // that is already too wide is returned whole and pushes the rest of its row to the right.
    const std::size_t have = displayWidth(text);
    if (have >= width) {
        return text;
    }
    return left ? text + std::string(width - have, ' ') : std::string(width - have, ' ') + text;
}

std::string startText(const owl::SessionRecord& r)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", r.Start.StartYear, r.Start.StartMonth,
                  r.Start.StartDay, r.Start.StartHour, r.Start.StartMinute);
    return text;
}

void writeRun(JsonWriter& json, const char* name, const std::string& file, const owl::ResultAnalysis& run)
{
    json.key(name).beginObject();
    json.field("file", file).field("start", startText(run.record));
    json.field("AgeYear", run.record.SubjectBlock.AgeYear)
        .field("AgeMonth", run.record.SubjectBlock.AgeMonth);
    json.field("Sex", run.record.SubjectBlock.Sex);
    json.endObject();
}

} // namespace

std::string comparisonText(const std::string& fileA, const owl::ResultAnalysis& a, const std::string& fileB,
                           const owl::ResultAnalysis& b, const owl::RunComparison& comparison)
{
    std::string out;
    out += "A: " + fileA + "  (" + startText(a.record) + ")\n";
    out += "B: " + fileB + "  (" + startText(b.record) + ")\n";
    // The task name is taken from run A alone and stands for both runs, so the two must be of the
    // same task.
    out += "Task: " + owl::presetName(a.record.Conditions.CondType) + "\n\n";
    out += "Result panel (as shown; no test):\n";
    for (const owl::PanelFigureComparison& f : comparison.panel) {
        out += "  " + pad(f.label, 20, true) + pad(f.a, 8) + pad(f.b, 8) +
               pad(number(f.diff, f.decimals, true), 9) + "\n";
    }
    out +=
        "\nMeasures (Diff = B - A; * beyond chance for runs of this length, p < 0.05, each tested alone):\n";
    out += "  " + pad("", 18, true) + pad("A", 10) + pad("B", 10) + pad("Diff", 10) + "  " +
           pad("test", 30, true) + pad("stat", 8) + pad("p", 8) + "\n";
    for (const owl::MeasureComparison& m : comparison.measures) {
        const int d = m.info->decimals;
        std::string line = "  " + pad(m.info->key, 18, true) + pad(number(m.a, d), 10) +
                           pad(number(m.b, d), 10) + pad(number(m.diff, d, true), 10) + "  ";
        // The degrees of freedom are added to the test name only when the test has them. A measure
        // without a test ends its row with a remark in place of the three test columns.
        if (m.test) {
            line += pad(m.test->test + (m.test->df ? " (df " + number(*m.test->df, 1) + ")" : ""), 30, true) +
                    pad(number(m.test->statistic, 2, true), 8) + pad(pText(m.test->p), 8) +
                    (m.beyondChance() ? " *" : "");
        } else {
            line += "no test (no basis in a run)";
        }
        out += line + "\n";
    }
    return out;
}

void writeComparisonJson(JsonWriter& json, const std::string& fileA, const owl::ResultAnalysis& a,
                         const std::string& fileB, const owl::ResultAnalysis& b,
                         const owl::RunComparison& comparison)
{
    json.beginObject();
    writeRun(json, "A", fileA, a);
    writeRun(json, "B", fileB, b);
    json.field("CondType", a.record.Conditions.CondType);
    json.field("ChanceLevel", owl::kChanceLevel);
    json.key("panel").beginObject();
    for (const owl::PanelFigureComparison& f : comparison.panel) {
        json.key(f.key).beginObject(true);
        // A and B are the texts shown on the panel, while Diff is numeric. P is null because panel
        // figures are not tested.
        json.field("A", f.a).field("B", f.b).field("Diff", f.diff).key("P").null();
        json.endObject();
    }
    json.endObject();
    json.key("measures").beginObject();
    for (const owl::MeasureComparison& m : comparison.measures) {
        json.key(m.info->key).beginObject(true);
        json.field("A", m.a).field("B", m.b).field("Diff", m.diff);
        if (m.test) {
            json.field("P", m.test->p).field("Test", m.test->test).field("Statistic", m.test->statistic);
            json.field("Df", m.test->df);
        } else {
            // The four test keys are written as null, so a measure object has the same keys with
            // or without a test.
            json.key("P").null().key("Test").null().key("Statistic").null().key("Df").null();
        }
        json.field("BeyondChance", m.beyondChance());
        json.endObject();
    }
    json.endObject();
    json.endObject();
}

} // namespace owltool
