/*
 * Compares the output of the report, export and sequence commands with values taken straight from
 * the owl library. The simulate helper runs a job in process and keeps the finished record beside
 * the path of the saved file, so expected figures come from memory while the command has to read
 * them from disk. JSON is parsed and compared field by field, and CSV is split again by parseCsv.
 * The CSV text functions are also called directly, for quoting and for cells that begin like a
 * formula.
 */
#include "json_value.h"
#include "tool_fixture.h"

#include "results/measures.h"
#include "results/result_export.h"
#include "results/result_panel_texts.h"
#include "simulation_job.h"

#include <cstdlib>

namespace tooltest {
namespace {

// A simulated 600-s run saved by the tool's own job, with the record the engine finished it with.
struct SimulatedFile {
    // Where the job saved the run; the same text must come back as "file" in the JSON and as the
    // first cell of the CSV rows.
    std::string path;
    // Owned here, moved out of the job's result, so it outlives the job and can be compared after
    // the command has run.
    std::unique_ptr<owl::SessionRecord> record;
};

// Fills ParsedArgs by hand in place of a command line, then builds and runs the job. The seed is
// fixed by the caller, so the same arguments give the same run; different IDs keep the files of
// one folder apart.
SimulatedFile simulate(const std::string& out, const std::string& preset, const std::string& seed,
                       const std::string& id)
{
    owltool::ParsedArgs args;
    args.values = {{"preset", preset},
                   {"seed", seed},
                   {"out", out},
                   {"id", id},
                   {"responder", "hit=0.85,fa=0.1,rt=450,sd=90,early=0.03"}};
    owltool::SimulationJob job;
    std::string error;
    int code = 0;
    // EXPECT is used because the function returns a value, which rules out ASSERT.
    EXPECT_TRUE(owltool::buildSimulationJob(args, job, error, code)) << error;
    owltool::SimulationJobResult result = owltool::runSimulationJob(job);
    EXPECT_EQ(result.save.outcome, owl::SaveOutcome::Written) << result.save.reason;
    // The record is moved, so result no longer owns it after this line.
    return {result.save.path, std::move(result.record)};
}

// Counts are compared as parsed numbers, but float members are read from the printed text with
// strtof. The text 0.1 parsed as a double differs from the float 0.1f widened to double, while
// parsed as a float it is the same value.
void expectGroup(const jsontest::Value& json, const owl::ResultGroup& g, const char* name)
{
    SCOPED_TRACE(name);
    EXPECT_EQ(json["Count"].number, g.Count);
    EXPECT_EQ(json["Correct"].number, g.Correct);
    EXPECT_EQ(json["RtMean"].number, g.RtMean);
    EXPECT_EQ(json["OeCount"].number, g.OeCount);
    EXPECT_EQ(json["CeCount"].number, g.CeCount);
    // Floats are printed so that they read back bit for bit.
    EXPECT_EQ(std::strtof(json["OeRate"].text.c_str(), nullptr), g.OeRate);
    EXPECT_EQ(std::strtof(json["CeRate"].text.c_str(), nullptr), g.CeRate);
    EXPECT_EQ(std::strtof(json["CorrectRateSd"].text.c_str(), nullptr), g.CorrectRateSd);
    EXPECT_EQ(std::strtof(json["RtSd"].text.c_str(), nullptr), g.RtSd);
}

using ReportTool = ToolTest;

TEST_F(ReportTool, JsonReproducesTheEngineStatisticsExactly)
{
    // Preset 1 has progressive exposure; preset 25 random exposure.
    for (const char* preset : {"1", "25"}) {
        SCOPED_TRACE(preset);
        const SimulatedFile file = simulate(path("out"), preset, "21", std::string("P") + preset);
        const owl::SessionRecord& engine =
            *file.record; // statistics and minute summary as the program has them
        // The command gets only the path; everything compared below has gone through the file and
        // been computed again from it.
        const ToolRun run = runTool({"report", "--json", file.path});
        ASSERT_EQ(run.code, 0) << run.err;
        const jsontest::Value doc = jsontest::parse(run.out);
        ASSERT_EQ(doc.items.size(), 1u);
        const jsontest::Value& report = doc[0];
        EXPECT_EQ(report["file"].text, file.path);

        const jsontest::Value& stats = report["statistics"];
        const owl::SessionStatistics& s = engine.Statistics;
        expectGroup(stats["EvalGroup"], s.EvalGroup, "EvalGroup");
        expectGroup(stats["AreaGroup"], s.AreaGroup, "AreaGroup");
        // The JSON lists all 60 bins although the run lasts ten minutes. The size must hold before
        // the loop uses the index on both sides.
        ASSERT_EQ(stats["MinuteBins"].items.size(), 60u);
        for (std::size_t m = 0; m < 60; ++m) {
            const jsontest::Value& bin = stats["MinuteBins"][m];
            const owl::MinuteBin& b = s.MinuteBins[m];
            EXPECT_EQ(bin["Count"].number, b.Count) << m;
            EXPECT_EQ(bin["Correct"].number, b.Correct) << m;
            EXPECT_EQ(bin["RtMean"].number, b.RtMean) << m;
            EXPECT_EQ(bin["RtSd"].number, b.RtSd) << m;
            EXPECT_EQ(bin["OeCount"].number, b.OeCount) << m;
            EXPECT_EQ(bin["CeCount"].number, b.CeCount) << m;
        }
        // The position statistics are compared as exact floats, while the header holds whole
        // thousandths cut toward zero: a mean of 412.3456 is expected there as 412345, not 412346.
        for (std::size_t p = 0; p < 25; ++p) {
            EXPECT_EQ(stats["PosPresented"][p].number, s.PosPresented[p]) << p;
            EXPECT_EQ(stats["PosCorrect"][p].number, s.PosCorrect[p]) << p;
            EXPECT_EQ(stats["PosRtCount"][p].number, s.PosRtCount[p]) << p;
            EXPECT_EQ(std::strtof(stats["PosRtMean"][p].text.c_str(), nullptr), s.PosRtMean[p]) << p;
            EXPECT_EQ(std::strtof(stats["PosRtSd"][p].text.c_str(), nullptr), s.PosRtSd[p]) << p;
            // The header keeps the thousandths that the file stores.
            EXPECT_EQ(report["header"]["PosRtMean"][p].number,
                      static_cast<std::int32_t>(static_cast<double>(s.PosRtMean[p]) * 1000.0));
        }
        // Guards against an empty comparison: had the run been evaluated over no trials, the
        // checks above would only match zeros with zeros.
        EXPECT_GT(s.EvalGroup.Count, 100);

        // The trials are the engine's log, field by field.
        const jsontest::Value& trials = report["trials"];
        // Equal sizes are a precondition of the loop, which uses the JSON index on the engine's
        // log as well.
        ASSERT_EQ(trials.items.size(), engine.TrialLog.size());
        for (std::size_t k = 0; k < trials.items.size(); ++k) {
            const owl::TrialEntry& e = engine.TrialLog[k];
            const jsontest::Value& t = trials[k];
            // ASSERT stops at the first differing trial; with hundreds of trials, an offset of one
            // would otherwise flood the output.
            ASSERT_EQ(t["TrialNo"].number, e.TrialNo);
            ASSERT_EQ(t["Kind"].number, e.Kind);
            ASSERT_EQ(t["Position"].number, e.Position);
            ASSERT_EQ(t["Outcome"].number, e.Outcome);
            ASSERT_EQ(t["ErrorKind"].number, e.ErrorKind);
            ASSERT_EQ(t["Elapsed"].number, e.Elapsed);
            ASSERT_EQ(t["ReactionTime"].number, e.ReactionTime);
            ASSERT_EQ(t["AppearTime"].number, e.AppearTime);
            // The three clock fields are compared as one second of the day: 9:01:05 is 9 * 3600 +
            // 60 + 5 = 32465.
            ASSERT_EQ(t["Hour"].number * 3600 + t["Minute"].number * 60 + t["Second"].number,
                      e.Hour * 3600 + e.Minute * 60 + e.Second);
        }

        // The panel's texts are the ones the program shows for that record.
        const owl::PanelTexts panel = owl::resultPanelTexts(&engine, true);
        // The panel object is keyed by number texts, so the expected figure stands beside each key
        // here.
        const jsontest::Value& p = report["panel"];
        EXPECT_EQ(p["1237"].text, panel.Title);
        EXPECT_EQ(p["1213"].text, panel.Range);
        // TaskName is optional; a record without one is expected to compare as empty text.
        EXPECT_EQ(p["1214"].text, panel.TaskName.value_or(""));
        EXPECT_EQ(p["1219"].text, panel.Condition);
        EXPECT_EQ(p["1200"].text, panel.CorrectRate);
        EXPECT_EQ(p["1204"].text, panel.CorrectRateSd);
        EXPECT_EQ(p["1201"].text, panel.RtMean);
        EXPECT_EQ(p["1205"].text, panel.RtSd);
        EXPECT_EQ(p["1206"].text, panel.OeRate);
        EXPECT_EQ(p["1208"].text, panel.CeRate);
        EXPECT_EQ(p["1216"].text, panel.TotalError);
        EXPECT_EQ(p["1211"].text, panel.Cv);

        const owl::CptMeasures m = owl::computeMeasures(engine);
        const jsontest::Value& jm = report["measures"];
        EXPECT_EQ(jm["Targets"].number, m.Targets);
        EXPECT_EQ(jm["Hits"].number, m.Hits);
        EXPECT_EQ(jm["Anticipations"].number, m.Anticipations);
        EXPECT_EQ(jm["DPrime"].number, m.DPrime);
        // value() throws if no slope was computed, so this line also requires that the run was
        // long enough to have one.
        EXPECT_EQ(jm["HitRtSlope"].number, m.HitRtSlope.value());

        const jsontest::Value& header = report["header"];
        EXPECT_EQ(header["LogCount"].number, static_cast<double>(engine.logCount()));
        // Two log entries for each second of the task: 600 s give 1200, the limit quoted in the
        // error text of the invalid file test.
        EXPECT_EQ(header["LogCapacity"].number, 2 * engine.Conditions.TotalTaskTime);
        // The condition type of a preset run is the preset's own number.
        EXPECT_EQ(header["CondType"].number, std::atoi(preset));
        EXPECT_EQ(header["RandomAppearSw"].number, engine.Conditions.RandomAppearSw);
        EXPECT_TRUE(report["subject"]["masked"].boolean);
        // For a masked subject the key itself is missing, not merely empty.
        EXPECT_FALSE(report["subject"].has("ID"));
    }
}

TEST_F(ReportTool, TextShowsThePanelAndTheMinuteTable)
{
    const SimulatedFile file = simulate(path("out"), "1", "5", "T");
    const ToolRun run = runTool({"report", file.path});
    ASSERT_EQ(run.code, 0) << run.err;
    const owl::PanelTexts panel = owl::resultPanelTexts(file.record.get(), true);
    for (const std::string& text : {panel.Title, panel.Range, *panel.TaskName, panel.Condition}) {
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
    }
    // The spaces are part of the check: the label and its figure must stand in the column layout
    // of the text report.
    EXPECT_NE(run.out.find("正答率(%)              " + panel.CorrectRate), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("反応変動率(CV)    " + panel.Cv), std::string::npos) << run.out;
    // One row per minute, its cells as the table shows them; a minute the minute summary left out
    // (here the first and the progressive ones) is marked "*", as the screen greys its row.
    owl::SessionRecord summarised = *file.record;
    // Works on a copy because summariseMinutes changes the record it is given; the rows below are
    // still made from the record as the engine finished it.
    owl::summariseMinutes(summarised);
    // Taken from the summarised copy, since these figures decide which minutes minuteSummarised
    // reports as averaged.
    const owl::PanelFigures figures = owl::panelFigures(summarised);
    // m counts from 0, so 0 to 9 are the ten minutes of the 600-s run.
    for (int m = 0; m < 10; ++m) {
        owl::MinuteRowTexts row = owl::minuteRowTexts(*file.record, m);
        if (!owl::minuteSummarised(figures, m))
            row[0] += "*";
        std::string pattern;
        // Spaces are dropped from the expected cells, and from each printed line below, so the
        // comparison depends on the cells and their order but not on column widths.
        for (const std::string& cell : row) {
            for (const char c : cell) {
                if (c != ' ') {
                    pattern += c;
                }
            }
        }
        std::string line;
        std::istringstream lines(run.out);
        bool found = false;
        while (std::getline(lines, line)) {
            std::string squeezed;
            for (const char c : line) {
                if (c != ' ') {
                    squeezed += c;
                }
            }
            // The squeezed line must equal the pattern as a whole. A row with an extra or missing
            // star therefore does not match, nor does a line that merely contains the same digits.
            found = found || squeezed == pattern;
        }
        EXPECT_TRUE(found) << "minute " << m + 1 << ": " << pattern;
    }
    // The table must end with the run, although the record has bins for 60 minutes.
    EXPECT_EQ(run.out.find("  11  "), std::string::npos);
    EXPECT_NE(run.out.find("*: 1分平均に含めない分"), std::string::npos);
    // Minutes 2 to 6 are averaged, so the rows of minute 1 and of minutes 7 to 10 are the starred
    // ones.
    EXPECT_NE(run.out.find("  1分平均: 2～6分目\n"), std::string::npos) << run.out;
}

TEST_F(ReportTool, InvalidAndMissingFilesAreReported)
{
    const SimulatedFile good = simulate(path("out"), "1", "5", "G");
    std::string bytes = readFile(good.path);
    // The count is stored low byte first: 0xB1 + 0x04 * 256 = 177 + 1024 = 1201, one more than the
    // 600-s run has room for.
    bytes[24] = static_cast<char>(0xB1); // LogCount 1201, beyond LogCapacity
    bytes[25] = 0x04;
    {
        // Binary mode keeps the bytes as they are, and the temporary stream closes the file before
        // the command reads it.
        std::ofstream(path("bad.OWL"), std::ios::binary) << bytes;
    }

    ToolRun run = runTool({"report", "--json", good.path, path("bad.OWL")});
    // One invalid file sets the exit code to 1 but does not stop the others: the valid one is
    // reported in full, and the invalid one keeps its place in the array with an error object.
    EXPECT_EQ(run.code, 1);
    // The whole error stream is compared, so any second message would fail here.
    EXPECT_EQ(run.err, "owlwatch-tool report: " + path("bad.OWL") +
                           ": offset 24: LogCount 1201 is outside 0 to 1200\n");
    const jsontest::Value doc = jsontest::parse(run.out);
    ASSERT_EQ(doc.items.size(), 2u);
    EXPECT_TRUE(doc[0].has("statistics"));
    EXPECT_EQ(doc[1]["error"]["offset"].number, 24);

    run = runTool({"report", path("none.OWL")});
    // A file that is not there gives 2, unlike the 1 for a file that exists but has invalid
    // content.
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("none.OWL"), std::string::npos);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);

