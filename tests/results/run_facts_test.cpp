#include "results/run_facts.h"
#include "results/timing_audit_summary.h"

#include <gtest/gtest.h>

namespace owl {
namespace {

SessionRecord recordOf(int totalTaskTime, const std::vector<int>& elapsed)
{
    SessionRecord r;
    r.Conditions.TotalTaskTime = totalTaskTime;
    r.Conditions.TargetAppear = 500;
    r.Conditions.TargetInterval = 1000;
    r.Conditions.TargetRandom = 50;
    r.Conditions.PositionNum = 2;
    for (int e : elapsed) {
        TrialEntry t;
        t.Elapsed = e;
        t.Outcome = 2;
        r.TrialLog.push_back(t);
    }
    return r;
}

TEST(RunFacts, EndedEarlyOnlyWhenTheLastOnsetIsTooEarlyForATimeLimitEnd)
{
    // The longest onset-to-onset time is 1.75 s: at a time-limit end the last logged onset lies at
    // most two of them and the once-a-second check before the end, 5 s of a 600-s run.
    struct Case {
        const char* name;
        int total;
        std::vector<int> elapsed;
        bool early;
        int actual;
    };
    const Case cases[] = {
        {"to the end", 600, {0, 300, 598}, false, 598},
        {"within the slack", 600, {0, 595}, false, 595},
        {"just before it", 600, {0, 594}, true, 594},
        {"stopped at two minutes", 600, {0, 60, 129}, true, 129},
        {"nothing logged", 600, {}, false, 0},
        {"declared invalid", 0, {0, 100}, false, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunLength length = runLength(recordOf(c.total, c.elapsed));
        EXPECT_EQ(length.EndedEarly, c.early);
        EXPECT_EQ(length.ActualSeconds, c.actual);
        EXPECT_EQ(length.PlannedSeconds, c.total);
    }
}

TEST(RunFacts, HalvesAreTakenFromTheirOwnPresentations)
{
    // One presentation every 2 s. First half: hits of 420 and 380 ms, but three omissions at the
    // start of minute 0. Second half: omissions, but three hits of 400 ms at the start of minute 5,
    // the entry at 300 s (where the rule changed) among them.
    SessionRecord r = recordOf(600, {});
    r.Conditions.ReverseTarget = 1;
    r.Conditions.CommissionTime = 100;
    for (int e = 0; e < 600; e += 2) {
        const bool hit = e < 300 ? e >= 6 : e < 306;
        TrialEntry t;
        t.Elapsed = e;
        t.Outcome = hit ? 2 : 1;
        t.ErrorKind = hit ? 0 : 1;
        t.ReactionTime = !hit ? 0 : e < 300 ? (e % 4 == 0 ? 420 : 380) : 400;
        r.TrialLog.push_back(t);
    }
    const auto [first, second] = reversalHalves(r);
    EXPECT_EQ(first.Texts.Range, "   0s～ 300s");
    EXPECT_EQ(second.Texts.Range, " 300s～ 600s");
    // Minute rates 90, 100, 100, 100, 100 (first) and 10, 0, 0, 0, 0 (second): SD 4 both.
    EXPECT_EQ(first.Texts.CorrectRate, "98.0");
    EXPECT_EQ(first.Texts.CorrectRateSd, "4.00");
    EXPECT_EQ(first.Texts.OeRate, "2.0");
    EXPECT_EQ(first.Texts.RtMean, "399"); // 73 x 420 + 74 x 380 over 147
    EXPECT_EQ(second.Texts.CorrectRate, "2.0");
    EXPECT_EQ(second.Texts.CorrectRateSd, "4.00");
    EXPECT_EQ(second.Texts.OeRate, "98.0");
    EXPECT_EQ(second.Texts.RtMean, "400");
}

TEST(TimingAuditSummary, AuditNameBesideTheResultFile)
{
    EXPECT_EQ(timingAuditPathFor("/m/PC-ID-2026-12181030.OWL"), "/m/PC-ID-2026-12181030.timing.csv");
    EXPECT_EQ(timingAuditPathFor("a.b/c"), "a.b/c.timing.csv");
    EXPECT_EQ(timingAuditPathFor("x.y.OWL"), "x.y.timing.csv");
}

} // namespace
} // namespace owl
