#include "results/decimal_text.h"
#include "results/reference_norms.h"
#include "results/result_analysis.h"
#include "results/result_export.h"
#include "results/run_comparison.h"
#include "results/statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace owl {
namespace {

// A 600-s run of the preset with its first minute out of the window: one presentation every 1.5 s
// to `lastOnset` (the last at it), targets and non-targets in turn; hits slow by 12 ms a minute (a vigilance
// decrement), every fifth target missed, every seventh non-target pressed. Statistics as at the end.
ResultAnalysis run(int lastOnset, int slowing = 12)
{
    SessionRecord r;
    r.Conditions.CondType = 12;
    r.Conditions.PositionNum = 2;
    r.Conditions.TargetAppear = 500;
    r.Conditions.TargetInterval = 1000;
    r.Conditions.TargetRate = 50;
    r.Conditions.TotalTaskTime = 600;
    r.Conditions.ReptFirstExitSw = 1;
    r.Conditions.CommissionTime = 100;
    r.Start = {2026, 3, 7, 9, 5, 42};
    r.SubjectBlock.AgeYear = 8;
    r.SubjectBlock.Sex = "F";
    for (int i = 0; i * 3 / 2 <= lastOnset + 1; ++i) {
        TrialEntry e;
        e.Elapsed = std::min(i * 3 / 2, lastOnset); // the last one at lastOnset
        e.TrialNo = i + 1;
        e.Kind = i % 2 == 0 ? 1 : 0;
        if (e.Kind == 1 && i % 10 == 0) {
            e.Outcome = 1;
            e.ErrorKind = 1;
        } else if (e.Kind == 1) {
            e.Outcome = 2;
            e.ReactionTime = 380 + slowing * (e.Elapsed / 60) + (i * 37) % 90;
        } else if (i % 14 == 1) {
            e.Outcome = 1;
            e.ErrorKind = 2;
        } else {
            e.Outcome = 2;
        }
        r.TrialLog.push_back(e);
    }
    computeStatistics(r);
    summariseMinutes(r);
    ResultFileContent content;
    content.record = r;
    return analyseResult(content);
}

const MeasureComparison& row(const RunComparison& c, MeasureId id)
{
    for (const MeasureComparison& m : c.measures)
        if (m.info->id == id)
            return m;
    throw std::logic_error("no row");
}

// Runs that end early at different points against full runs: the measures and their tests are over
// the part both covered, which the comparison says in one line; runs of one length compare whole.
TEST(ComparisonWindow, MeasuresAreOverThePartBothRunsCovered)
{
    const struct {
        const char* name;
        int lastA;
        int lastB;
        bool differs;
        int to;
        int shorter;
        const char* text;
    } cases[] = {
        {"full and full", 598, 599, false, 600, 0, ""},
        {"ended at 197 against full", 197, 599, true, 197, 0,
         "比較は両方の回が行った 60～197 秒で行っています"},
        {"full against ended at 197", 599, 197, true, 197, 1,
         "比較は両方の回が行った 60～197 秒で行っています"},
        {"ended at 197 and at 350", 350, 197, true, 197, 1,
         "比較は両方の回が行った 60～197 秒で行っています"},
        {"ended at 350 and at 420", 350, 420, true, 350, 0,
         "比較は両方の回が行った 60～350 秒で行っています"},
        {"both ended at 350", 350, 350, false, 350, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ResultAnalysis a = run(c.lastA);
        const ResultAnalysis b = run(c.lastB, 20);
        const RunComparison cmp = compareRuns(a, b);
        EXPECT_EQ(cmp.window.differs, c.differs);
        EXPECT_EQ(cmp.window.From, 60);
        EXPECT_EQ(cmp.window.To, c.to);
        EXPECT_EQ(cmp.window.shorter, c.shorter);
        EXPECT_EQ(commonWindowText(cmp, a, b), c.text);
        EXPECT_EQ(ownWindowsText(cmp, a, b, "前回", "今回").empty(), !c.differs);
        // Each side is the run's own log over the common window; no presentation after it counts.
        for (const auto& [analysis, measures] :
             {std::pair{&a, &cmp.measuresA}, std::pair{&b, &cmp.measuresB}}) {
            const CptMeasures own = computeMeasures(analysis->record, 60, c.to);
            EXPECT_EQ(measures->Presentations, own.Presentations);
            EXPECT_EQ(measures->Hits, own.Hits);
            EXPECT_EQ(measures->SlopeMinutes, own.SlopeMinutes);
            int inWindow = 0;
            for (const TrialEntry& e : analysis->record.TrialLog)
                inWindow += e.Elapsed >= 60 && e.Elapsed <= c.to ? 1 : 0;
            EXPECT_EQ(measures->Presentations, inWindow);
        }
        // A run of the common window's length keeps its own measures.
        const bool aShorter = c.shorter == 0;
        EXPECT_EQ((aShorter ? cmp.measuresA : cmp.measuresB).Presentations,
                  (aShorter ? a : b).measures.Presentations);
        // The panel's figures stay each run's own.
        EXPECT_EQ(cmp.panel[0].a, a.panel.CorrectRate);
        EXPECT_EQ(cmp.panel[0].b, b.panel.CorrectRate);
        const MeasureComparison& rate = row(cmp, MeasureId::CorrectRate);
        ASSERT_TRUE(rate.a && rate.b && rate.test);
        EXPECT_DOUBLE_EQ(*rate.b, 100.0 * cmp.measuresB.Correct / cmp.measuresB.Presentations);
    }
}

// The early end's later minutes are no part of the slope of either run: a minute with under 30 s of
// the common window (180-197 s) is left out of both, so both slopes are over minutes 1 and 2.
TEST(ComparisonWindow, TheSlopeOfBothRunsIsOverTheSameMinutes)
{
    const RunComparison cmp = compareRuns(run(197), run(599, 20));
    EXPECT_EQ(cmp.measuresA.SlopeMinutes, 2);
    EXPECT_EQ(cmp.measuresB.SlopeMinutes, 2);
    EXPECT_EQ(cmp.measuresB.SlopeMinutesLeftOut, 1);
    // Two minutes give a slope but no error: the slope is not tested, and the reason says so.
    const MeasureComparison& slope = row(cmp, MeasureId::HitRtSlope);
    EXPECT_TRUE(slope.a && slope.b);
    EXPECT_FALSE(slope.test);
    EXPECT_NE(slope.noTestReason.find("3つ"), std::string::npos) << slope.noTestReason;
}

// Over its full window the measures count the presentations and correct answers the panel's
// statistics count, so the correct rate is the same figure either way.
TEST(ComparisonWindow, TheCorrectRateIsThatOfTheRecordsStatistics)
{
    for (const int last : {599, 350, 197}) {
        const ResultAnalysis r = run(last);
        EXPECT_EQ(r.measures.Presentations, r.record.Statistics.EvalGroup.Count) << last;
        EXPECT_EQ(r.measures.Correct, r.record.Statistics.EvalGroup.Correct) << last;
    }
}

// A run that ended early is placed in the reference group with the warning the dialog gives, so the
// printed section and JSON carry it too.
TEST(ComparisonWindow, AnEarlyRunsPlacementKeepsTheShortWindowWarning)
{
    std::vector<NormsInput> inputs;
    for (int i = 0; i < 10; ++i)
        inputs.push_back({"PC-" + std::to_string(i) + "-2026-03070905.OWL", run(599, 8 + i)});
    const NormsBuildResult built = buildNorms(inputs, defaultAgeBands(), false);
    ASSERT_TRUE(built.ok) << built.error;
    const NormsLookup early = lookupNorms(built.norms, run(197));
    ASSERT_TRUE(early.matched);
    EXPECT_NE(early.Message.find("短い集計区間の値を参照群と比べています"), std::string::npos)
        << early.Message;
    EXPECT_NE(early.Message.find(kTooFewRunsText), std::string::npos) << early.Message;
    const NormsLookup whole = lookupNorms(built.norms, run(599));
    EXPECT_EQ(whole.Message, kTooFewRunsText);
}

TEST(DecimalText, RoundsHalfAwayFromZeroOnTheDigitsItPrints)
{
    const struct {
        double value;
        int decimals;
        bool sign;
        const char* text;
    } cases[] = {
        {424.25, 1, false, "424.3"}, // exact in binary: printf's half-to-even would give 424.2
        {-424.25, 1, false, "-424.3"},
        {0.15, 1, false, "0.2"},   // the double is just below 0.15; it reads as 0.15
        {1.005, 2, false, "1.01"}, //
        {2.675, 2, false, "2.68"},
        {0.5, 0, false, "1"},
        {99.5, 0, false, "100"},
        {9.96, 1, false, "10.0"},
        {999.95, 1, true, "+1000.0"},
        {-0.04, 1, true, "0.0"}, // no sign on a figure that rounds to zero
        {0.0, 2, true, "0.00"},
        {68.65, 1, true, "+68.7"},
        {3.0, 0, false, "3"},
        {1e-7, 3, false, "0.000"},
        {NAN, 1, false, "...."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decimalText(c.value, c.decimals, c.sign), c.text) << c.value;
    }
    EXPECT_DOUBLE_EQ(roundedHalfAway(424.25, 1), 424.3);
    // A printed difference is the difference of the printed figures: 424.25 - 355.64 prints as
    // 424.3 - 355.6 = +68.7.
    const MeasureInfo& rt = measureInfo(MeasureId::HitRtMean);
    EXPECT_EQ(
        decimalText(roundedToShown(rt, roundedToShown(rt, 424.25) - roundedToShown(rt, 355.64)), 1, true),
        "+68.7");
}

TEST(DecimalText, PercentileRanksAtTheGroupsEdgesReadAsBeyondIt)
{
    EXPECT_EQ(percentileText(0.4), "<1");
    EXPECT_EQ(percentileText(0.5), "1"); // half away from zero, not "0"
    EXPECT_EQ(percentileText(37.5), "38");
    EXPECT_EQ(percentileText(99.4), "99");
    EXPECT_EQ(percentileText(99.5), ">99"); // rounds to 100, which no run is
}

} // namespace
} // namespace owl

