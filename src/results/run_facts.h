#pragma once

#include "results/result_panel_texts.h"
#include "results/session_record.h"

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

// The panel's figures of one half of a reversed run, taken over the presentations of that half
// alone (first half: Elapsed below TotalTaskTime / 2, where the rule changed; second half: the rest).
struct HalfFigures {
    int From = 0; // seconds of Elapsed, the upper end excluded for the first half
    int To = 0;
    PanelTexts Texts; // the figure fields as the panel formats them; Range is "%4is～%4is"
};

// The two halves of a reversed run; meaningful when ReverseTarget is on in the record. The record's
// statistics are not used: each half is computed from the log.
std::pair<HalfFigures, HalfFigures> reversalHalves(const SessionRecord& record);

} // namespace owl