    EXPECT_EQ(runTool({"report"}).code, 2);
    EXPECT_EQ(runTool({"report", "--yaml", good.path}).code, 2);
}

// Splits CSV text (RFC 4180, CRLF) into rows of fields.
std::vector<std::vector<std::string>> parseCsv(const std::string& text)
{
    // Starts with one empty row so that rows.back() is valid from the first character on.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    // While this is set, commas and line breaks are ordinary text, which lets a field span lines.
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one: \"a\"\"b\" yields a\"b. The second
            // quote is skipped, and the length test comes first so that a quote at the very end of
            // the text closes the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // CRLF ends both the field and the row and opens the next one. A lone CR or LF outside
            // quotes falls through to the last branch and stays in the field.
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
            ++i;
        } else {
            field += c;
        }
    }
    // After a proper final CRLF the field is empty and a fresh empty row is open. Anything left in
    // either means that the last line was not terminated.
    EXPECT_TRUE(field.empty() && rows.back().empty()) << "the last line must end with CRLF";
    // Drops that fresh row, so the result holds only rows that are in the text.
    rows.pop_back();
    return rows;
}

using ExportTool = ToolTest;

TEST_F(ExportTool, SummaryAndTrialsFromFilesAndFolders)
{
    // The comma and the quotes in the hospital's name force the writer to quote the cell; parseCsv
    // must give the name back unchanged.
    writeProgramFiles(600, "Clinic, \"North\"");
    const ToolRun simulated = runTool(
        {"simulate", "--settings", m_settings, "--subject", m_subject, "--seed", "2", "--out", path("data")});
    ASSERT_EQ(simulated.code, 0) << simulated.err;
    const SimulatedFile second = simulate(path("data"), "25", "3", "B");
    {
        // The lower-case extension is enough for the folder search to take this file up, and its
        // content then makes it the one invalid input.
        std::ofstream(path("data/broken.owl")) << "not a result file";
    }
    {
        std::ofstream(path("data/notes.txt")) << "ignored";
        // A run's journal and one kept aside are never taken for result files.
        std::ofstream(path("data/.B-2015-07010905.OWL.journal")) << "QOWLSDAT journal";
        std::ofstream(path("data/.B-2015-07010905.OWL.journal.kept")) << "QOWLSDAT journal";
    }

    const ToolRun run =
        runTool({"export", path("data"), "--summary", path("summary.csv"), "--trials", path("trials.csv")});
    EXPECT_EQ(run.code, 1); // the broken file is left out and named
    EXPECT_NE(run.err.find("broken.owl"), std::string::npos);
    // A single line shows that only the broken file was complained about; the text file and the
    // journals in the same folder were passed over silently.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);

    const std::string summaryText = readFile(path("summary.csv"));
    // The file must begin with the UTF-8 byte order mark. The literal is split because a hex
    // escape takes in every hex digit that follows, and the F of File would otherwise become part
    // of \\xBF.
    ASSERT_EQ(summaryText.rfind("\xEF\xBB\xBF"
                                "File,",
                                0),
              0u);
    const auto summary = parseCsv(summaryText.substr(3));
    // The heading and two runs; the broken file gets no row.
    ASSERT_EQ(summary.size(), 3u);
    const std::vector<std::string>& header = summary[0];
    for (const auto& row : summary) {
        EXPECT_EQ(row.size(), header.size());
    }
    // Finds a column by its heading, so the checks do not depend on the column order. An unknown
    // name gives header.size(), which is no valid index; names used here must exist in the
    // heading.
    const auto column = [&header](const std::string& name) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    };
    ASSERT_LT(column("HitRtSlope"), header.size());
    // Sorted by name: the settings run (LAB7ZQX...) after the preset run (B...).
    EXPECT_EQ(summary[1][0], second.path);
    EXPECT_EQ(summary[2][column("Hospital")], "Clinic, \"North\"");
    EXPECT_EQ(summary[2][column("Sex")], "F");
    const owl::CptMeasures m = owl::computeMeasures(*second.record);
    // The expected cell is made with the library's own numberText, so all digits of the value are
    // compared, not a rounded form.
    EXPECT_EQ(summary[1][column("DPrime")], owl::numberText(m.DPrime));
    EXPECT_EQ(summary[1][column("Hits")], std::to_string(m.Hits));
    EXPECT_EQ(summary[1][column("EvalRtMean")], std::to_string(second.record->Statistics.EvalGroup.RtMean));
    EXPECT_EQ(summary[1][column("TaskName")], owl::resultPanelTexts(second.record.get(), true).TaskName);
    EXPECT_EQ(summary[1][column("LogCount")], std::to_string(second.record->logCount()));
    EXPECT_EQ(header.back(), "Comment8");
    // The names are in no column, and the ID only in the file's name.
    EXPECT_EQ(summaryText.find("山田"), std::string::npos);
    EXPECT_EQ(summaryText.find("やまだ"), std::string::npos);
    // Starts at 1 because column 0 holds the path, where the ID does appear.
    for (std::size_t c = 1; c < header.size(); ++c) {
        EXPECT_EQ(summary[2][c].find("ZQX-4711"), std::string::npos) << header[c];
    }

    const std::string trialsText = readFile(path("trials.csv"));
    const auto trials = parseCsv(trialsText.substr(3));
    ASSERT_GT(trials.size(), 1u);
    std::size_t fromSecond = 0;
    for (std::size_t i = 1; i < trials.size(); ++i) {
        ASSERT_EQ(trials[i].size(), trials[0].size());
        // Counts the rows that carry the second run's path; the total must be the length of its
        // log, so no trial is lost or credited to the other run.
        fromSecond += trials[i][0] == second.path ? 1 : 0;
    }
    EXPECT_EQ(fromSecond, second.record->TrialLog.size());
    // Index 7 is the eighth trial. In the file it is row 8, since row 0 is the heading and this
    // run comes first in the sorted order; row[1] confirms it.
    const owl::TrialEntry& e = second.record->TrialLog[7];
    const std::vector<std::string>& row = trials[8];
    EXPECT_EQ(row[1], "8");
    EXPECT_EQ(row[10], std::to_string(e.AppearTime));
    // A reaction time of 0 is written as an empty cell, so that it does not enter averages as a
    // number.
    EXPECT_EQ(row[11], e.ReactionTime != 0 ? std::to_string(e.ReactionTime) : "");
    EXPECT_EQ(row[12], owl::trialClass(e, second.record->Conditions.CommissionTime));
}

