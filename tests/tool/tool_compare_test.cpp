#include "json_value.h"
#include "tool_fixture.h"

namespace tooltest {
namespace {

using CompareTool = ToolTest;

// Simulates one run through the tool and returns the path it wrote.
std::string simulateRun(const std::string& out, const std::string& preset, int seed, const std::string& id,
                        const std::string& start, const std::string& responder)
{
    const ToolRun run = runTool({"simulate", "--preset", preset, "--seed", std::to_string(seed), "--id", id,
                                 "--start", start, "--responder", responder, "--out", out});
    EXPECT_EQ(run.code, 0) << run.err;
    std::string path = run.out;
    while (!path.empty() && path.back() == '\n') {
        path.pop_back();
    }
    return path;
}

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
    EXPECT_GT(rt["Diff"].number, 30);
    EXPECT_LT(rt["P"].number, 0.001);
    EXPECT_TRUE(rt["BeyondChance"].boolean);
    for (const char* key : {"CorrectRate", "OmissionRate", "CommissionRate", "AnticipationRate", "HitRtMean",
                            "HitRtSd", "HitRtSlope", "DPrime", "Criterion"}) {
        SCOPED_TRACE(key);
        const jsontest::Value& m = doc["measures"][key];
        for (const char* member : {"A", "B", "Diff", "P"}) {
            ASSERT_TRUE(m.has(member)) << member;
            EXPECT_EQ(m[member].type, jsontest::Value::Type::Number) << member;
        }
        EXPECT_GE(m["P"].number, 0);
        EXPECT_LE(m["P"].number, 1);
    }
    EXPECT_EQ(doc["panel"]["RtMean"]["P"].type, jsontest::Value::Type::Null);

    const ToolRun text = runTool({"compare", a, b});
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_NE(text.out.find("Welch t"), std::string::npos);
    EXPECT_NE(text.out.find(" *\n"), std::string::npos);
}

// Two runs of one simulated subject differ by chance alone: over 50 seed pairs each measure may be
// flagged in about 5 % of them. The bound 8 of 50 is passed by chance with probability 0.997 for an
// honest 5 % test and fails a test that flags twice as often as it should more often than not.
TEST_F(CompareTool, SameSubjectFlagsNoMoreThanChanceAcrossSeedPairs)
{
    std::map<std::string, int> flags;
    for (int pair = 0; pair < 50; ++pair) {
        const std::string folder = path("pair" + std::to_string(pair));
        const std::string a = simulateRun(folder, "2", 1000 + 2 * pair, "S", "2026-01-05 09:00:00", kSubject);
        const std::string b = simulateRun(folder, "2", 1001 + 2 * pair, "S", "2026-02-05 09:00:00", kSubject);
        const ToolRun run = runTool({"compare", a, b, "--json"});
        ASSERT_EQ(run.code, 0) << run.err;
        const jsontest::Value doc = jsontest::parse(run.out);
        for (const auto& [key, m] : doc["measures"].members) {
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
    const std::string a = simulateRun(path("out"), "2", 1, "S1", "2026-01-05 09:00:00", kSubject);
    const std::string b = simulateRun(path("out"), "3", 2, "S1", "2026-02-05 09:00:00", kSubject);
    ToolRun run = runTool({"compare", a, b});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("different tasks (CondType 2 / 3)"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());

    run = runTool({"compare", a});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("exactly two"), std::string::npos);
    run = runTool({"compare", a, path("missing.OWL")});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("missing.OWL"), std::string::npos);
}

} // namespace
} // namespace tooltest
