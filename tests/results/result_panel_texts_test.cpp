#include "basis_runs.h"
#include "results/result_panel_texts.h"
#include "results/statistics.h"

#include <cstdlib>

#include <gtest/gtest.h>
#include <limits>

namespace owl {
namespace {

using test::BasisCase;
using test::basisCases;
using test::finishedRecord;
using test::simulatedRun;

TEST(ResultPanelTexts, WithoutResultOnlyTheBareTitle)
{
    const SessionRecord r = finishedRecord();
    // A null record and a record flagged as having no result must look the same. TaskName is
    // absent here rather than empty, unlike the other texts.
    for (const PanelTexts& t : {resultPanelTexts(nullptr, true), resultPanelTexts(&r, false)}) {
        EXPECT_EQ(t.Title, "結果表示");
        EXPECT_FALSE(t.TaskName.has_value());
        EXPECT_FALSE(t.RangeEnabled);
        for (const std::string* s : {&t.Range, &t.Condition, &t.CorrectRate, &t.CorrectRateSd, &t.RtMean,
                                     &t.RtSd, &t.Cv, &t.OeRate, &t.CeRate, &t.TotalError})
            EXPECT_EQ(*s, "");
    }
}

TEST(ResultPanelTexts, PracticeRecordShowsNoFigure)
{
    // A practice record has logged presentations but no statistics: nothing it shows was computed.
    SessionRecord r = finishedRecord();
    r.TrialLog.resize(20);
    const PanelTexts t = resultPanelTexts(&r, true);
    EXPECT_EQ(t.Title, "結果表示 [2026/03/07 09:05  年齢 8Y11M ]");
    EXPECT_EQ(t.TaskName, "成人標準２(10分 連続 5×5)");
    EXPECT_TRUE(t.RangeEnabled);
    EXPECT_EQ(t.Condition, " 5×5分割  提示時間=0.20s  待ち時間=1.30s 割合=50 ");
    for (const std::string& s :
         {t.CorrectRate, t.RtMean, t.Cv, t.RtSd, t.CorrectRateSd, t.OeRate, t.CeRate, t.TotalError})
        EXPECT_EQ(s, "....");
    EXPECT_EQ(t.MissingNote, "....: 提示なし");
}

// Short, early-ended and long runs: a figure without basis reads "...." with its reason, never 0.
TEST(ResultPanelTexts, FiguresWithoutBasisAreNeverZero)
{
    for (const BasisCase& c : basisCases()) {
        SCOPED_TRACE(c.name);
        const SessionRecord r = simulatedRun(c.total, c.lastOnset, c.firstExit);
        const PanelTexts t = resultPanelTexts(&r, true);
        EXPECT_EQ(t.Range, c.range);
        EXPECT_EQ(t.MissingNote, c.note);
        EXPECT_EQ(t.EarlyEnd, c.earlyEnd);
        EXPECT_EQ(t.MinutesNote, c.minutes);
        EXPECT_NE(t.CorrectRate, "....");
        EXPECT_NE(t.RtMean, "....");
        for (const std::string* s : {&t.CorrectRateSd, &t.OeRate, &t.CeRate, &t.TotalError, &t.RtSd, &t.Cv}) {
            if (c.minuteFigures) {
                EXPECT_NE(*s, "....");
                // Every run here has errors; its whole minutes may share one correct rate.
                if (s != &t.CorrectRateSd) {
                    EXPECT_GT(std::strtod(s->c_str(), nullptr), 0.0) << *s;
                }
            } else {
                EXPECT_EQ(*s, "....");
            }
        }
        EXPECT_EQ(t.Figures.OeRate.computed(), c.minuteFigures);
        if (!c.minuteFigures) {
            EXPECT_EQ(t.Figures.OeRate.missing, MissingBasis::TooFewMinutes);
        }
    }
}

// The last few seconds of a run ended early are no minute: the summary is that of the whole minutes.
TEST(ResultPanelTexts, AFragmentOfAMinuteIsLeftOutOfTheMinuteSummary)
{
    const SessionRecord early = simulatedRun(600, 197, 1); // minute 3 holds onsets 180-196 s
    SessionRecord whole = early;
    std::erase_if(whole.TrialLog, [](const TrialEntry& e) { return e.Elapsed >= 180; });
    whole.Conditions.TotalTaskTime = 180;
    computeStatistics(whole);
    summariseMinutes(whole);
    ASSERT_GT(early.Statistics.MinuteBins[3].Count, 0);
    EXPECT_EQ(summaryMinutes(early), (MinuteRange{1, 3}));
    for (auto field :
         {&ResultGroup::OeRate, &ResultGroup::CeRate, &ResultGroup::CorrectRateSd, &ResultGroup::RtSd})
        EXPECT_EQ(early.Statistics.EvalGroup.*field, whole.Statistics.EvalGroup.*field);
    const PanelFigures f = panelFigures(early);
    EXPECT_EQ(f.SummarisedMinutes, 2);
    EXPECT_EQ(f.LeftOutMinute, 3);
    EXPECT_EQ(f.LeftOutSeconds, 17);
    EXPECT_FALSE(minuteSummarised(f, 0)); // before the window
    EXPECT_TRUE(minuteSummarised(f, 1));
    EXPECT_TRUE(minuteSummarised(f, 2));
    EXPECT_FALSE(minuteSummarised(f, 3));
    // The correct rate is still over every presentation of the window, the fragment's included.
    EXPECT_EQ(early.Statistics.EvalGroup.Count,
              whole.Statistics.EvalGroup.Count + early.Statistics.MinuteBins[3].Count);
}

TEST(ResultPanelTexts, EvaluationWindowFigures)
{
    SessionRecord r = simulatedRun(600, 598, 1);
    ResultGroup& g = r.Statistics.EvalGroup;
    g.Count = 540;
    g.Correct = 405;
    g.RtMean = 412;
    g.RtSd = 81.25f;
    g.CorrectRateSd = 3.456f;
    g.OeRate = 6.0f;
    g.CeRate = 8.0f;
    const PanelTexts t = resultPanelTexts(&r, true);
    EXPECT_EQ(t.CorrectRate, "75.0");
    EXPECT_EQ(t.RtMean, "412");
    EXPECT_EQ(t.RtSd, "81.3"); // 81.25 is exact: half away from zero, as every output rounds
    EXPECT_EQ(t.Cv, "0.197");
    EXPECT_EQ(t.CorrectRateSd, "3.46");
    EXPECT_EQ(t.OeRate, "6.0");
    EXPECT_EQ(t.CeRate, "8.0");
    EXPECT_EQ(t.TotalError, "10.0");
    EXPECT_EQ(t.MissingNote, "");

    g.OeRate = 0.15f; // widened it is 0.15000000596..., so it rounds up; the double 0.15 would not
    EXPECT_EQ(resultPanelTexts(&r, true).OeRate, "0.2");
}

// Minutes of equal correct rates have no spread, yet their errors are still errors.
TEST(ResultPanelTexts, EqualMinutesStillShowTheirErrorRates)
{
    SessionRecord r = simulatedRun(120, 118);
    for (int m : {0, 1}) {
        MinuteBin& bin = r.Statistics.MinuteBins[static_cast<std::size_t>(m)];
        bin.Count = 30;
        bin.Correct = 27;
        bin.OeCount = 3;
        bin.CeCount = 0;
    }
    summariseMinutes(r);
    ASSERT_EQ(r.Statistics.EvalGroup.CorrectRateSd, 0.0f);
    const PanelTexts t = resultPanelTexts(&r, true);
    EXPECT_EQ(t.CorrectRateSd, "0.00");
    EXPECT_EQ(t.OeRate, "10.0");
    EXPECT_EQ(t.CeRate, "0.0");
    EXPECT_EQ(t.TotalError, "10.0");
}

TEST(ResultPanelTexts, AMinuteWithoutItsOwnSdLeavesTheAverageOfSdsUncomputed)
{
    SessionRecord r = simulatedRun(180, 178);
    // Minute 1 keeps a single hit: the mean of the minutes' SDs would count it as 0.
    std::erase_if(r.TrialLog, [first = true](const TrialEntry& e) mutable {
        if (e.Elapsed < 60 || e.Elapsed >= 120 || e.ReactionTime == 0)
            return false;
        const bool keep = first;
        first = false;
        return !keep;
    });
    computeStatistics(r);
    summariseMinutes(r);
    const PanelTexts t = resultPanelTexts(&r, true);
    EXPECT_EQ(t.RtSd, "....");
    EXPECT_EQ(t.Cv, "....");
    EXPECT_NE(t.OeRate, "....");
    EXPECT_EQ(t.MissingNote, "....: 反応2回未満の分あり");
    EXPECT_EQ(minuteRowTexts(r, 1)[3], "....");
    EXPECT_EQ(minuteRowTexts(r, 1)[4], "....");
}

TEST(ResultPanelTexts, ReverseTargetShowsWholeRunFromEvaluationWindow)
{
    SessionRecord r = simulatedRun(600, 598, 1);
    r.Conditions.ReverseTarget = 1;
    r.Conditions.ResultAreaSw = 1; // ignored while the rule reverses
    r.Statistics.EvalGroup.Count = 100;
    r.Statistics.EvalGroup.Correct = 90;
    r.Statistics.AreaGroup.Count = 100;
    r.Statistics.AreaGroup.Correct = 10;
    const PanelTexts t = resultPanelTexts(&r, true);
    EXPECT_EQ(t.Range, "   0s～ 600s");
    EXPECT_EQ(t.CorrectRate, "90.0");
}

TEST(ResultPanelTexts, AnalysisArea)
{
    SessionRecord r = simulatedRun(600, 598, 1);
    r.Conditions.ResultAreaSw = 1;
    computeStatistics(r);
    PanelTexts t = resultPanelTexts(&r, true);
    EXPECT_EQ(t.Range, "  60s～ 570s");
    EXPECT_EQ(t.CorrectRateSd, "--");
    EXPECT_EQ(t.MissingNote, ""); // "--" needs no reason
    for (const std::string& s : {t.CorrectRate, t.RtMean, t.RtSd, t.Cv, t.OeRate, t.CeRate, t.TotalError})
        EXPECT_NE(s, "....");

    // No reaction time in the area: no mean, SD or CV, but the rates stand.
    for (TrialEntry& e : r.TrialLog)
        e.ReactionTime = 0;
    computeStatistics(r);
    t = resultPanelTexts(&r, true);
    for (const std::string& s : {t.RtMean, t.RtSd, t.Cv})
        EXPECT_EQ(s, "....");
    EXPECT_NE(t.OeRate, "....");
    EXPECT_EQ(t.MissingNote, "....: 反応時間の記録なし");

    // An area that holds nothing.
    r.Conditions.AreaStartTime = 700;
    computeStatistics(r);
    t = resultPanelTexts(&r, true);
    EXPECT_EQ(t.CorrectRateSd, "--");
    for (const std::string& s : {t.CorrectRate, t.OeRate, t.CeRate, t.TotalError})
        EXPECT_EQ(s, "....");
}

// The window starts at 60 when the first minute is left out and lasts calcSession minutes if that
// is not 0: 60 + 5 * 60 = 360. It is cut at the end of the run, so 9 minutes of a 300-s run end at
// 300. With progressive exposure it ends where that begins, at minute 6, or 360 s.
TEST(ResultPanelTexts, EvaluationRange)
{
    struct Case {
        const char* name;
        int T, firstExit, calcSession, autoSw, autoStart;
        const char* range;
    };
    const Case cases[] = {
        {"whole run", 600, 0, 0, 0, 6, "   0s～ 600s"},
        {"first minute left out", 600, 1, 0, 0, 6, "  60s～ 600s"},
        {"five-minute window", 600, 1, 5, 0, 6, "  60s～ 360s"},
        {"window longer than run", 300, 0, 9, 0, 6, "   0s～ 300s"},
        {"progressive exposure", 600, 0, 0, 1, 6, "   0s～ 360s"},
        {"progressive from minute 0", 180, 0, 0, 1, 0, "   0s～   0s"},
    };
    for (const Case& c : cases) {
        SessionRecord r = finishedRecord();
        r.Conditions.TotalTaskTime = c.T;
        r.Conditions.ReptFirstExitSw = static_cast<std::uint16_t>(c.firstExit);
        r.Conditions.ReptCalcSession = c.calcSession;
        r.Conditions.AutoAppearTimeSw = static_cast<std::uint16_t>(c.autoSw);
        r.Conditions.AutoAppearStart = c.autoStart;
        EXPECT_EQ(resultPanelTexts(&r, true).Range, c.range) << c.name;
    }
}

// The measures' window is named with the panel's ends; a window of ReptCalcSession minutes says that
// it counts the second after them too, unless the run ended before that second.
TEST(ResultPanelTexts, MeasuresWindowHasThePanelsEnds)
{
    struct Case {
        const char* name;
        int firstExit, calcSession, autoSw;
        int actualSeconds; // 0: the run went its time
        const char* text;
    };
    const Case cases[] = {
        {"whole run", 0, 0, 0, 0, "0～600 秒"},
        {"five-minute window", 1, 5, 0, 0, "60～360 秒（終わりは 361 秒台に始まった提示まで）"},
        {"five-minute window, ended at 200 s", 1, 5, 0, 200, "60～200 秒"},
        {"progressive exposure", 0, 0, 1, 0, "0～360 秒"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRecord r = finishedRecord();
        r.Conditions.TotalTaskTime = 600;
        r.Conditions.ReptFirstExitSw = static_cast<std::uint16_t>(c.firstExit);
        r.Conditions.ReptCalcSession = c.calcSession;
        r.Conditions.AutoAppearTimeSw = static_cast<std::uint16_t>(c.autoSw);
        r.Conditions.AutoAppearStart = 6;
        const SecondsWindow w = evaluationWindow(r.Conditions);
        const RunLength length{600, c.actualSeconds == 0 ? 599 : c.actualSeconds, c.actualSeconds != 0};
        const MeasuresWindow shown = measuresWindow(w.Lower, w.Upper, r.Conditions, length);
        EXPECT_EQ(measuresWindowText(shown), c.text);
        // The panel's range and the measures' name one span.
        const FigureRange panel = figureRange(r.Conditions, length);
        EXPECT_EQ(shown.From, panel.From);
        EXPECT_EQ(shown.To, panel.To);
    }
}

TEST(ResultPanelTexts, FreeConditionName)
{
    SessionRecord r = finishedRecord();
    r.Conditions.CondType = 0;
    EXPECT_EQ(resultPanelTexts(&r, true).TaskName, "フリー条件");
}

// A started minute counts as a row, so 601 s need 11, and a negative time gives none. For the
// largest int, adding 59 before dividing would overflow, so the rounding has to be done another
// way.
TEST(MinuteTableTexts, RowCount)
{
    EXPECT_EQ(minuteRowCount(600), 10);
    EXPECT_EQ(minuteRowCount(599), 10);
    EXPECT_EQ(minuteRowCount(601), 11);
    EXPECT_EQ(minuteRowCount(0), 0);
    EXPECT_EQ(minuteRowCount(std::numeric_limits<int>::max()), std::numeric_limits<int>::max() / 60 + 1);
    EXPECT_EQ(minuteRowCount(-30), 0);
}

TEST(MinuteTableTexts, Rows)
{
    struct Case {
        const char* name;
        MinuteBin bin;
        MinuteRowTexts texts;
    };
    // Reaction-time samples of each case: its SD and CV need two.
    const int samples[] = {44, 0, 1, 0, 13};
    const Case cases[] = {
        {"full minute", {60, 45, 412, 83, 10, 5}, {"4", "75.0", "  412", " 83", "0.201", "16.7", "8.3"}},
        {"no reaction-time sample",
         {40, 30, 0, 0, 10, 0},
         {"4", "75.0", "....", "....", "....", "25.0", "0.0"}},
        {"single sample", {2, 1, 377, 0, 1, 0}, {"4", "50.0", "  377", "....", "....", "50.0", "0.0"}},
        {"empty minute", {}, {"4", "....", "....", "....", "....", "....", "...."}},
        // 81.25, 6.25 and 0.0625 are exact ties: half away from zero, as the panel and reports round.
        {"ties", {16, 13, 400, 25, 1, 2}, {"4", "81.3", "  400", " 25", "0.063", "6.3", "12.5"}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(minuteRowTexts(cases[i].bin, 3, samples[i]), cases[i].texts) << cases[i].name;
}

// A run may last longer than the 60 minutes that have bins, so an index past 59, or a negative
// one, must give an empty bin instead of reading outside the array.
TEST(MinuteTableTexts, MinutesPastTheBinsAreEmpty)
{
    SessionRecord r;
    r.Statistics.MinuteBins[59].Count = 7;
    EXPECT_EQ(minuteBinOrEmpty(r, 59).Count, 7);
    EXPECT_EQ(minuteBinOrEmpty(r, 60), MinuteBin{});
    EXPECT_EQ(minuteBinOrEmpty(r, -1), MinuteBin{});
}

} // namespace
} // namespace owl
