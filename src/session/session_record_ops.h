#pragma once

#include "session/session_record.h"
#include "settings/subject_info.h"
#include "settings/task_conditions.h"

#include <memory>

namespace owl {

// The conditions snapshot of a record, field by field from the task conditions.
ConditionsSnapshot snapshotConditions(const TaskConditions& conditions);

// Create: applies the exposure-mode rule to the conditions themselves (random exposure wins), then
// makes a record with the conditions and subject snapshots and the start time, LogCapacity
// 2 x TotalTaskTime (0 for a negative time) and an empty log with room for LogCapacity + 1
// entries. Returns null only when the memory cannot be had. The caller frees its previous record
// first and clears HasResult.
std::unique_ptr<SessionRecord> createSessionRecord(TaskConditions& conditions, const SubjectInfo& subject,
                                                   const StartStamp& start);

// Free: discards the record, if any.
void freeSessionRecord(std::unique_ptr<SessionRecord>& record);

// Append entry: writes entry number LogCount. A run beyond LogCapacity (possible only with
// conditions outside their limits) grows the log and raises LogCapacity with it, so nothing is
// lost and LogCount never exceeds LogCapacity. Returns false only when memory runs out; the
// record is then unchanged.
inline bool appendEntry(SessionRecord& record, const TrialEntry& entry)
{
    try {
        record.TrialLog.push_back(entry);
    } catch (...) {
        return false;
    }
    if (record.logCount() > record.LogCapacity) {
        record.LogCapacity = record.logCount();
    }
    return true;
}

} // namespace owl
