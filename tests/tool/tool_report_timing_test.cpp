/*
 * Runs the command-line tool to simulate and store one result file, then checks how its report
 * shows the timing summary kept beside that file. The same file is reported first without a
 * summary, then with a matching one, then with three bad ones. Each step overwrites the summary
 * the previous step left, so the order matters. The bad cases must still exit with 0 and give the
 * reason in place of the figures, in both JSON and text.
 */
#include "json_value.h"
#include "tool_fixture.h"

#include "results/result_file_reader.h"
#include "results/run_timing_summary.h"

namespace tooltest {
namespace {

using ReportTiming = ToolTest;

TEST_F(ReportTiming, TheRunsTimingSummaryIsInTheTextAndTheJsonAndNullWithoutOne)
{
    const ToolRun simulated =
        runTool({"simulate", "--preset", "2", "--seed", "3", "--id", "T1", "--out", path("out")});
    ASSERT_EQ(simulated.code, 0) << simulated.err;
    const std::string file = simulated.out.substr(0, simulated.out.find('\n'));

    ToolRun json = runTool({"report", file, "--json"});
    ASSERT_EQ(json.code, 0) << json.err;
    EXPECT_TRUE(jsontest::parse(json.out)[0]["Timing"].isNull()) << "a run kept without a summary";
    EXPECT_EQ(runTool({"report", file}).out.find("タイミング"), std::string::npos);

    owl::RunTimingSummary s;
    s.Presentation = owl::kFrameLocked;
    const owl::ResultFileReadResult run = owl::readResultFile(file);
    ASSERT_TRUE(run.ok);
    // The count comes from the stored run itself, because a summary with a different number of
    // presentations is reported as not matching.
    const auto presentations = static_cast<std::uint32_t>(run.content.record.logCount());
    s.Integrity.Presentations = presentations;
    s.Integrity.Irregular = 2;
    s.Integrity.WorstTrialNo = 41;
    s.Integrity.WorstElapsedS = 60;
    s.Integrity.WorstDeviationMs = 3412.0;
    ASSERT_EQ(owl::writeTimingSummaryFor(file, s), "");
    json = runTool({"report", file, "--json"});
    ASSERT_EQ(json.code, 0) << json.err;
    const jsontest::Value document = jsontest::parse(json.out);
    // This is a reference into document, so the parsed value is kept in a named variable that
    // outlives the checks below.
    const jsontest::Value& timing = document[0]["Timing"];
    EXPECT_EQ(timing["IrregularPresentations"].number, 2);
    EXPECT_EQ(timing["WorstDeviationMs"].number, 3412);
    EXPECT_EQ(timing["WorstPresentation"].number, 41);
    EXPECT_EQ(timing["Presentation"].text, "frame-locked");
    EXPECT_TRUE(timing["UnsynchronisedFromPresentation"].isNull());
    const ToolRun text = runTool({"report", file});
    EXPECT_NE(text.out.find("ずれた提示が 2 回（最大 +3412 ms、第 41 提示"), std::string::npos) << text.out;

    // A summary that is not this run's, or not a summary, is said so and none of its figures shown.
    s.Integrity.Presentations = 99999;
    // Keeps the irregular count within the false total: a log of 400 would give 99599 of 99999.
    s.Integrity.Irregular = 99999 - presentations;
    s.Run.clear();
    ASSERT_EQ(owl::writeTimingSummaryFor(file, s), "");
    const std::string forged = owl::timingSummaryJson(s);
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. If the text is
    // not found, the test fails and the input comes back unchanged.
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // 1e308 still fits a double, so that case reaches the range check. Its summary also claims
    // 99999 presentations, so the expected message shows that range is checked before the match
    // with the run.
    const struct {
        const char* name;
        std::string text;
        const char* said;
    } cases[] = {
        {"cut short", "{", "タイミングの記録を読めません（JSON として読めません"},
        {"99999 presentations for the file's", forged,
         "タイミングの記録がこの結果と一致しません（この結果の提示は"},
        {"a deviation of 1e308 ms",
         replaced(owl::timingSummaryJson(s), "\"WorstDeviationMs\": 3412", "\"WorstDeviationMs\": 1e308"),
         "タイミングの記録を読めません（WorstDeviationMs が範囲外の値です"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before the tool reads it.
        std::ofstream(owl::timingSummaryPathFor(file), std::ios::trunc) << c.text;
        json = runTool({"report", file, "--json"});
        EXPECT_EQ(json.code, 0) << "the run itself is valid";
        const jsontest::Value reported = jsontest::parse(json.out);
        const jsontest::Value& said = reported[0]["Timing"];
        // rfind with position 0 matches only at the start, so this is a prefix test; the rest of
        // the message may vary.
        EXPECT_EQ(said["Error"].text.rfind(c.said, 0), 0u) << said["Error"].text;
        EXPECT_TRUE(!said.has("IrregularPresentations")) << "no figure of it is shown";
        const std::string line = runTool({"report", file}).out;
        EXPECT_NE(line.find(c.said), std::string::npos) << line;
        EXPECT_EQ(line.find("ずれた提示"), std::string::npos) << "never its figures as fact";
    }
}

} // namespace
} // namespace tooltest
