/*
 * Makes result files with the simulate subcommand, runs compare on pairs of them and checks its
 * text, its JSON and, where the build has it, its PDF page. Expected figures come either from the
 * output itself, such as Diff against B minus A, or from calling the owl analysis functions on the
 * same files. Seeds and start times are fixed in the tests, and the start time decides which run
 * is A. Where a comparison is refused, the tests look for the reason in the error stream and, in
 * most cases, for an empty standard output.
 */
#include "json_value.h"
#include "support/pdf_text.h"
#include "tool_fixture.h"

#include "results/measure_table.h"
#include "results/result_analysis.h"
#include "results/result_file_reader.h"
#include "results/run_comparison.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tooltest {
namespace {

using namespace pdftest;

using CompareTool = ToolTest;

// Simulates one run through the tool and returns the path it wrote.
std::string simulateRun(const std::string& out, const std::string& preset, int seed, const std::string& id,
                        const std::string& start, const std::string& responder)
{
    const ToolRun run = runTool({"simulate", "--preset", preset, "--seed", std::to_string(seed), "--id", id,
                                 "--start", start, "--responder", responder, "--out", out});
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void. After a failure the caller goes on with whatever path was printed, possibly an empty
    // one.
    EXPECT_EQ(run.code, 0) << run.err;
    std::string path = run.out;
    // The printed path ends in a newline, which must go before the path can serve as an argument
    // or be compared with the file member of the JSON.
    while (!path.empty() && path.back() == '\n') {
        path.pop_back();
    }
    return path;
}

// The two subjects differ in rt alone, 420 against 480, so the mean reaction time is the measure
// that should move, by about 60.
const char* kSubject = "hit=0.9,fa=0.05,rt=420,sd=80,early=0.02";
const char* kSlowerSubject = "hit=0.9,fa=0.05,rt=480,sd=80,early=0.02";

TEST_F(CompareTool, FlagsTheSlowerRunAndGivesEveryMeasureAsJson)
{
    const std::string a = simulateRun(path("out"), "2", 11, "S1", "2026-01-05 09:00:00", kSubject);
    const std::string b = simulateRun(path("out"), "2", 12, "S1", "2026-02-05 09:00:00", kSlowerSubject);
    const ToolRun run = runTool({"compare", a, b, "--json"});
    ASSERT_EQ(run.code, 0) << run.err;
    const jsontest::Value doc = jsontest::parse(run.out);
    EXPECT_EQ(doc["A"]["file"].text, a);
    const jsontest::Value& rt = doc["measures"]["HitRtMean"];
    EXPECT_EQ(rt["Test"].text, "Welch t");
    EXPECT_NEAR(rt["Diff"].number, rt["B"].number - rt["A"].number, 1e-9);
    // Half of the simulated shift of 60, which leaves room for the scatter of two random runs.
    EXPECT_GT(rt["Diff"].number, 30);
    EXPECT_LT(rt["P"].number, 0.001);
    EXPECT_TRUE(rt["BeyondChance"].boolean);
    // The tool must give a figure for both runs, a difference and a probability for each of these
    // nine, whether or not the measure changed.
    for (const char* key : {"CorrectRate", "OmissionRate", "CommissionRate", "AnticipationRate", "HitRtMean",
                            "HitRtSd", "HitRtSlope", "DPrime", "Criterion"}) {
        SCOPED_TRACE(key);
        const jsontest::Value& m = doc["measures"][key];
        for (const char* member : {"A", "B", "Diff", "P"}) {
            // Fatal, because indexing a member that is absent throws and would end the test with a
            // less helpful message.
            ASSERT_TRUE(m.has(member)) << member;
            EXPECT_EQ(m[member].type, jsontest::Value::Type::Number) << member;
        }
        EXPECT_GE(m["P"].number, 0);
        EXPECT_LE(m["P"].number, 1);
    }
    // The panel's figures are shown without a test: P is present but null. Indexing would throw if
    // the member were left out altogether.
    EXPECT_EQ(doc["panel"]["RtMean"]["P"].type, jsontest::Value::Type::Null);

    const ToolRun text = runTool({"compare", a, b});
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_NE(text.out.find("Welch t"), std::string::npos);
    EXPECT_NE(text.out.find(" *\n"), std::string::npos);
}

// The later run named first is still B: the comparison reads forward in time, and its text prints
// each difference as that of the two figures printed beside it.
TEST_F(CompareTool, ReadsForwardInTimeWhateverTheOrderOfTheArguments)
{
    const std::string a = simulateRun(path("out"), "2", 11, "S1", "2026-01-05 09:00:00", kSubject);
    const std::string b = simulateRun(path("out"), "2", 12, "S1", "2026-02-05 09:00:00", kSlowerSubject);
    jsontest::Value docs[2];
    std::string texts[2];
    // Pass 0 names the earlier run first and pass 1 the later one. Everything expected inside the
    // loop is the same for both passes except ArgumentsSwapped.
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order == 0 ? "earlier first" : "later first");
        const std::string first = order == 0 ? a : b;
        const std::string second = order == 0 ? b : a;
        const ToolRun json = runTool({"compare", first, second, "--json"});
        ASSERT_EQ(json.code, 0) << json.err;
        docs[order] = jsontest::parse(json.out);
        EXPECT_EQ(docs[order]["A"]["file"].text, a);
        EXPECT_EQ(docs[order]["B"]["file"].text, b);
        EXPECT_EQ(docs[order]["ArgumentsSwapped"].boolean, order == 1);
        EXPECT_TRUE(docs[order]["Subject"]["Same"].boolean);
        const jsontest::Value& rt = docs[order]["measures"]["HitRtMean"];
        EXPECT_GT(rt["Diff"].number, 30); // the later run is the slower one
        EXPECT_EQ(rt["Change"].text, "worsened");
        EXPECT_EQ(rt["Unit"].text, "ms");
        EXPECT_EQ(rt["Favourable"].text, "lower");
        ASSERT_EQ(rt["CI95"].items.size(), 2u);
        // Both bounds are strict, so an interval that had shrunk to the difference itself would
        // fail.
        EXPECT_LT(rt["CI95"].items[0].number, rt["Diff"].number);
        EXPECT_GT(rt["CI95"].items[1].number, rt["Diff"].number);
        const ToolRun text = runTool({"compare", first, second});
        ASSERT_EQ(text.code, 0) << text.err;
        texts[order] = text.out;
    }
    // Compared exactly, without a tolerance: both orders must end in the same calculation on the
    // same A and B, not in one result with its sign turned round.
    EXPECT_EQ(docs[0]["measures"]["HitRtMean"]["Diff"].number,
              docs[1]["measures"]["HitRtMean"]["Diff"].number);
    // The sentence says that the later run was named first. It must appear in the swapped case and
    // stay out of the other.
    EXPECT_NE(texts[1].find("後の回が先に指定された"), std::string::npos) << texts[1];
    EXPECT_EQ(texts[0].find("後の回が先に指定された"), std::string::npos) << texts[0];

    // Each printed difference is B - A of the printed figures.
    for (const auto& [measureKey, m] : docs[0]["measures"].members) {
        const std::string key = measureKey; // a lambda cannot capture a structured binding in C++20
        SCOPED_TRACE(key);
        // The text names a measure by its label, as the pages do.
        const auto info = std::find_if(owl::measureTable().begin(), owl::measureTable().end(),
                                       [&key](const owl::MeasureInfo& i) { return key == i.key; });
        ASSERT_NE(info, owl::measureTable().end());
        // The blanks on both sides keep a label from being found inside a longer one, which would
        // break the count of one line below.
        const std::string label = std::string("  ") + info->label + " ";
        const std::vector<std::string> lines = linesWith(texts[0], label);
        ASSERT_EQ(lines.size(), 1u) << texts[0];
        std::istringstream fields(lines[0].substr(lines[0].find(label) + label.size()));
        std::string unit;
        double shownA = 0;
        double shownB = 0;
        double shownDiff = 0;

        // A measure without a unit has nothing in that column, and reading a word here would
        // swallow the figure of A.
        if (!m["Unit"].text.empty())
            fields >> unit;
        fields >> shownA >> shownB >> shownDiff;
        // The stream fails if a field is absent or is not a number, so zeros left from the
        // declarations cannot pass for figures.
        ASSERT_TRUE(fields) << lines[0];
        // The difference has to be taken after rounding. With whole figures, 420.4 and 480.6 print
        // as 420 and 481, and the reader expects 61, although the exact difference of 60.2 would
        // print as 60.
        EXPECT_NEAR(shownDiff, shownB - shownA, 1e-9) << lines[0];
    }
}