namespace owl {
namespace {

// Every measure of the table has a value exactly where its basis rule gives one, and says why not
// otherwise: d′ of a run without targets is no figure in any output.
TEST(MeasureTable, AValueIsGivenExactlyWhereItsBasisIs)
{
    CptMeasures none;
    CptMeasures noTargets;
    noTargets.Presentations = noTargets.NonTargets = 40;
    noTargets.Correct = noTargets.CorrectRejections = 38;
    noTargets.Commissions = 2;
    const CptMeasures full = run(599).measures;
    for (const MeasureInfo& info : measureTable()) {
        SCOPED_TRACE(info.key);
        EXPECT_NE(*noBasisText(info.basis), '\0');
        EXPECT_NE(*info.meaning, '\0');
        for (const CptMeasures* m : std::initializer_list<const CptMeasures*>{&none, &noTargets, &full})
            EXPECT_EQ(measureValue(*m, info.id).has_value(), hasBasis(*m, info.basis));
        EXPECT_TRUE(measureValue(full, info.id).has_value());
    }
    for (const MeasureId id :
         {MeasureId::DPrime, MeasureId::Criterion, MeasureId::Beta, MeasureId::OmissionRate})
        EXPECT_FALSE(measureValue(noTargets, id));
    EXPECT_DOUBLE_EQ(*measureValue(noTargets, MeasureId::CommissionRate), 5.0);
    // One name everywhere, and the measures of each use in the table's words.
    EXPECT_EQ(labelWithUnit(measureInfo(MeasureId::DPrime)), "d′(弁別力)");
    EXPECT_EQ(labelWithUnit(measureInfo(MeasureId::HitRtSlope)), "正反応時間の傾き(ms/分)");
    EXPECT_EQ(meaningText(measureInfo(MeasureId::AnticipationRate), 150).rfind("標的に 150 ms 未満", 0),
              0u);
    EXPECT_EQ(runMeasures().size(), 9u);
    EXPECT_EQ(reportedMeasures().size(), 8u);
    EXPECT_EQ(favourableWaysText().find("正答率・d′(弁別力) は高いほど"), 0u) << favourableWaysText();
}

} // namespace
} // namespace owl

