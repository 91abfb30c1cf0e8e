/*
 * Checks the timing notice that the panel puts under its result table. One simulated run and one
 * panel serve throughout: the test changes the summary, the context or the result flag, calls
 * refresh() and looks at the notice again. The context holds a pointer to the summary check, so
 * edits in place show after a refresh.
 */
#include "results/run_timing_check.h"
#include "results/run_timing_summary.h"
#include "view_fixture.h"
#include "views/result_panel.h"
#include "views/result_table.h"
#include "wintools/colour_label.h"

#include <gtest/gtest.h>

namespace owl {
namespace {

TEST(ResultPanelTiming, ANoticeUnderTheTableOnlyWhenTheRunsTimingNeedsOne)
{
    test::ResultsFixture f;
    f.simulatedRecord();
    TimingSummaryCheck check;
    check.status = TimingSummaryCheck::Status::Ok;
    check.summary.emplace();
    // emplace() has to come first, and this reference is valid only while the optional keeps that
    // value.
    RunTimingSummary& timing = *check.summary;
    timing.Presentation = kFrameLocked;
    timing.Integrity.Presentations = 598;
    timing.Integrity.WorstTrialNo = 4;
    // A worst deviation of 6.0 ms raises no notice by itself; Irregular is first set further down.
    timing.Integrity.WorstDeviationMs = 6.0;
    f.context.Timing = &check;
    ResultPanel panel(&f.context);
    panel.show();
    const int fullTable = panel.table()->height();
    EXPECT_TRUE(panel.field(ResultPanel::kTimingNotice)->isHidden()) << "a quiet run";

    // Irregular gives the 2回, 2210.4 is shown as +2210ms and 60 as 60秒; the trial number 61 is not
    // in the text.
    timing.Integrity.Irregular = 2;
    timing.Integrity.WorstTrialNo = 61;
    timing.Integrity.WorstElapsedS = 60;
    timing.Integrity.WorstDeviationMs = 2210.4;
    panel.refresh();
    const ColourLabel* notice = panel.field(ResultPanel::kTimingNotice);
    ASSERT_FALSE(notice->isHidden());
    EXPECT_EQ(notice->text(), QStringLiteral("タイミング: ずれた提示2回(最大+2210ms、60秒)"));
    EXPECT_LT(panel.table()->height(), fullTable) << "the table makes room";
    EXPECT_GE(notice->geometry().top(), panel.table()->geometry().bottom());
    EXPECT_LE(notice->geometry().bottom(), panel.contentsRect().bottom());

    f.state.HasResult = 0; // no run shown
    panel.refresh();
    EXPECT_TRUE(notice->isHidden());
    EXPECT_EQ(panel.table()->height(), fullTable);
    // The flag is put back first, so that the null Timing alone hides the notice.
    f.state.HasResult = 1;
    f.context.Timing = nullptr; // a file kept without a summary
    panel.refresh();
    EXPECT_TRUE(notice->isHidden());

    // A summary that is there but cannot be used is said, never taken for none.
    TimingSummaryCheck broken;
    broken.status = TimingSummaryCheck::Status::Unreadable;
    broken.reason = "名前付きパイプで、ふつうのファイルではありません";
    f.context.Timing = &broken;
    panel.refresh();
    ASSERT_FALSE(notice->isHidden());
    EXPECT_EQ(
        notice->text(),
        QStringLiteral("タイミングの記録を読めません（名前付きパイプで、ふつうのファイルではありません）"));
    broken.status = TimingSummaryCheck::Status::Mismatch;
    broken.reason = "別の検査の要約です";
    panel.refresh();
    EXPECT_EQ(notice->text(),
              QStringLiteral("タイミングの記録がこの結果と一致しません（別の検査の要約です）"));
}

} // namespace
} // namespace owl
