/*
 * Checks how an ended presentation becomes a log entry and how codes become status texts. A table
 * of cases feeds the same task, kind and reversal to scorePresentation and isCommissionPress, so
 * the verdict at the end and the decision to beep at once are tested against one set of rules. The
 * second test passes the same outcome and error codes to the text functions that the status
 * display uses.
 */
#include "session/response_scorer.h"

#include <gtest/gtest.h>

namespace owl {
namespace {

TEST(ResponseScorer, ClassificationTable)
{
    const struct {
        const char* name;
        std::uint16_t task;
        std::uint16_t kind;
        bool reversed;
        bool answered;
        std::uint16_t outcome;
        std::uint16_t errorKind;
        std::int32_t rt;
        bool pressIsCommission; // whether a press on it beeps at once
    } cases[] = {
        {"figure target pressed: hit", 0, 1, false, true, 2, 0, 350, false},
        {"figure target missed: omission", 0, 1, false, false, 1, 1, 0, false},
        {"figure other pressed: commission", 0, 0, false, true, 1, 2, 0, true},
        {"figure other withheld: rejection", 0, 0, false, false, 2, 0, 0, true},
        {"reversed other pressed: hit", 0, 0, true, true, 2, 0, 350, false},
        {"reversed other missed: omission", 0, 0, true, false, 1, 1, 0, false},
        {"reversed target pressed: commission", 0, 1, true, true, 1, 2, 0, true},
        {"reversed target withheld: rejection", 0, 1, true, false, 2, 0, 0, true},
        {"place target pressed: hit", 1, 1, false, true, 2, 0, 350, false},
        {"place other pressed: commission", 1, 0, false, true, 1, 2, 0, true},
        {"place other withheld: rejection", 1, 0, false, false, 2, 0, 0, true},
        {"other task type: no outcome", 4, 1, false, true, 0, 0, 0, false},
    };
    for (const auto& tc : cases) {
        EndedPresentation p;
        p.TaskType = tc.task;
        p.Kind = tc.kind;
        p.reversed = tc.reversed;
        p.answered = tc.answered;
        // This stays 350 in all rows, so a row that expects 0 shows the scorer dropping the time
        // unless the press was a hit.
        p.ReactionTime = 350;
        p.Position = 3;
        p.Elapsed = 61;
        p.Hour = 9;
        p.AppearTime = 480;
        // The 6 is one less than the TrialNo that comes out, 7.
        const TrialEntry e = scorePresentation(p, 6);
        EXPECT_EQ(e.Outcome, tc.outcome) << tc.name;
        EXPECT_EQ(e.ErrorKind, tc.errorKind) << tc.name;
        EXPECT_EQ(e.ReactionTime, tc.rt) << tc.name;
        EXPECT_EQ(e.TrialNo, 7) << tc.name;
        EXPECT_EQ(e.Position, 3) << tc.name;
        EXPECT_EQ(e.Elapsed, 61) << tc.name;
        EXPECT_EQ(e.AppearTime, 480) << tc.name;
        // Rows without a press can expect true as well: the answer depends on task, kind and
        // reversal, not on whether a press came.
        EXPECT_EQ(isCommissionPress(tc.task, tc.kind, tc.reversed), tc.pressIsCommission) << tc.name;
    }
}

TEST(ResponseScorer, StatusTexts)
{
    EXPECT_EQ(scoreText(0, 0), "0/0");
    EXPECT_EQ(scoreText(17, 20), "17/20");
    EXPECT_EQ(outcomeText(2, 0), "あたり");
    EXPECT_EQ(outcomeText(1, 1), "はずれ（見逃し）");
    EXPECT_EQ(outcomeText(1, 2), "はずれ（お手つき）");
    EXPECT_EQ(outcomeText(0, 0), "---");
    EXPECT_EQ(reactionTimeText(350), "350msec");
    // A time of 0 means that there is no hit to show, so it reads as padded dashes and not as
    // "0msec".
    EXPECT_EQ(reactionTimeText(0), "   ----   ");
}

} // namespace
} // namespace owl
