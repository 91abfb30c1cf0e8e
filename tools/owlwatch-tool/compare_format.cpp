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
    char text[32];
    if (p < 0.001) {
        return "<0.001";
    }
    std::snprintf(text, sizeof text, "%.3f", p);
    return text;
}

std::string pad(const std::string& text, std::size_t width, bool left = false)
{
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

namespace {

std::string testText(const owl::TestResult& t)
{
    std::string text = t.test;
    if (t.df1 && t.df) {
        text += " (df " + number(*t.df1, 0) + ", " + number(*t.df, 0) + ")";
    } else if (t.df) {
        text += " (df " + number(*t.df, 1) + ")";
    }
    return text;
}

std::string intervalText(const std::optional<owl::Interval>& ci, int decimals)
{
    if (!ci) {
        return "-";
    }
    return "[" + number(ci->low, decimals, true) + ", " + number(ci->high, decimals, true) + "]";
}

} // namespace

std::string comparisonText(const ComparedRuns& runs, const owl::RunComparison& comparison)
{
    std::string out;
    out += "A (earlier): " + runs.fileA + "  (" + startText(runs.a->record) + ")\n";
    out += "B (later):   " + runs.fileB + "  (" + startText(runs.b->record) + ")\n";
    if (runs.swapped) {
        out += "  (the later run was named first; A is the earlier one)\n";
    }
    if (runs.subject.match == owl::SubjectMatch::Same) {
        out += "Subject: one (test PC name and ID of the file names; sex and age agree)\n";
    } else {
        out += "Subject: NOT known to be one subject, compared as asked (--different-subjects): " +
               runs.subject.reason + "\n";
    }
    out += "Task: " + owl::presetName(runs.a->record.Conditions.CondType) + "\n\n";
    out += "Result panel (as shown; no test; Diff = B - A):\n";
    for (const owl::PanelFigureComparison& f : comparison.panel) {
        // Most labels carry their unit already, as the panel shows them.
        const std::string unit =
            std::string(f.label).find(std::string("(") + f.unit + ")") != std::string::npos ? "" : f.unit;
        out += "  " + pad(f.label, 20, true) + pad(unit, 4, true) + pad(f.a, 8) + pad(f.b, 8) +
               pad(number(f.diff, f.decimals, true), 9) + "\n";
    }
    // Runs that may be of two subjects show no change, only where B stands against A.
    const bool same = runs.subject.match == owl::SubjectMatch::Same;
    out += "\nMeasures (Diff = B - A of the figures as printed; 95% CI of the difference; better: the\n"
           "favourable way; * beyond chance for runs of this length, p < 0.05, each tested alone):\n";
    out += "  " + pad("", 17, true) + pad("unit", 7, true) + pad("A", 9) + pad("B", 9) + pad("Diff", 9) +
           "  " + pad("95% CI", 20, true) + pad("better", 7, true) + pad(same ? "change" : "B is", 13, true) +
           pad("test", 30, true) + pad("stat", 8) + pad("p", 8) + "\n";
    for (const owl::MeasureComparison& m : comparison.measures) {
        const int d = m.info->decimals;
        const char* better =
            m.info->favourable == owl::Favourable::Neither ? "-" : owl::favourableKey(*m.info);
        std::string line =
            "  " + pad(m.info->key, 17, true) + pad(m.info->unitAscii, 7, true) + pad(number(m.a, d), 9) +
            pad(number(m.b, d), 9) + pad(number(m.shownDiff, d, true), 9) + "  " +
            pad(intervalText(m.test ? m.test->ci : std::nullopt, d), 20, true) + pad(better, 7, true) +
            pad(m.shownDiff ? owl::directionKey(*m.info, *m.shownDiff, same) : "-", 13, true);
        if (m.test) {
            // z and t carry their sign (the way of B - A); F has none.
            line += pad(testText(*m.test), 30, true) + pad(number(m.test->statistic, 2, !m.test->df1), 8) +
                    pad(pText(m.test->p), 8) + (m.beyondChance() ? " *" : "");
        } else {
            line += "no test (no basis in a run)";
        }
        out += line + "\n";
    }
    out +=
        same
            ? "\nchange: improved / worsened in the favourable way of the measure, none when the printed\n"
              "figures are equal; the criterion has no favourable way (cautious / liberal)."
            : "\nB is: on the favourable / unfavourable side of A (runs that may be of two subjects show no\n"
              "change), none when the printed figures are equal; the criterion: cautious / liberal.";
    out += " A Fisher row has\nno statistic. Rates in %, their CI in percentage points.\n";
    return out;
}

void writeComparisonJson(JsonWriter& json, const ComparedRuns& runs, const owl::RunComparison& comparison)
{
    json.beginObject();
    writeRun(json, "A", runs.fileA, *runs.a);
    writeRun(json, "B", runs.fileB, *runs.b);
    json.field("ArgumentsSwapped", runs.swapped);
    json.key("Subject").beginObject(true);
    json.field("Same", runs.subject.match == owl::SubjectMatch::Same);
    json.field("Known", runs.subject.match != owl::SubjectMatch::Unknown);
    json.field("Reason", runs.subject.reason);
    json.endObject();
    json.field("CondType", runs.a->record.Conditions.CondType);
    json.field("ChanceLevel", owl::kChanceLevel);
    json.key("panel").beginObject();
    for (const owl::PanelFigureComparison& f : comparison.panel) {
        json.key(f.key).beginObject(true);
        json.field("Unit", f.unit).field("A", f.a).field("B", f.b).field("Diff", f.diff).key("P").null();
        json.endObject();
    }
    json.endObject();
    json.key("measures").beginObject();
    const bool same = runs.subject.match == owl::SubjectMatch::Same;
    for (const owl::MeasureComparison& m : comparison.measures) {
        json.key(m.info->key).beginObject(true);
        json.field("Unit", m.info->unitAscii).field("Favourable", owl::favourableKey(*m.info));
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
            if (m.test->ci) {
                json.key("CI95").beginArray(true).value(m.test->ci->low).value(m.test->ci->high).endArray();
                json.field("CIMethod", m.test->ciMethod);
            } else {
                json.key("CI95").null().key("CIMethod").null();
            }
        } else {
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
        json.endObject();
    }
    json.endObject();
    json.endObject();
}

} // namespace owltool