// Each run's range and an early end stand at the head of the text and in the JSON; each table says what
// its error rates are over, and A, B and Diff of both tables stand in the columns of their header.
TEST_F(CompareTool, MarksAnEarlyEndAndWhatEachTableIsOver)
{
    const std::string early = simulateRun(path("out"), "2", 11, "S1", "2026-01-05 09:00:00", kSubject);
    // Called directly because simulateRun() has no way to pass --stop-after. The ID is the same as
    // in the first run, so the pair counts as one subject.
    const ToolRun stopped = runTool({"simulate", "--preset", "2", "--seed", "12", "--id", "S1", "--start",
                                     "2026-02-05 09:00:00", "--stop-after", "200", "--out", path("out")});
    ASSERT_EQ(stopped.code, 0) << stopped.err;
    const std::string later = pdftest::trimmed(stopped.out);
    const ToolRun text = runTool({"compare", early, later});
    ASSERT_EQ(text.code, 0) << text.err;
    // Only B was stopped, so the note of the interruption and the planned 600 seconds must each
    // stand on exactly one line. A second line would mean that A was marked too.
    EXPECT_EQ(linesWith(text.out, "中断: ").size(), 1u) << text.out;
    EXPECT_EQ(linesWith(text.out, "（予定 600 秒）").size(), 1u) << text.out;
    EXPECT_EQ(linesWith(text.out, "集計区間 60s～600s").size(), 1u) << text.out;
    // This line and the next look for the two bases of the error rates, all presentations in one
    // table and the non-targets in the other.
    EXPECT_EQ(linesWith(text.out, "全提示に対する").size(), 1u) << text.out;
    EXPECT_EQ(linesWith(text.out, "非標的に対する率").size(), 1u) << text.out;
    EXPECT_EQ(linesWith(text.out, "B: 集計区間 60～").size(), 1u) << text.out;

    // The right edge of a header's column is the right edge of the figures under it. Japanese text
    // is two columns wide on a terminal and three bytes in UTF-8: the right edge is counted in columns.
    const auto columnsTo = [](const std::string& line, std::size_t byteEnd) {
        std::size_t columns = 0;
        for (std::size_t i = 0; i < byteEnd && i < line.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            if ((c & 0xC0) != 0x80)
                columns += c >= 0xE0 ? 2 : 1;
        }
        return columns;
    };
    const std::vector<std::string> headers = linesWith(text.out, " 単位 ");
    ASSERT_EQ(headers.size(), 2u) << text.out;
    const std::string diff = "差";
    // The position found is that of the blank, so 1 steps over it and the three bytes of 差 lead to
    // the byte just after the heading.
    const std::size_t diffEnd = columnsTo(headers[0], headers[0].find(" " + diff) + 1 + diff.size());
    EXPECT_EQ(columnsTo(headers[1], headers[1].find(" " + diff) + 1 + diff.size()), diffEnd);
    // The same measure under two labels, one with its unit in brackets and one without.
    for (const char* row : {"正答率(%) ", "  正答率 "}) {
        const std::vector<std::string> lines = linesWith(text.out, row);
        ASSERT_FALSE(lines.empty()) << row;
        const std::string& line = lines[0];
        std::size_t end = 0;
        // Looks for the character whose right edge falls on the heading's. Continuation bytes are
        // passed over, so end is the first byte of a character.
        for (std::size_t i = 0; i < line.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            if ((c & 0xC0) != 0x80 && columnsTo(line, i + 1) == diffEnd)
                end = i;
        }
        // Zero stands for not found. No figure can be there, since the row begins with its label.
        ASSERT_NE(end, 0u) << line;
        // Something must be printed in the edge column and nothing directly after it. Together the
        // two checks catch a figure that stops short of the edge as well as one that runs past it.
        EXPECT_NE(line[end], ' ') << line;
        EXPECT_TRUE(end + 1 == line.size() || line[end + 1] == ' ') << line;
    }

    const ToolRun json = runTool({"compare", early, later, "--json"});
    ASSERT_EQ(json.code, 0) << json.err;
    const jsontest::Value doc = jsontest::parse(json.out);
    EXPECT_FALSE(doc["A"]["EndedEarly"].boolean);
    EXPECT_TRUE(doc["B"]["EndedEarly"].boolean);
    EXPECT_EQ(doc["B"]["PlannedSeconds"].number, 600);
    // The run was told to stop after 200 seconds; the bound allows a fraction of a second more.
    EXPECT_LT(doc["B"]["ActualSeconds"].number, 201);

    // Like with like: the measures and tests are over the part both runs covered, said in one line;
    // the panel's figures stay each run's own.
    const int last = static_cast<int>(doc["B"]["ActualSeconds"].number);
    const std::string common = "比較は両方の回が行った 60～" + std::to_string(last) + " 秒で行っています";
    EXPECT_EQ(linesWith(text.out, common).size(), 1u) << text.out;
    EXPECT_EQ(linesWith(text.out, "結果パネルの値は各回の集計区間のままです").size(), 1u) << text.out;
    EXPECT_TRUE(doc["Window"]["Common"].boolean);
    EXPECT_EQ(doc["Window"]["From"].number, 60);
    EXPECT_EQ(doc["Window"]["To"].number, last);
    EXPECT_EQ(doc["Window"]["Text"].text, common);
    // Works out the expected rate without the tool: the full run is read from its file and
    // measured again over the common window only.
    const owl::ResultAnalysis full = owl::analyseResult(owl::readResultFile(early).content);
    const owl::CptMeasures part = owl::computeMeasures(full.record, 60, last);
    EXPECT_DOUBLE_EQ(doc["measures"]["OmissionRate"]["A"].number, 100.0 * part.Omissions / part.Targets);
    // Gives the check above its meaning. If the window held as many targets as the whole run, a
    // tool that ignored the window could pass as well.
    EXPECT_LT(part.Targets, full.measures.Targets);
#ifdef OWLWATCH_TOOL_PDF
    ASSERT_EQ(runTool({"compare", early, later, "--pdf", path("early.pdf")}).code, 0);
    const std::string page = pdfText(path("early.pdf"));
    // (pdftotext reads the page's ～ back as 〜)
    EXPECT_NE(page.find(std::to_string(last) + " 秒で行っています"), std::string::npos) << page;
    // The sentence is matched in two parts, one on each side of the range sign.
    EXPECT_NE(page.find("比較は両方の回が行った 60"), std::string::npos) << page;
    EXPECT_NE(page.find("各回の集計区間のまま"), std::string::npos) << page;
#endif
}

