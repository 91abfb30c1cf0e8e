/*
 * Checks the texts shown for a finished run, both the summary panel and the minute table. Each
 * test fills a SessionRecord by hand, mostly from finishedRecord(), puts figures into the
 * evaluation group, the area group or a minute bin, and compares the strings exactly, padding
 * included. Two things decide what appears: which group the conditions select, and whether a
 * figure has data behind it or gets a placeholder.
 */
#include "results/result_panel_texts.h"

#include <limits>
#include <gtest/gtest.h>

namespace owl {
namespace {

// Sets conditions, start and age but no statistics, so a test that needs figures has to fill in
// the group itself.
SessionRecord finishedRecord()
{
    SessionRecord r;
    r.Conditions.CondType = 12;
    r.Conditions.PositionNum = 5;
    r.Conditions.TargetAppear = 200;
    r.Conditions.TargetInterval = 1300;
    r.Conditions.TargetRate = 50;
    r.Conditions.TotalTaskTime = 600;
    r.Conditions.ReptFirstExitSw = 1;
    r.Conditions.AreaStartTime = 60;
    r.Conditions.AreaStopTime = 30;
    r.Start = {2026, 3, 7, 9, 5, 42};
    r.SubjectBlock.AgeYear = 8;
    r.SubjectBlock.AgeMonth = 11;
    return r;
}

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

TEST(ResultPanelTexts, PracticeRecordFillsHeaderLinesButNoFigures)
{
    // A practice record has logged presentations but no statistics.
    const SessionRecord r = finishedRecord();
    const PanelTexts t = resultPanelTexts(&r, true);
    EXPECT_EQ(t.Title, "結果表示 [2026/03/07 09:05  年齢 8Y11M ]");
    EXPECT_EQ(t.TaskName, "成人標準２(10分 連続 5×5)");
    EXPECT_TRUE(t.RangeEnabled);
    EXPECT_EQ(t.Condition, " 5×5分割  提示時間=0.20s  待ち時間=1.30s 割合=50 ");
    EXPECT_EQ(t.Range, "  60s～ 600s");
    // The placeholders differ: figures that need a sample show dots, while the spreads and error
    // rates show a padded zero.
    EXPECT_EQ(t.CorrectRate, "....");
    EXPECT_EQ(t.RtMean, "....");
    EXPECT_EQ(t.Cv, "....");
    EXPECT_EQ(t.RtSd, " 0.0");
    EXPECT_EQ(t.CorrectRateSd, "   0 ");
    EXPECT_EQ(t.OeRate, "   0 ");
    EXPECT_EQ(t.CeRate, "   0 ");
    EXPECT_EQ(t.TotalError, "   0 ");
}

// The correct rate is 405 / 540 = 75.0 and the variation 81.25 / 412 = 0.197. The total error is
// not the sum of the two rates but the root of their squares: sqrt(36 + 64) = 10.0.
TEST(ResultPanelTexts, EvaluationWindowFigures)
{
    SessionRecord r = finishedRecord();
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
    EXPECT_EQ(t.RtSd, "81.2"); // 81.25 is exact: round half to even
    EXPECT_EQ(t.Cv, "0.197");
    EXPECT_EQ(t.CorrectRateSd, "3.46");
    EXPECT_EQ(t.OeRate, "6.0");
    EXPECT_EQ(t.CeRate, "8.0");
    EXPECT_EQ(t.TotalError, "10.0");
}

TEST(ResultPanelTexts, FloatsAreWidenedBeforeFormatting)
{
    // 0.15f widened is 0.15000000596..., so it rounds up; the double 0.15 would round down.
    SessionRecord r = finishedRecord();
    r.Statistics.EvalGroup.Count = 10;
    r.Statistics.EvalGroup.CorrectRateSd = 1.0f;
    r.Statistics.EvalGroup.OeRate = 0.15f;
    EXPECT_EQ(resultPanelTexts(&r, true).OeRate, "0.2");
}

TEST(ResultPanelTexts, FewerThanTwoMinutesShowZeroErrorsWhateverTheCounts)
{
    SessionRecord r = finishedRecord();
    ResultGroup& g = r.Statistics.EvalGroup;
    g.Count = 60;
    g.Correct = 40;
    g.OeCount = 12;
    g.CeCount = 8;
    g.RtMean = 350; // the minute summary left CorrectRateSd, the rates and RtSd at 0
    const PanelTexts t = resultPanelTexts(&r, true);
    EXPECT_EQ(t.CorrectRate, "66.7");
    EXPECT_EQ(t.RtSd, " 0.0");
    EXPECT_EQ(t.Cv, "0.000");
    for (const std::string& s : {t.CorrectRateSd, t.OeRate, t.CeRate, t.TotalError})
        EXPECT_EQ(s, "   0 ");
}

// Both groups have figures, so the rate tells which one was read: 90.0 comes from EvalGroup, while
// AreaGroup would give 10.0. The range also ignores the first-minute switch that finishedRecord()
// sets.
TEST(ResultPanelTexts, ReverseTargetShowsWholeRunFromEvaluationWindow)
{
    SessionRecord r = finishedRecord();
    r.Conditions.ReverseTarget = 1;
    r.Conditions.ResultAreaSw = 1; // ignored while the rule reverses
    r.Statistics.EvalGroup.Count = 100;
    r.Statistics.EvalGroup.Correct = 90;
    r.Statistics.AreaGroup.Count = 100;
    r.Statistics.AreaGroup.Correct = 10;
    const PanelTexts t = resultPanelTexts(&r, true);
    EXPECT_EQ(t.Range, "   0s～ 600s");
    EXPECT_EQ(t.CorrectRate, "90.0");
    EXPECT_EQ(t.CorrectRateSd, "   0 ");
}

TEST(ResultPanelTexts, AnalysisArea)
{
    SessionRecord r = finishedRecord();
    r.Conditions.ResultAreaSw = 1;
    ResultGroup& g = r.Statistics.AreaGroup;
    g.Count = 400;
    g.Correct = 300;
    g.RtMean = 0; // no reaction-time sample
    g.OeRate = 3.0f;
    g.CeRate = 4.0f;
    PanelTexts t = resultPanelTexts(&r, true);
    // The area ends AreaStopTime before the end of the run: 600 - 30 = 570.
    EXPECT_EQ(t.Range, "  60s～ 570s");
    EXPECT_EQ(t.CorrectRate, "75.0");
    EXPECT_EQ(t.CorrectRateSd, "--");
    EXPECT_EQ(t.RtMean, "....");
    EXPECT_EQ(t.Cv, "....");
    EXPECT_EQ(t.TotalError, "5.0");

    // g refers into r, so this empties the record's own group. The error rates then fall back to
    // the padded zero, while the spread keeps its dashes, which stand for the area view and not
    // for a lack of data.
    g = ResultGroup{};
    t = resultPanelTexts(&r, true);
    EXPECT_EQ(t.CorrectRate, "....");
    EXPECT_EQ(t.CorrectRateSd, "--");
    for (const std::string& s : {t.OeRate, t.CeRate, t.TotalError})
        EXPECT_EQ(s, "   0 ");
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

// The bin values are count, correct, mean, spread and the two error counts, here turned into rates
// of the count: 10 / 60 = 16.7 and 5 / 60 = 8.3. Index 3 is labelled 4. A single sample has no
// spread to show, but its variation is still 0 / 377 = 0.000.
TEST(MinuteTableTexts, Rows)
{
    struct Case {
        const char* name;
        MinuteBin bin;
        MinuteRowTexts texts;
    };
    const Case cases[] = {
        {"full minute", {60, 45, 412, 83, 10, 5}, {"4", "75.0", "  412", " 83", "0.201", "16.7", "8.3"}},
        {"no reaction-time sample", {40, 30, 0, 0, 10, 0}, {"4", "75.0", "....", "....", "....", "25.0", "0.0"}},
        {"single sample", {2, 1, 377, 0, 1, 0}, {"4", "50.0", "  377", "....", "0.000", "50.0", "0.0"}},
        {"empty minute", {}, {"4", "....", "....", "....", "....", "....", "...."}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(minuteRowTexts(c.bin, 3), c.texts) << c.name;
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
