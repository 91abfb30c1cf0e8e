/*
 * Checks the figures derived from a session's trial log. computeStatistics rebuilds the Statistics
 * block from TrialLog and Conditions, and summariseMinutes then reads the minute bins to fill the
 * rate and spread fields of EvalGroup, so it has to run second. Several expectations compare
 * floats exactly, which ties them to where the code rounds to float and where it stays in double.
 */
#include "results/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace owl {
namespace {

ConditionsSnapshot conditions(int total)
{
    ConditionsSnapshot c;
    c.TotalTaskTime = total;
    c.PositionNum = 2;
    c.CommissionTime = 100;
    c.AutoAppearStart = 6;
    return c;
}

// Outcome 2 is a correct response. Its reaction time is a sample only if it is nonzero and not
// below CommissionTime; a shorter press becomes a commission.
TrialEntry hit(int elapsed, int rt, int position = 0)
{
    TrialEntry e;
    e.Elapsed = elapsed;
    e.Outcome = 2;
    e.ReactionTime = rt;
    e.Position = static_cast<std::uint16_t>(position);
    e.Kind = 1;
    return e;
}

// Reaction time 0 marks a correct trial without a press: it counts as correct, gives no sample and
// is not an anticipation, although 0 is below CommissionTime.
TrialEntry rejection(int elapsed, int position = 0)
{
    return hit(elapsed, 0, position);
}

// Kind 1 is counted in OeCount and kind 2 in CeCount.
TrialEntry error(int elapsed, std::uint16_t kind, int position = 0)
{
    TrialEntry e;
    e.Elapsed = elapsed;
    e.Outcome = 1;
    e.ErrorKind = kind;
    e.Position = static_cast<std::uint16_t>(position);
    return e;
}

// A nonzero session length ends the window one second past its last minute: 60 + 5 * 60 + 1 = 361.
// The end is capped at one past the run, so 9 minutes of a 360-second run also give 361, and the
// largest int must not overflow on the way to 601. With session length 0, progressive exposure
// ends the window at AutoAppearStart * 60 or at the run's end, whichever is earlier: 540 becomes
// 300.
TEST(Statistics, EvaluationWindowsAndSummaryMinutes)
{
    const struct {
        const char* name;
        int total;
        std::uint16_t firstExit;
        std::uint16_t progressive;
        int appearStart;
        int calcSession;
        SecondsWindow window;
        MinuteRange minutes;
    } cases[] = {
        {"whole run less minute 0", 600, 1, 0, 6, 0, {60, 600}, {1, 10}},
        {"five minutes after minute 0", 600, 1, 0, 6, 5, {60, 361}, {1, 6}},
        {"whole run", 600, 0, 0, 6, 0, {0, 600}, {0, 10}},
        {"progressive from minute 6", 600, 1, 1, 6, 0, {60, 360}, {1, 6}},
        {"progressive from minute 6, minute 0 in", 600, 0, 1, 6, 0, {0, 360}, {0, 6}},
        {"progressive from minute 0", 180, 0, 1, 0, 0, {0, 0}, {0, 0}},
        {"progressive from minute 0, minute 0 out", 180, 1, 1, 0, 0, {60, 0}, {1, 0}},
        {"session longer than the run", 360, 1, 0, 6, 9, {60, 361}, {1, 6}},
        {"progressive start beyond the run", 300, 0, 1, 9, 0, {0, 300}, {0, 5}},
        {"session length at the 32-bit limit", 600, 1, 0, 6, 2147483647, {60, 601}, {1, 10}},
    };
    for (const auto& tc : cases) {
        ConditionsSnapshot c = conditions(tc.total);
        c.ReptFirstExitSw = tc.firstExit;
        c.AutoAppearTimeSw = tc.progressive;
        c.AutoAppearStart = tc.appearStart;
        c.ReptCalcSession = tc.calcSession;
        EXPECT_EQ(evaluationWindow(c), tc.window) << tc.name;
        // The minute range excludes its end, so {1, 6} stands for minutes 1 to 5, whereas the
        // seconds window includes its end.
        EXPECT_EQ(summaryMinutes(c), tc.minutes) << tc.name;
    }
}

TEST(Statistics, WindowEndsAreIncludedAndAnticipationsAreCommissions)
{
    SessionRecord r;
    r.Conditions = conditions(600);
    r.Conditions.ReptFirstExitSw = 1;
    r.Conditions.ReptCalcSession = 5;
    r.TrialLog = {hit(59, 500),  hit(60, 300),  hit(200, 80),  hit(250, 100),
                  error(300, 1), error(361, 2), hit(362, 700), rejection(100)};
    computeStatistics(r);
    const ResultGroup& g = r.Statistics.EvalGroup;
    EXPECT_EQ(g.Count, 6);   // 60 .. 361
    EXPECT_EQ(g.Correct, 3); // 300, 100 and the rejection; the 80-ms press is not
    EXPECT_EQ(g.OeCount, 1);
    EXPECT_EQ(g.CeCount, 2);   // the 80-ms anticipation and the commission at 361
    EXPECT_EQ(g.RtMean, 200);  // (300 + 100) / 2; 80 is no sample, the rejection neither
    EXPECT_EQ(g.OeRate, 0.0f); // left to the minute summary
    // Position 0: all entries presented; the anticipation is not correct.
    EXPECT_EQ(r.Statistics.PosPresented[0], 8);
    EXPECT_EQ(r.Statistics.PosCorrect[0], 5);
    EXPECT_EQ(r.Statistics.PosRtCount[0], 4);
    // (500 + 300 + 100 + 700) / 4: the hits at 59 and 362 lie outside the window but still count
    // for the position.
    EXPECT_EQ(r.Statistics.PosRtMean[0], 400.0f);

    r.Conditions.CommissionTime = 0; // no anticipations at all
    computeStatistics(r);
    EXPECT_EQ(r.Statistics.EvalGroup.CeCount, 1);
    // The 80-ms press is now a sample: (300 + 80 + 100) / 3.
    EXPECT_EQ(r.Statistics.EvalGroup.RtMean, 160);
}

TEST(Statistics, MinuteBinsAndAnalysisArea)
{
    SessionRecord r;
    r.Conditions = conditions(600);
    r.Conditions.AreaStartTime = 60;
    // Seconds cut from the end of the run, not a point in time: 600 - 30 = 570, and an entry at
    // 570 is still inside.
    r.Conditions.AreaStopTime = 30;
    r.TrialLog = {hit(59, 400),  hit(60, 500),  hit(61, 301),  hit(62, 302),
                  error(119, 1), hit(570, 350), hit(571, 360), hit(3600, 999)};
    computeStatistics(r);
    const auto& bins = r.Statistics.MinuteBins;
    EXPECT_EQ(bins[0].Count, 1);
    EXPECT_EQ(bins[0].RtMean, 400); // a single sample: its value, no spread
    EXPECT_EQ(bins[0].RtSd, 0);
    EXPECT_EQ(bins[1].Count, 4); // Elapsed 60 belongs to minute 1
    EXPECT_EQ(bins[1].OeCount, 1);
    EXPECT_EQ(bins[1].RtMean, 367); // 1103 / 3, truncated
    // Population SD about the float mean 367.6667: sqrt((132.33^2 + 66.67^2 + 65.67^2) / 3) = 93.62
    EXPECT_EQ(bins[1].RtSd, 93);
    EXPECT_EQ(bins[9].Count, 2);
    EXPECT_EQ(bins[9].RtSd, 5);
    int binned = 0;
    for (const MinuteBin& b : bins) {
        binned += b.Count;
    }
    EXPECT_EQ(binned, 7); // Elapsed 3600 falls into no bin

    const ResultGroup& a = r.Statistics.AreaGroup; // 60 .. 570
    EXPECT_EQ(a.Count, 5);
    EXPECT_EQ(a.OeCount, 1);
    EXPECT_FLOAT_EQ(a.OeRate, 20.0f);
    EXPECT_EQ(a.RtMean, (500 + 301 + 302 + 350) / 4);
    // The spread is taken about the unrounded mean 363.25, although RtMean holds 363.
    const double m = static_cast<float>((500 + 301 + 302 + 350) / 4.0);
    const double sd = std::sqrt(
        ((500 - m) * (500 - m) + (301 - m) * (301 - m) + (302 - m) * (302 - m) + (350 - m) * (350 - m)) / 4);
    EXPECT_EQ(a.RtSd, static_cast<float>(sd));
    EXPECT_EQ(a.CorrectRateSd, 0.0f);

    r.Conditions.AreaStartTime = 500;
    r.Conditions.AreaStopTime = 200; // ends before it starts
    computeStatistics(r);
    EXPECT_EQ(r.Statistics.AreaGroup, ResultGroup{});
}

TEST(Statistics, PositionSumsAccumulateInFloat32)
{
    // Many samples with a non-integral mean: the squared deviations summed in a float-32 element
    // differ from a sum kept in double, so the fixture tells the two apart.
    SessionRecord r;
    r.Conditions = conditions(600);
    float sum = 0.0f;
    std::vector<int> samples;
    for (int i = 0; i < 1000; ++i) {
        // Values run from 150 to 762, so each one clears CommissionTime, and their sum stays below
        // 2^24, where a float holds whole numbers exactly. Only the squares lose precision.
        const int rt = 150 + (i * 7919) % 613;
        samples.push_back(rt);
        r.TrialLog.push_back(hit(i % 600, rt, 3));
        sum = static_cast<float>(static_cast<double>(sum) + rt);
    }
    r.TrialLog.push_back(hit(5, 50, 3)); // an anticipation: no sample
    const float mean = static_cast<float>(static_cast<double>(sum) / 1000);
    float squares = 0.0f;
    double squaresDouble = 0.0;
    for (int rt : samples) {
        const double d = rt - static_cast<double>(mean);
        squares = static_cast<float>(static_cast<double>(squares) + d * d);
        squaresDouble += d * d;
    }
    const float expectedSd = static_cast<float>(std::sqrt(static_cast<double>(squares) / 1000));
    // Guards the fixture: if both ways of summing gave the same SD, the check on PosRtSd would
    // prove nothing.
    ASSERT_NE(expectedSd, static_cast<float>(std::sqrt(squaresDouble / 1000)));

    computeStatistics(r);
    EXPECT_EQ(r.Statistics.PosRtCount[3], 1000);
    EXPECT_EQ(r.Statistics.PosPresented[3], 1001);
    EXPECT_EQ(r.Statistics.PosCorrect[3], 1000);
    EXPECT_EQ(r.Statistics.PosRtMean[3], mean);
    EXPECT_EQ(r.Statistics.PosRtSd[3], expectedSd);
    EXPECT_EQ(r.Statistics.PosRtSd[0], 0.0f);

    const SessionStatistics first = r.Statistics;
    computeStatistics(r); // a second computation gives the same figures
    EXPECT_EQ(r.Statistics, first);
}

TEST(Statistics, MinuteSummary)
{
    SessionRecord r;
    r.Conditions = conditions(600);
    r.Conditions.ReptFirstExitSw = 1;
    // Filled by hand, without computeStatistics, which would rebuild the bins from the empty log.
    // The fields are Count, Correct, RtMean, RtSd, OeCount and CeCount, in that order.
    auto& bins = r.Statistics.MinuteBins;
    bins[0] = {10, 0, 0, 0, 10, 0}; // minute 0 is left out
    bins[1] = {10, 9, 400, 40, 1, 0};
    bins[2] = {10, 7, 420, 60, 2, 1};
    bins[3] = {0, 0, 0, 0, 0, 0}; // empty minutes do not count
    bins[4] = {20, 20, 380, 20, 0, 0};
    bins[10] = {10, 0, 0, 0, 10, 0}; // beyond the end minute
    summariseMinutes(r);
    const ResultGroup& g = r.Statistics.EvalGroup;
    // Percentages are worked out per minute and then averaged, so each minute weighs the same:
    // 1/10, 2/10 and 0/20 give 10, where pooling 3 of 40 would give 7.5.
    EXPECT_FLOAT_EQ(g.OeRate, (10.0f + 20.0f + 0.0f) / 3);
    EXPECT_FLOAT_EQ(g.CeRate, 10.0f / 3);
    EXPECT_FLOAT_EQ(g.RtSd, 40.0f);
    const double mean = static_cast<float>((90.0 + 70.0 + 100.0) / 3);
    const double sd =
        std::sqrt(((90 - mean) * (90 - mean) + (70 - mean) * (70 - mean) + (100 - mean) * (100 - mean)) / 3);
    EXPECT_EQ(g.CorrectRateSd, static_cast<float>(sd));

    // Only one minute with presentations: the four fields stay 0.
    SessionRecord one;
    one.Conditions = r.Conditions;
    // Taken alone this minute would give an OeRate of 10, but at least two minutes with
    // presentations are needed.
    one.Statistics.MinuteBins[1] = {10, 9, 400, 40, 1, 0};
    one.Statistics.EvalGroup.OeRate = 7.0f; // stale values are cleared
    summariseMinutes(one);
    EXPECT_EQ(one.Statistics.EvalGroup, ResultGroup{});
}

TEST(Statistics, EmptyLogGivesAllZero)
{
    SessionRecord r;
    r.Conditions = conditions(600);
    // A stale count that has to be cleared although there is no entry to process.
    r.Statistics.EvalGroup.Count = 99;
    computeStatistics(r);
    summariseMinutes(r);
    EXPECT_EQ(r.Statistics, SessionStatistics{});
}

} // namespace
} // namespace owl
