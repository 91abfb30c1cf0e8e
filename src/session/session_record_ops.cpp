/*
 * Turns the live task conditions into a run's own record, which later edits to those conditions do
 * not alter. Creation settles the exposure mode, copies conditions, subject and start time, then
 * makes room in the log. A failure while copying returns null and the unique_ptr frees the
 * half-made record; a failure to reserve log room is tolerated.
 */
#include "session/session_record_ops.h"

#include "settings/presets.h"

#include <algorithm>
#include <climits>
#include <new>

namespace owl {

ConditionsSnapshot snapshotConditions(const TaskConditions& c)
{
    ConditionsSnapshot s;
    s.CondType = c.CondType;
    s.TaskType = c.TaskType;
    s.PositionNum = c.PositionNum;
    s.AutoAppearTimeSw = static_cast<std::uint16_t>(c.AutoAppearTimeSw);
    s.RandomAppearSw = static_cast<std::uint16_t>(c.RandomAppearSw);
    s.ReptFirstExitSw = static_cast<std::uint16_t>(c.ReptFirstExitSw);
    s.ResultAreaSw = static_cast<std::uint16_t>(c.ResultAreaSw);
    s.TargetAppear = c.TargetAppear;
    s.TargetInterval = c.TargetInterval;
    s.TargetRandom = c.TargetRandom;
    s.TargetRate = c.TargetRate;
    s.TotalTaskTime = c.TotalTaskTime;
    s.ReverseTarget = c.ReverseTarget;
    s.TargetSelectSw = c.TargetSelectSw;
    s.AutoAppearStart = c.AutoAppearStart;
    s.AutoAppearEndTime = c.AutoAppearEndTime;
    s.CommissionTime = static_cast<std::int32_t>(c.CommissionTime);
    s.AreaStartTime = static_cast<std::int32_t>(c.AreaStartTime);
    s.AreaStopTime = static_cast<std::int32_t>(c.AreaStopTime);
    s.ReptCalcSession = static_cast<std::int32_t>(c.ReptCalcSession);
    s.MonitorSize = static_cast<std::int32_t>(c.MonitorSize);
    return s;
}

std::unique_ptr<SessionRecord> createSessionRecord(TaskConditions& conditions, const SubjectInfo& subject,
                                                   const StartStamp& start)
{
    // Must come before the snapshot: the rule changes the caller's conditions, and the record has
    // to hold the values after that change.
    applyExposureModeRule(conditions);
    std::unique_ptr<SessionRecord> record(new (std::nothrow) SessionRecord);
    if (!record) {
        return nullptr;
    }
    try {
        record->Conditions = snapshotConditions(conditions);
        record->SubjectBlock = subject;
        record->Start = start;
        // Doubled in 64 bits: a time of 1,500,000,000 gives 3,000,000,000, past int32, and is then
        // cut to 2,147,483,646. A negative time counts as 0.
        const long long capacity = 2LL * std::max(0, conditions.TotalTaskTime);
        record->LogCapacity = static_cast<std::int32_t>(std::min<long long>(capacity, INT32_MAX - 1));
    } catch (...) {
        return nullptr;
    }
    try {
        // Once this succeeds, appends up to LogCapacity + 1 entries need no reallocation.
        record->TrialLog.reserve(static_cast<std::size_t>(record->LogCapacity) + 1);
    } catch (...) {
        // Room made in advance is only a saving; the log still grows as entries arrive.
    }
    return record;
}

void freeSessionRecord(std::unique_ptr<SessionRecord>& record)
{
    record.reset();
}

} // namespace owl