namespace owl {
namespace {

// The summary CSV carries every measure of the table, the old columns where they were, and leaves a
// measure empty where the screens show "....": d′ of a run without targets, RTs of a run without hits.
TEST(MeasureTable, TheSummaryCsvHasEveryMeasureAndNoFigureWithoutBasis)
{
    std::vector<std::string> header;
    std::stringstream names(summaryCsvHeader().substr(3)); // after the byte-order mark
    for (std::string name; std::getline(names, name, ',');)
        header.push_back(name.substr(0, name.find('\r')));
    const auto column = [&](const char* key) {
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), key) - header.begin());
    };
    for (const MeasureInfo& info : measureTable())
        EXPECT_LT(column(info.key), header.size()) << info.key;
    EXPECT_EQ(column("Criterion"), column("DPrime") + 1);
    EXPECT_EQ(column("HitRtSlope"), column("DPrime") + 6);

    ResultAnalysis none;
    none.measures.Presentations = none.measures.NonTargets = 20;
    none.measures.Correct = none.measures.CorrectRejections = 20;
    std::vector<std::string> cells;
    std::stringstream row(summaryCsvRow("PC-A7-2026-03070905.OWL", none));
    for (std::string cell; std::getline(row, cell, ',');)
        cells.push_back(cell.substr(0, cell.find('\r')));
    ASSERT_EQ(cells.size(), header.size());
    for (const char* key :
         {"DPrime", "Criterion", "Beta", "OmissionRate", "HitRtMean", "HitRtSd", "HitRtSlope"})
        EXPECT_EQ(cells[column(key)], "") << key;
    EXPECT_EQ(cells[column("CommissionRate")], "0");
    EXPECT_EQ(cells[column("CorrectRate")], "100");
}

} // namespace
} // namespace owl
