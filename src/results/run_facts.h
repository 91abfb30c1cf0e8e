#pragma once

#include "results/result_panel_texts.h"
#include "session/session_record.h"

namespace owl {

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
