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

TEST(RunComparison, DifferencesAreThoseOfTheFiguresShownWithIntervalsInTheirUnits)
{
    // Hit RTs of 408.25 and 414.64 ms print as 408.3 and 414.6: the difference printed is +6.3 (of
    // the printed figures), not the +6.4 of the unrounded ones.
    ResultAnalysis a;
    ResultAnalysis b;
    a.measures.HitRtMean = 408.25;
    b.measures.HitRtMean = 414.64;
    a.measures.HitRtSamples = {400, 416.5};
    b.measures.HitRtSamples = {410, 419.28};
    // 10 of 50 omissions against 5 of 50: -10 percentage points, interval in points too.
    a.measures.Targets = b.measures.Targets = 50;
    a.measures.Omissions = 10;
    b.measures.Omissions = 5;
    const RunComparison c = compareRuns(a, b);
    const MeasureComparison& rt = c.measures[static_cast<std::size_t>(MeasureId::HitRtMean)];
    EXPECT_NEAR(*rt.diff, 6.39, 1e-9);
    EXPECT_DOUBLE_EQ(*rt.shownDiff, 6.3);
    EXPECT_EQ(rt.changeText(), "悪化");
    const MeasureComparison& om = c.measures[static_cast<std::size_t>(MeasureId::OmissionRate)];
    EXPECT_DOUBLE_EQ(*om.shownDiff, -10.0);
    EXPECT_EQ(om.changeText(), "改善");
    ASSERT_TRUE(om.test && om.test->ci);
    const Interval points = newcombeInterval(10, 50, 5, 50);
    EXPECT_DOUBLE_EQ(om.test->ci->low, 100 * points.low);
    EXPECT_DOUBLE_EQ(om.test->ci->high, 100 * points.high);
    EXPECT_LT(om.test->ci->low, -10);
    EXPECT_GT(om.test->ci->high, -10);
}

TEST(RunComparison, OneSubjectByTheFileNameAndWhatTheFilesHoldOfThem)
{
    const auto run = [](const char* sex, int ageYear, int ageMonth, std::uint16_t year, std::uint16_t month) {
        ResultAnalysis r;
        r.record.SubjectBlock.Sex = sex;
        r.record.SubjectBlock.AgeYear = static_cast<std::uint16_t>(ageYear);
        r.record.SubjectBlock.AgeMonth = static_cast<std::uint16_t>(ageMonth);
        r.record.Start = {year, month, 10, 9, 0, 0};
        return r;
    };
    const ResultAnalysis first = run("F", 8, 3, 2026, 1);
    const struct {
        const char* name;
        const char* nameA;
        const char* nameB;
        ResultAnalysis later;
        SubjectMatch match;
        const char* reason; // a part of it
    } cases[] = {
        {"same ID, half a year on", "PC1A7-2026-01100900.OWL", "PC1A7-2026-07100900.OWL",
         run("F", 8, 9, 2026, 7), SubjectMatch::Same, ""},
        {"age typed in years", "PC1A7-2026-01100900.OWL", "PC1A7-2026-07100900.OWL", run("F", 8, 0, 2026, 7),
         SubjectMatch::Same, ""},
        {"sex not given later", "PC1A7-2026-01100900.OWL", "PC1A7-2026-07100900.OWL", run("0", 8, 9, 2026, 7),
         SubjectMatch::Same, ""},
        {"another ID", "PC1A7-2026-01100900.OWL", "PC1A8-2026-07100900.OWL", run("F", 8, 9, 2026, 7),
         SubjectMatch::Different, "PC1A7 / PC1A8"},
        {"same ID, other sex", "PC1A7-2026-01100900.OWL", "PC1A7-2026-07100900.OWL", run("M", 8, 9, 2026, 7),
         SubjectMatch::Different, "性別"},
        {"same ID, an adult", "PC1A7-2026-01100900.OWL", "PC1A7-2026-07100900.OWL", run("F", 35, 0, 2026, 7),
         SubjectMatch::Different, "年齢"},
        {"renamed file", "PC1A7-2026-01100900.OWL", "baseline.OWL", run("F", 8, 9, 2026, 7),
         SubjectMatch::Unknown, "baseline.OWL"},
        // Every fact that disagrees is told, not the first alone.
        {"another ID, sex and age", "PC1A7-2026-01100900.OWL", "PC1A8-2026-07100900.OWL", run("M", 35, 0, 2026, 7),
         SubjectMatch::Different, "PC1A7 / PC1A8)。性別が違います(女 / 男)。年齢が"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SubjectCheck check = checkSameSubject(c.nameA, first, c.nameB, c.later);
        EXPECT_EQ(check.match, c.match);
        EXPECT_NE(check.reason.find(c.reason), std::string::npos) << check.reason;
        EXPECT_EQ(check.reason.empty(), c.match == SubjectMatch::Same);
        // The reason a masked page shows names no ID.
        EXPECT_EQ(check.maskedReason.empty(), c.match == SubjectMatch::Same);
        EXPECT_EQ(check.maskedReason.find("PC1A"), std::string::npos) << check.maskedReason;
        EXPECT_EQ(check.idDiffers, std::string(c.nameB).starts_with("PC1A8"));
    }
    EXPECT_STREQ(comparisonTitle(true), "前回との比較");
    EXPECT_STREQ(comparisonTitle(false), "2回の結果の比較");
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
