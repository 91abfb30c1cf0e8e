#pragma once

#include "results/result_analysis.h"

#include <string>
#include <string_view>

namespace owl {

// CSV for spreadsheets and statistics packages: UTF-8 with a byte-order mark (so that spreadsheet
// programs take it as UTF-8), CRLF line ends, a header row, fields quoted when they hold a comma,
// a quote or a line break, numbers with a '.' decimal point whatever the locale, empty cells for
// figures without basis. Text cells that a spreadsheet would take as a formula begin with an apostrophe.

// The byte-order mark and header row of the summary table.
std::string summaryCsvHeader();
// One summary row for a file (the file name as given). A group's mean, rates and spreads are empty
// wherever the result panel shows "...." for them; PlannedSeconds, ActualSeconds and EndedEarly say
// how long the run went, and WindowTo is the end of the evaluation window as far as the run went.
std::string summaryCsvRow(std::string_view file, const ResultAnalysis& analysis);

std::string trialsCsvHeader();
// One row per logged presentation of the file; ReactionTime is empty for a presentation without a press,
// and InEvalWindow is over the window as far as the run went.
std::string trialsCsvRows(std::string_view file, const ResultAnalysis& analysis);

// A CSV field, quoted when it needs to be.
std::string csvField(std::string_view text);
// A CSV field for text a person typed (names of sites, comments, file names): one that begins with
// '=', '+', '-', '@', a tab or a carriage return gets a leading apostrophe, so that a spreadsheet
// shows it as text instead of running it as a formula. Numbers are written with csvField alone.
std::string csvText(std::string_view text);

// The shortest decimal text that reads back as the same value ("" for a value that is not finite).
std::string numberText(double value);
std::string numberText(float value);

// How a logged presentation counts: "hit", "anticipation", "omission", "commission",
// "correct_rejection" or "none".
const char* trialClass(const TrialEntry& entry, int commissionTime);

} // namespace owl