TEST_F(ExportTool, FaultsOfUsageAndOutput)
{
    const SimulatedFile file = simulate(path("data"), "1", "1", "A");
    // Both parts are required: a file without --summary and --summary without a file each give a
    // usage error.
    EXPECT_EQ(runTool({"export", file.path}).code, 2); // no --summary
    EXPECT_EQ(runTool({"export", "--summary", path("s.csv")}).code, 2);
    const ToolRun unwritable = runTool({"export", file.path, "--summary", path("no/such/dir/s.csv")});
    EXPECT_EQ(unwritable.code, 2);
    EXPECT_NE(unwritable.err.find("s.csv"), std::string::npos);
    EXPECT_EQ(runTool({"export", file.path, "--summary", path("s.csv")}).code, 0);
    // The heading and one run, from the same command that failed above when only the folder was
    // missing.
    EXPECT_EQ(parseCsv(readFile(path("s.csv")).substr(3)).size(), 2u);
}

TEST(CsvField, QuotesOnlyWhatNeedsIt)
{
    EXPECT_EQ(owl::csvField("plain"), "plain");
    EXPECT_EQ(owl::csvField("a,b"), "\"a,b\"");
    EXPECT_EQ(owl::csvField("say \"x\""), "\"say \"\"x\"\"\"");
    // A bare line feed is reason enough for quotes, and it stays as it is inside them.
    EXPECT_EQ(owl::csvField("two\nlines"), "\"two\nlines\"");
    // The float is printed with the fewest digits that identify it as a float; widened to double
    // first, it would show the digits of 0.10000000149011612.
    EXPECT_EQ(owl::numberText(0.1f), "0.1");
    EXPECT_EQ(owl::numberText(1.0 / 3.0), "0.3333333333333333");
}

