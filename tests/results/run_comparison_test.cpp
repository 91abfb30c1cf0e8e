#include "results/run_comparison.h"

#include <gtest/gtest.h>

#include <cmath>

namespace owl {
namespace {

// Two runs with hand-set measures: 100 targets and 100 non-targets each, corrected rates H = F = 1/2.
ResultAnalysis handRun(double dPrime, double criterion)
{
    ResultAnalysis r;
    CptMeasures& m = r.measures;
    m.Targets = 100;
    m.NonTargets = 100;
    m.HitRate = 0.5;
    m.FalseAlarmRate = 0.5;
    m.DPrime = dPrime;
    m.Criterion = criterion;
    return r;
}

TEST(RunComparison, DetectionMeasuresUseTheBinomialStandardError)
{
    // phi(0)^2 = 1 / (2 pi), so Var(d') = 2 * .25 * 2 pi / 100 = pi / 100 in each run; the difference
    // 0.5 has SE sqrt(2 pi / 100) = .250663, z = 1.99471, p = .04607. Var(c) is a quarter of that.
    const RunComparison c = compareRuns(handRun(0, 0), handRun(0.5, 0.25));
    const MeasureComparison& d = c.measures[static_cast<std::size_t>(MeasureId::DPrime)];
    ASSERT_EQ(d.info->id, MeasureId::DPrime);
    ASSERT_TRUE(d.test);
    EXPECT_EQ(d.test->test, "reliable change (z)");
    EXPECT_NEAR(d.test->statistic.value(), 0.5 / std::sqrt(2 * M_PI / 100), 1e-9);
    EXPECT_NEAR(d.test->p, 0.04607, 1e-5);
    EXPECT_TRUE(d.beyondChance());
    const MeasureComparison& k = c.measures[static_cast<std::size_t>(MeasureId::Criterion)];
    ASSERT_TRUE(k.test);
    EXPECT_NEAR(k.test->statistic.value(), 0.25 / (0.5 * std::sqrt(2 * M_PI / 100)), 1e-9);
    EXPECT_NEAR(*k.diff, 0.25, 1e-12);

    // Runs without hits give their RT measures no value and no test.
    const MeasureComparison& rt = c.measures[static_cast<std::size_t>(MeasureId::HitRtMean)];
    EXPECT_FALSE(rt.a || rt.test || rt.beyondChance());
}

TEST(RunComparison, PanelFiguresKeepTheirTextsAndDifferInTheirDecimals)
{
    ResultAnalysis a;
    ResultAnalysis b;
    a.panel.CorrectRate = "91.0";
    b.panel.CorrectRate = "92.2";
    a.panel.Cv = "0.172";
    b.panel.Cv = "0.148";
    a.panel.RtMean = "....";
    b.panel.RtMean = "420";
    a.panel.OeRate = "   0 ";
    b.panel.OeRate = "2.5";
    const RunComparison c = compareRuns(a, b);
    EXPECT_DOUBLE_EQ(*c.panel[0].diff, 1.2); // rounded to the texts' one decimal, no float residue
    EXPECT_EQ(c.panel[0].decimals, 1);
    EXPECT_DOUBLE_EQ(*c.panel[7].diff, -0.024);
    EXPECT_FALSE(c.panel[2].diff); // "...." has no number
    EXPECT_DOUBLE_EQ(*c.panel[4].diff, 2.5);
}

TEST(RunComparison, TaskDifferenceNamesTheFirstFieldThatDiffers)
{
    ConditionsSnapshot a;
    a.CondType = 2;
    a.TargetAppear = 500;
    ConditionsSnapshot b = a;
    b.MonitorSize = 21;   // a display choice, not the task
    b.AreaStartTime = 60; // so is the analysis area
    EXPECT_FALSE(taskDifference(a, b));
    b.TargetAppear = 200;
    bool taskOnly = true;
    EXPECT_EQ(taskDifference(a, b, &taskOnly), "TargetAppear 500 / 200");
    EXPECT_FALSE(taskOnly);
    b.CondType = 12;
    EXPECT_EQ(taskDifference(a, b, &taskOnly), "CondType 2 / 12");
    EXPECT_TRUE(taskOnly);
}

} // namespace
} // namespace owl
