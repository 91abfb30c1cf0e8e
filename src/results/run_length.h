#pragma once

#include "session/session_record.h"

namespace owl {

// How long a stored run went on against the length it was planned for. The log keeps only the
// onsets of the presentations that ended, so the run's seconds are those of its last logged onset.
struct RunLength {
    int PlannedSeconds = 0; // TotalTaskTime
    int ActualSeconds = 0;  // Elapsed of the last logged presentation
    bool EndedEarly = false;
};

// A run counts as ended early when its last logged onset lies further before the planned end than
// the presentations still on screen at a time-limit end can account for: the presentation that was
// showing is never logged, and the limit is checked once a second.
RunLength runLength(const SessionRecord& record);

// The longest onset-to-onset time the sequence can draw, ms: exposure, interval and half the jitter.
long long longestIntervalMs(const ConditionsSnapshot& conditions);

// The end of a window of `plannedEnd` seconds as far as the run went: a run ended early has no
// presentations after its last one, so its window ends there rather than at the planned end.
int coveredEnd(int plannedEnd, const RunLength& length);

} // namespace owl
