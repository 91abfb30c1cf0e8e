/*
 * Checks how a session record is built from task conditions, a subject and a start time, and how
 * its trial log grows. Creation settles the exposure switches in the caller's conditions as well
 * as in the record, which keeps its own copies of what it was given. Appending raises the log's
 * capacity once the entries outgrow it.
 */
#include "session/session_record_ops.h"
#include "settings/presets.h"

#include <gtest/gtest.h>

namespace owl {
namespace {

TEST(SessionRecordOps, CreateTakesSnapshotsAndAppliesTheExposureRule)
{
    TaskConditions c;
    applyPreset(c, 25); // both exposure modes on
    ASSERT_EQ(c.AutoAppearTimeSw, 1);
    ASSERT_EQ(c.RandomAppearSw, 1);
    SubjectInfo subject;
    subject.ID = "A-17";
    subject.Comment[4] = "メモ";
    const StartStamp start{2026, 12, 18, 11, 5, 9};
    std::unique_ptr<SessionRecord> r = createSessionRecord(c, subject, start);
    ASSERT_TRUE(r);
    EXPECT_EQ(c.AutoAppearTimeSw, 0); // changed in the conditions themselves
    EXPECT_EQ(r->Conditions.AutoAppearTimeSw, 0);
    EXPECT_EQ(r->Conditions.RandomAppearSw, 1);
    EXPECT_EQ(r->Conditions, snapshotConditions(c));
    EXPECT_EQ(r->Conditions.CondType, 25);
    EXPECT_EQ(r->Conditions.TotalTaskTime, 180);
    EXPECT_EQ(r->Conditions.TargetInterval, 500);
    EXPECT_EQ(r->Conditions.CommissionTime, 100);
    EXPECT_EQ(r->SubjectBlock, subject);
    EXPECT_EQ(r->Start, start);
    // Two entries per unit of TotalTaskTime: 2 * 180 = 360.
    EXPECT_EQ(r->LogCapacity, 360);
    EXPECT_EQ(r->logCount(), 0);
    EXPECT_EQ(r->Statistics, SessionStatistics{});

    // Later changes do not reach the record.
    c.TargetAppear = 1;
    subject.ID = "B";
    EXPECT_EQ(r->Conditions.TargetAppear, 500);
    EXPECT_EQ(r->SubjectBlock.ID, "A-17");

    // With RandomAppearSw off the two modes don't clash, so creation leaves AutoAppearTimeSw at 1.
    TaskConditions progressive;
    applyPreset(progressive, 1);
    EXPECT_EQ(createSessionRecord(progressive, subject, start)->Conditions.AutoAppearTimeSw, 1);
    EXPECT_EQ(progressive.RandomAppearSw, 0);

    freeSessionRecord(r);
    EXPECT_FALSE(r);
}

TEST(SessionRecordOps, AppendBeyondCapacityGrowsTheLog)
{
    TaskConditions c;
    c.TotalTaskTime = 2;
    std::unique_ptr<SessionRecord> r = createSessionRecord(c, SubjectInfo{}, StartStamp{});
    ASSERT_EQ(r->LogCapacity, 4);
    for (int i = 0; i < 7; ++i) {
        TrialEntry e;
        e.TrialNo = i + 1;
        ASSERT_TRUE(appendEntry(*r, e));
        EXPECT_EQ(r->logCount(), i + 1);
        // Capacity holds at 4 for the first four entries, then follows the count: 5, 6, 7.
        EXPECT_EQ(r->LogCapacity, std::max(4, i + 1));
    }
    EXPECT_EQ(r->TrialLog[6].TrialNo, 7);

    // Doubling -5 would give -10; a negative time yields capacity 0 instead.
    c.TotalTaskTime = -5;
    EXPECT_EQ(createSessionRecord(c, SubjectInfo{}, StartStamp{})->LogCapacity, 0);
}

} // namespace
} // namespace owl