TEST_F(CompareTool, RunsOfTwoSubjectsAreComparedOnlyWhenAskedAndNotAsAFollowUp)
{
    const std::string a = simulateRun(path("out"), "2", 11, "S1", "2026-01-05 09:00:00", kSubject);
    // The simulated behaviour is the same as in the first run and only the ID differs, so the
    // refusal cannot come from the figures.
    const std::string other = simulateRun(path("out"), "2", 12, "S2", "2026-02-05 09:00:00", kSubject);
    const ToolRun refused = runTool({"compare", a, other});
    EXPECT_EQ(refused.code, owltool::kExitInvalid);
    EXPECT_NE(refused.err.find("同じ被験者の結果とは言えない"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("S1 / S2"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--different-subjects"), std::string::npos) << refused.err;
    EXPECT_TRUE(refused.out.empty());

    // The later run is named first here, to show that A is still the earlier one when the subjects
    // differ.
    const ToolRun asked = runTool({"compare", other, a, "--json", "--different-subjects"});
    ASSERT_EQ(asked.code, 0) << asked.err;
    const jsontest::Value doc = jsontest::parse(asked.out);
    EXPECT_FALSE(doc["Subject"]["Same"].boolean);
    EXPECT_NE(doc["Subject"]["Reason"].text.find("S1 / S2"), std::string::npos);
    EXPECT_EQ(doc["A"]["file"].text, a);
#ifdef OWLWATCH_TOOL_PDF
    const ToolRun pdf = runTool({"compare", a, other, "--pdf", path("two.pdf"), "--different-subjects"});
    ASSERT_EQ(pdf.code, 0) << pdf.err;
    const std::string text = pdfText(path("two.pdf"));
    EXPECT_NE(text.find("2回の結果の比較"), std::string::npos) << text;
    // This word for the previous visit would present the pair as one person's follow-up. The page
    // has to number the runs neutrally.
    EXPECT_EQ(text.find("前回"), std::string::npos) << text;
    // The page says first that these may be two people, and why.
    const std::size_t notice = text.find("別の人の結果かもしれない2回です");
    EXPECT_NE(notice, std::string::npos) << text;
    EXPECT_LT(notice, text.find("1回目")) << text;
    EXPECT_NE(text.find("被験者ID"), std::string::npos) << text;
#endif
    // The text says so before anything else.
    const ToolRun plain = runTool({"compare", a, other, "--different-subjects"});
    ASSERT_EQ(plain.code, 0) << plain.err;
    // rfind with position 0 can match only at the very start, so this tests what the text begins
    // with.
    EXPECT_EQ(plain.out.rfind("2回の結果の比較", 0), 0u) << plain.out;
    EXPECT_LT(plain.out.find("別の人の結果かもしれない2回です"), plain.out.find("A（1回目）")) << plain.out;
}

// Two runs of one simulated subject differ by chance alone: over 50 seed pairs each measure may be
// flagged in about 5 % of them. The bound 8 of 50 is passed by chance with probability 0.997 for an
// honest 5 % test and fails a test that flags twice as often as it should more often than not.
TEST_F(CompareTool, SameSubjectFlagsNoMoreThanChanceAcrossSeedPairs)
{
    std::map<std::string, int> flags;
    // The seeds run from 1000 to 1099 and none is used twice: pair 0 takes 1000 and 1001, pair 49
    // takes 1098 and 1099. The pairs share one ID and the same start times, so each gets its own
    // folder to keep the files apart.
    for (int pair = 0; pair < 50; ++pair) {
        const std::string folder = path("pair" + std::to_string(pair));
        const std::string a = simulateRun(folder, "2", 1000 + 2 * pair, "S", "2026-01-05 09:00:00", kSubject);
        const std::string b = simulateRun(folder, "2", 1001 + 2 * pair, "S", "2026-02-05 09:00:00", kSubject);
        const ToolRun run = runTool({"compare", a, b, "--json"});
        ASSERT_EQ(run.code, 0) << run.err;
        const jsontest::Value doc = jsontest::parse(run.out);
        for (const auto& [key, m] : doc["measures"].members) {
            // Adding 0 still creates the entry, so a measure that is never flagged is counted
            // among the nine expected below.
            flags[key] += m["BeyondChance"].boolean ? 1 : 0;
        }
    }
    ASSERT_EQ(flags.size(), 9u);
    for (const auto& [key, count] : flags) {
        EXPECT_LE(count, 8) << key;
    }
}

TEST_F(CompareTool, RefusesRunsOfDifferentTasksOrConditions)
{
    // The same ID and subject, with preset 2 against preset 3, so that the task is the reason left
    // for refusing.
    const std::string a = simulateRun(path("out"), "2", 1, "S1", "2026-01-05 09:00:00", kSubject);
    const std::string b = simulateRun(path("out"), "3", 2, "S1", "2026-02-05 09:00:00", kSubject);
    ToolRun run = runTool({"compare", a, b});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("different tasks (CondType 2 / 3)"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());

    // Exit code 2 covers a wrong number of files and a file that is not there, while a pair that
    // can be read but not compared gives 1.
    run = runTool({"compare", a});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("exactly two"), std::string::npos);
    run = runTool({"compare", a, path("missing.OWL")});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("missing.OWL"), std::string::npos);
}

// One run given twice, under any name, and a run dated after now: no "no change" that means nothing.
TEST_F(CompareTool, RefusesOneRunGivenTwiceAndARunDatedAfterNow)
{
    const std::string a = simulateRun(path("out"), "2", 1, "S1", "2026-01-05 09:00:00", kSubject);
    // The link has another path but is the same file, so comparing names would not find it. The
    // copy is a separate file, so only its content can give it away, and its message differs
    // accordingly.
    const std::string link = path("link.OWL");
    const std::string copy = path("S1-copy.OWL");
    ASSERT_EQ(::link(a.c_str(), link.c_str()), 0);
    {
        std::ifstream in(a, std::ios::binary);
        // The temporary stream closes at the end of this statement, so the copy is complete before
        // the tool opens it.
        std::ofstream(copy, std::ios::binary) << in.rdbuf();
    }
    const struct {
        const char* name;
        std::string other;
        const char* said;
    } twice[] = {
        {"the same path", a, "同じファイルが2回指定されています"},
        {"a hard link", link, "同じファイルが2回指定されています"},
        {"a copy", copy, "2つのファイルは同じ検査の結果です（開始 2026-01-05 09:00:"},
    };
    for (const auto& c : twice) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTool({"compare", a, c.other, "--json"});
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << "no comparison";
    }
    const std::string future = simulateRun(path("out"), "2", 2, "S1", "2099-01-05 09:00:00", kSubject);
    // Tried in both orders, as the check must not depend on which argument carries the future
    // date.
    for (const auto& [first, second] : {std::pair{a, future}, std::pair{future, a}}) {
        const ToolRun run = runTool({"compare", first, second});
        EXPECT_EQ(run.code, 1);
        // The message names the file without its folder, so the expected text starts after the
        // last slash.
        EXPECT_NE(run.err.find(future.substr(future.rfind('/') + 1) + " の開始 2099-01-05 09:00:"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("より後の日時です"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

// The comparison page of the PDF report: both runs' figures, every measure's verdict as the
// comparison gives it, the subject ID nowhere; one page, written whole or not at all.
TEST_F(CompareTool, PdfIsAReportPageWithBothRunsAndTheFlaggedDifference)
{
#ifndef OWLWATCH_TOOL_PDF
    // Skipping returns from the test at once; the rest is still compiled in such a build.
    GTEST_SKIP() << "this build of the tool has no PDF output";
#endif
    const std::string a = simulateRun(path("out"), "2", 11, "ZQX-4711", "2026-01-05 09:00:00", kSubject);
    const std::string b =
        simulateRun(path("out"), "2", 12, "ZQX-4711", "2026-02-05 09:00:00", kSlowerSubject);
    const ToolRun run = runTool({"compare", a, b, "--pdf", path("cmp.pdf")});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string text = pdfText(path("cmp.pdf"));
    ASSERT_FALSE(text.empty()) << "pdftotext read nothing";

    // Reads and analyses a file with the library itself, so that the page can be held against
    // figures that did not pass through the tool. EXPECT is used because the lambda returns a
    // value.
    const auto analysis = [](const std::string& file) {
        const owl::ResultFileReadResult read = owl::readResultFile(file);
        EXPECT_TRUE(read.ok) << read.message();
        return owl::analyseResult(read.content);
    };
    const owl::ResultAnalysis runA = analysis(a);
    const owl::ResultAnalysis runB = analysis(b);
    // The runs are handed over in time order, so a and b here are the A and B of the page.
    const owl::RunComparison comparison = owl::compareRuns(runA, runB);

    // The panel's mean reaction time of both runs on one line, then each measure's line: its two values
    // and the verdict of its test.
    const auto panelRt = std::find_if(comparison.panel.begin(), comparison.panel.end(), [](const auto& f) {
        return std::string(f.label) == "平均反応時間(ms)";
    });
    ASSERT_NE(panelRt, comparison.panel.end());
    bool panelLine = false;
    // The label may stand on more than one line; one that holds both figures in order is enough.
    for (const std::string& line : linesWith(text, "平均反応時間(ms)"))
        panelLine = panelLine || holdsInOrder(line, "平均反応時間(ms)", {panelRt->a, panelRt->b});
    EXPECT_TRUE(panelLine) << text;
    int flagged = 0;
    for (const owl::MeasureComparison& m : comparison.measures) {
        std::string label = m.info->label;
        // The page adds the unit in brackets, and a measure without a unit shows its bare label.
        if (*m.info->unit != '\0')
            label += std::string("(") + m.info->unit + ")";
        SCOPED_TRACE(label);
        char va[32];
        char vb[32];
        // Rounded to the measure's own number of decimals and compared as text, because the page
        // holds printed figures and not exact values.
        std::snprintf(va, sizeof va, "%.*f", m.info->decimals, *m.a);
        std::snprintf(vb, sizeof vb, "%.*f", m.info->decimals, *m.b);
        std::vector<std::string> lines = linesWith(text, label);
        // Keeps only the lines with a verdict. Both verdicts contain this word, so other lines
        // with the same label, such as those of the panel, drop out.
        std::erase_if(lines, [](const std::string& l) { return l.find("偶然") == std::string::npos; });
        ASSERT_EQ(lines.size(), 1u) << text;
        EXPECT_TRUE(holdsInOrder(lines[0], label, {va, vb})) << lines[0];
        const char* verdict = m.beyondChance() ? "偶然を超える差" : "偶然の範囲";
        EXPECT_NE(lines[0].find(verdict), std::string::npos) << lines[0];
        flagged += m.beyondChance() ? 1 : 0;
        if (m.info->id == owl::MeasureId::HitRtMean) {
            EXPECT_TRUE(m.beyondChance()); // the slower subject's change is found
        }
    }
    EXPECT_GE(flagged, 1);
    EXPECT_EQ(text.find("ZQX-4711"), std::string::npos);
    // The ID in the file name is replaced by three wide asterisks while the start stays readable:
    // 2026-01-05 09:00 becomes 2026-01050900.
    EXPECT_NE(text.find("＊＊＊-2026-01050900.OWL"), std::string::npos) << text;
    EXPECT_NE(text.find("＊＊＊-2026-02050900.OWL"), std::string::npos) << text;
    // pdftotext ends each page with a form feed.
    EXPECT_EQ(count(text, "\f"), 1u); // one page

    // Refused or unwritable targets say why and leave nothing behind.
    const struct {
        std::string target;
        const char* message;
    } failures[] = {{path("out/report.OWL"), "over a result file"},
                    {b, "over a result file"},
                    {path("missing/cmp.pdf"), "フォルダがありません"}};
    // Taken after both runs were written. The comparison is by file name, so it shows files added
    // or removed but not changed content.
    const std::vector<std::string> before = listFolder(path("out"));
    for (const auto& f : failures) {
        SCOPED_TRACE(f.target);
        const ToolRun refused = runTool({"compare", a, b, "--pdf", f.target});
        EXPECT_EQ(refused.code, owltool::kExitUsage);
        EXPECT_NE(refused.err.find(f.message), std::string::npos) << refused.err;
        EXPECT_EQ(listFolder(path("out")), before);
    }
    // The tool must not create the folder it was asked to write into.
    EXPECT_FALSE(fs::exists(path("missing")));
}

} // namespace
} // namespace tooltest
