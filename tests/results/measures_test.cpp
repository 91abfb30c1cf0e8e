#include "results/measures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace owl {
namespace {

TrialEntry entry(int elapsed, int outcome, int errorKind, int reactionTime)
{
    TrialEntry e;
    e.Elapsed = elapsed;
    e.Outcome = static_cast<std::uint16_t>(outcome);
    e.ErrorKind = static_cast<std::uint16_t>(errorKind);
    e.ReactionTime = reactionTime;
    return e;
}

// Three minutes: hits of 300 and 500 ms, an anticipation of 80 ms, an omission, a commission and two
// correct rejections in minute 0; hits of 400 and 600 ms in minute 1; a hit of 700 ms in minute 2;
// and a presentation of task type "none" that counts nowhere.
SessionRecord threeMinuteRecord()
{
    SessionRecord r;
    r.Conditions.TotalTaskTime = 180;
    r.Conditions.CommissionTime = 100;
    r.TrialLog = {entry(2, 2, 0, 300),   entry(5, 2, 0, 500),   entry(8, 2, 0, 80), entry(11, 1, 1, 0),
                  entry(14, 1, 2, 0),    entry(17, 2, 0, 0),    entry(20, 2, 0, 0), entry(60, 2, 0, 400),
                  entry(100, 2, 0, 600), entry(150, 2, 0, 700), entry(170, 0, 0, 0)};
    return r;
}

TEST(Measures, InverseNormalMatchesKnownQuantiles)
{
    EXPECT_NEAR(inverseNormal(0.5), 0.0, 1e-15);
    EXPECT_NEAR(inverseNormal(0.975), 1.9599639845400536, 1e-12);
    EXPECT_NEAR(inverseNormal(0.001), -3.090232306167813, 1e-12);
    EXPECT_NEAR(inverseNormal(1e-10), -6.361340902404056, 1e-9);
    EXPECT_NEAR(inverseNormal(0.3) + inverseNormal(0.7), 0.0, 1e-14);
}

TEST(Measures, CountsRatesAndSignalDetection)
{
    const CptMeasures m = computeMeasures(threeMinuteRecord());
    EXPECT_EQ(m.WindowFrom, 0);
    EXPECT_EQ(m.WindowTo, 180);
    EXPECT_EQ(m.Targets, 7);
    EXPECT_EQ(m.NonTargets, 3);
    EXPECT_EQ(m.Hits, 5);
    EXPECT_EQ(m.Anticipations, 1);
    EXPECT_EQ(m.Omissions, 1);
    EXPECT_EQ(m.Commissions, 1);
    EXPECT_EQ(m.CorrectRejections, 2);
    EXPECT_DOUBLE_EQ(m.HitRate, 5.5 / 8);
    EXPECT_DOUBLE_EQ(m.FalseAlarmRate, 1.5 / 4);
    EXPECT_NEAR(m.DPrime, 0.8074157750790445, 1e-12);
    EXPECT_NEAR(m.Criterion, -0.08506852357514713, 1e-12);
    EXPECT_NEAR(m.Beta, 0.9336201007294459, 1e-12);
    ASSERT_TRUE(m.HitRtMean && m.HitRtSd && m.HitRtSe && m.HitRtSlope);
    EXPECT_DOUBLE_EQ(*m.HitRtMean, 500.0);
    EXPECT_NEAR(*m.HitRtSd, std::sqrt(20000.0), 1e-9);     // population form
    EXPECT_NEAR(*m.HitRtSe, std::sqrt(25000.0 / 5), 1e-9); // sample SD over sqrt(n)
    EXPECT_NEAR(*m.HitRtSlope, 150.0, 1e-9);               // minute means 400, 500, 700
    // Fitted 383.3, 533.3, 683.3: residuals 16.7, -33.3, 16.7, RSS 5000/3 over 1 df, Sxx 2.
    ASSERT_TRUE(m.HitRtSlopeSe);
    EXPECT_EQ(m.SlopeMinutes, 3);
    EXPECT_NEAR(*m.HitRtSlopeSe, std::sqrt(5000.0 / 3 / 2), 1e-9);
    EXPECT_EQ(m.HitRtSamples, (std::vector<double>{300, 500, 400, 600, 700}));
}

TEST(Measures, EvaluationWindowAndCommissionTimeApply)
{
    SessionRecord r = threeMinuteRecord();
    r.Conditions.ReptFirstExitSw = 1; // minute 0 left out
    CptMeasures m = computeMeasures(r);
    EXPECT_EQ(m.WindowFrom, 60);
    EXPECT_EQ(m.Targets, 3);
    EXPECT_EQ(m.NonTargets, 0);
    EXPECT_DOUBLE_EQ(m.FalseAlarmRate, 0.5);
    EXPECT_NEAR(*m.HitRtMean, 1700.0 / 3, 1e-9);
    EXPECT_NEAR(*m.HitRtSlope, 200.0, 1e-9);
    EXPECT_FALSE(m.HitRtSlopeSe); // two minutes leave no residual degree of freedom

    r = threeMinuteRecord();
    r.Conditions.CommissionTime = 0; // no anticipations: the 80-ms press is a hit
    m = computeMeasures(r);
    EXPECT_EQ(m.Hits, 6);
    EXPECT_EQ(m.Anticipations, 0);
    EXPECT_NEAR(*m.HitRtMean, 2580.0 / 6, 1e-9);
}

TEST(Measures, FiguresWithoutBasisStayUnset)
{
    SessionRecord r;
    r.Conditions.TotalTaskTime = 600;
    CptMeasures m = computeMeasures(r); // nothing logged
    EXPECT_EQ(m.Targets, 0);
    EXPECT_DOUBLE_EQ(m.HitRate, 0.5);
    EXPECT_DOUBLE_EQ(m.DPrime, 0.0);
    EXPECT_DOUBLE_EQ(m.Beta, 1.0);
    EXPECT_FALSE(m.HitRtMean || m.HitRtSd || m.HitRtSe || m.HitRtSlope);

    r.TrialLog = {entry(10, 2, 0, 350), entry(20, 1, 1, 0)}; // one hit in one minute
    m = computeMeasures(r);
    ASSERT_TRUE(m.HitRtMean);
    EXPECT_DOUBLE_EQ(*m.HitRtMean, 350.0);
    EXPECT_FALSE(m.HitRtSd || m.HitRtSe || m.HitRtSlope);
}

TEST(Measures, SlopeLeavesOutAMinuteWithFewerThanThirtySecondsOfTheWindow)
{
    // Hits of 400, 500 and 600 ms in minutes 0 to 2 (slope 100 ms/min, SE 0), then a hit of 2000 ms
    // at second `lastHit`. The last minute joins the fit only when 30 s or more of it lie in the window
    // (and in the run, when it stopped early).
    const struct {
        const char* name;
        int totalTaskTime, reptCalcSession, autoAppearSw, autoAppearStart, lastHit, lastOnset;
        int minutes, leftOut;
    } cases[] = {
        // ReptCalcSession 3 ends the window at 181: the minute of 180 holds two seconds of it.
        {"set minutes, end second alone", 600, 3, 0, 0, 180, 599, 3, 1},
        // Progressive exposure from minute 3 ends the window at 180, its end second included.
        {"progressive exposure", 300, 0, 1, 3, 180, 299, 3, 1},
        // The window counts whole seconds of Elapsed, both ends included: 180 to 207 or 208 is 29.
        {"run of 208 s: 29 s of minute 3", 208, 0, 0, 0, 200, 207, 3, 1},
        {"run of 209 s: 30 s of minute 3", 209, 0, 0, 0, 200, 208, 4, 0},
        // Planned for 600 s, stopped at 195 s: minute 3 had 16 s.
        {"ended early", 600, 0, 0, 0, 190, 195, 3, 1},
        {"ended early after 40 s of minute 3", 600, 0, 0, 0, 215, 220, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRecord r;
        r.Conditions.TotalTaskTime = c.totalTaskTime;
        r.Conditions.ReptCalcSession = c.reptCalcSession;
        r.Conditions.AutoAppearTimeSw = c.autoAppearSw;
        r.Conditions.AutoAppearStart = c.autoAppearStart;
        r.Conditions.TargetAppear = 500;
        r.Conditions.TargetInterval = 1000;
        r.TrialLog = {entry(10, 2, 0, 400), entry(70, 2, 0, 500), entry(130, 2, 0, 600),
                      entry(c.lastHit, 2, 0, 2000), entry(c.lastOnset, 2, 0, 0)};
        const CptMeasures m = computeMeasures(r);
        EXPECT_EQ(m.SlopeMinutes, c.minutes);
        EXPECT_EQ(m.SlopeMinutesLeftOut, c.leftOut);
        ASSERT_TRUE(m.HitRtSlope && m.HitRtSlopeSe);
        if (c.leftOut == 1) {
            EXPECT_NEAR(*m.HitRtSlope, 100.0, 1e-9);
            EXPECT_NEAR(*m.HitRtSlopeSe, 0.0, 1e-9);
        } else {
            EXPECT_GT(*m.HitRtSlope, 300.0); // the slow minute is in the fit
        }
        EXPECT_EQ(m.Hits, c.lastHit <= m.WindowTo ? 4 : 3) << "the hit still counts everywhere else";
    }
}

} // namespace
} // namespace owl