TEST(CsvText, TextThatASpreadsheetWouldRunAsAFormulaBeginsWithAnApostrophe)
{
    const struct {
        const char* text;
        // The complete cell as written to the file. The apostrophe is added before the quoting, so
        // it stands inside the quotes, and only the first character decides: a=b+c stays
        // unchanged. A leading tab gets the apostrophe but no quotes, a leading CR gets both.
        const char* cell;
    } cases[] = {
        {"=HYPERLINK(\"http://x.example/\",\"click\")",
         "\"'=HYPERLINK(\"\"http://x.example/\"\",\"\"click\"\")\""},
        {"+81 3 1234", "'+81 3 1234"},
        {"-nurse", "'-nurse"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tcmd", "'\tcmd"},
        {"\rcmd", "\"'\rcmd\""},
        {"a=b+c", "a=b+c"},
        {"", ""},
        {"東京クリニック", "東京クリニック"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(owl::csvText(c.text), c.cell) << c.text;
}

TEST(CsvText, SummaryRowGuardsTypedTextAndLeavesNumbersAlone)
{
    // The analysis is filled by hand, without a run, so that each typed text can begin with one of
    // the guarded characters.
    owl::ResultAnalysis a;
    a.record.Start = {2026, 1, 2, 3, 4, 5};
    a.record.SubjectBlock.Hospital = "+Clinic";
    a.record.SubjectBlock.Sex = "@";
    a.record.SubjectBlock.Comment[0] = "=1+1";
    // Index 7 is the last comment and appears under the heading Comment8, since the headings count
    // from 1.
    a.record.SubjectBlock.Comment[7] = "-";
    a.measures.Criterion = -0.25;
    a.measures.Targets = a.measures.NonTargets = 10; // the criterion's basis
    // Skips the three bytes of the byte order mark, which would otherwise become part of the first
    // heading.
    const std::string header = owl::summaryCsvHeader().substr(3);
    const auto columns = parseCsv(header)[0];
    const auto row = parseCsv(owl::summaryCsvRow("=evil.OWL", a))[0];
    ASSERT_EQ(row.size(), columns.size());
    const auto cell = [&](const std::string& name) {
        return row[static_cast<std::size_t>(std::find(columns.begin(), columns.end(), name) -
                                            columns.begin())];
    };
    EXPECT_EQ(row[0], "'=evil.OWL");
    EXPECT_EQ(cell("Hospital"), "'+Clinic");
    EXPECT_EQ(cell("Sex"), "'@");
    EXPECT_EQ(cell("Comment1"), "'=1+1");
    EXPECT_EQ(cell("Comment8"), "'-");
    // The minus sign that earns typed text an apostrophe is left alone in a computed figure, so a
    // spreadsheet can still calculate with it.
    EXPECT_EQ(cell("Criterion"), "-0.25") << "a negative number stays a number";
    // One default trial is enough to get a row; its number is 0, and the file name before it must
    // be guarded as in the summary.
    a.record.TrialLog.resize(1);
    EXPECT_EQ(owl::trialsCsvRows("-x.OWL", a).rfind("'-x.OWL,0,", 0), 0u) << owl::trialsCsvRows("-x.OWL", a);
}

using SequenceTool = ToolTest;

TEST_F(SequenceTool, IsTheSequenceASimulatedRunPresents)
{
    // The preset and the seed are repeated in the sequence command below; they are all the two
    // have in common, so equal trials mean that both draw the same sequence.
    const SimulatedFile file = simulate(path("out"), "1", "9", "Q");
    const ToolRun run = runTool({"sequence", "--preset", "1", "--seed", "9", "--json"});
    ASSERT_EQ(run.code, 0) << run.err;
    const jsontest::Value seq = jsontest::parse(run.out);
    for (const char* key : {"TargetFlags", "Positions", "Intervals", "AppearTimes"}) {
        // The command lists 500 entries for each of the four arrays, however many of them a run
        // gets to present.
        EXPECT_EQ(seq[key].items.size(), 500u) << key;
    }
    const auto& log = file.record->TrialLog;
    // Makes sure that a good part of the sequence is compared; an empty log would let the loop
    // pass without a check.
    ASSERT_GT(log.size(), 300u);
    for (std::size_t k = 0; k < log.size(); ++k) {
        // After entry 499 the sequence starts again: trial index 500 is compared with entry 0, 501
        // with entry 1.
        ASSERT_EQ(log[k].Position, seq["Positions"][k % 500].number) << k;
        ASSERT_EQ(log[k].Kind, seq["TargetFlags"][k % 500].number) << k;
    }

    const ToolRun text = runTool({"sequence", "--preset", "1", "--seed", "9"});
    // The text form has 502 lines, two more than there are entries.
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 502);
    EXPECT_EQ(runTool({"sequence", "--preset", "1"}).code, 2); // --seed is required
    // The seed alone is not enough either: without a preset or settings there is no task to make a
    // sequence for.
    EXPECT_EQ(runTool({"sequence", "--seed", "1"}).code, 2);
}

} // namespace
} // namespace tooltest
