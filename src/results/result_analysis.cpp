/*
 * Recomputes a stored run's figures on a copy of its record: statistics and minute summary first,
 * then panel texts and measures.
 */
#include "results/result_analysis.h"

#include "results/statistics.h"

namespace owl {

ResultAnalysis analyseResult(const ResultFileContent& content)
{
    ResultAnalysis analysis;
    analysis.record = content.record;
    computeStatistics(analysis.record);
    summariseMinutes(analysis.record);
    analysis.panel = resultPanelTexts(&analysis.record, true);
    analysis.measures = computeMeasures(analysis.record);
    return analysis;
}

} // namespace owl
