#pragma once

#include "results/measures.h"
#include "results/result_file_reader.h"
#include "results/result_panel_texts.h"

namespace owl {

// What the program would show for a stored run, recomputed from the trial blocks of its file.
struct ResultAnalysis {
    SessionRecord record; // the file's content with the whole statistics block recomputed
    PanelTexts panel;     // the result panel's texts for it
    CptMeasures measures;
};

// Runs Compute statistics and the minute summary over the file's log, then the panel texts and the
// measures. The position arrays stored in the file are replaced by the recomputed ones, which the
// file keeps only to a thousandth.
ResultAnalysis analyseResult(const ResultFileContent& content);

} // namespace owl
