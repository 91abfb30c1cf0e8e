#include "json_value.h"
#include "tool_fixture.h"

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
    s.Integrity.Presentations = 177;
    s.Integrity.Irregular = 2;
    s.Integrity.WorstTrialNo = 41;
    s.Integrity.WorstElapsedS = 60;
    s.Integrity.WorstDeviationMs = 3412.0;
    ASSERT_EQ(owl::writeTimingSummaryFor(file, s), "");
    json = runTool({"report", file, "--json"});
    ASSERT_EQ(json.code, 0) << json.err;
    const jsontest::Value document = jsontest::parse(json.out);
    const jsontest::Value& timing = document[0]["Timing"];
    EXPECT_EQ(timing["IrregularPresentations"].number, 2);
    EXPECT_EQ(timing["WorstDeviationMs"].number, 3412);
    EXPECT_EQ(timing["WorstPresentation"].number, 41);
    EXPECT_EQ(timing["Presentation"].text, "frame-locked");
    EXPECT_TRUE(timing["UnsynchronisedFromPresentation"].isNull());
    const ToolRun text = runTool({"report", file});
    EXPECT_NE(text.out.find("ずれた提示が 2 回（最大 +3412 ms、第 41 提示"), std::string::npos) << text.out;

    std::ofstream(owl::timingSummaryPathFor(file), std::ios::trunc) << "{";
    json = runTool({"report", file, "--json"});
    EXPECT_EQ(json.code, 0) << "the run itself is valid";
    EXPECT_FALSE(jsontest::parse(json.out)[0]["Timing"]["Error"].text.empty());
}

} // namespace
} // namespace tooltest
