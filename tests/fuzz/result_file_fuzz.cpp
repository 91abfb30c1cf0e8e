// fuzz-libs: owlwatch_results
// Feeds arbitrary bytes to the result file reader. Whatever it accepts must survive a write and a
// second read unchanged, and its statistics, report texts and export rows must compute without fault.
#include "results/result_analysis.h"
#include "results/result_export.h"
#include "results/result_file_reader.h"
#include "results/result_file_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const owl::ResultFileReadResult read = owl::parseResultFile(bytes);
    if (!read.ok) {
        if (read.error.empty()) {
            std::abort(); // a rejection must say why
        }
        return 0;
    }
    const owl::ResultAnalysis analysis = owl::analyseResult(read.content);
    // The minute table as the report prints it.
    for (int m = 0; m < owl::minuteRowCount(analysis.record.Conditions.TotalTaskTime); ++m) {
        (void)owl::minuteRowTexts(analysis.record, m);
    }
    // And the export rows, which every kept file goes through.
    if (owl::summaryCsvRow("f", analysis).empty() ||
        owl::trialsCsvRows("f", analysis).size() < analysis.record.TrialLog.size()) {
        std::abort();
    }
    const owl::ResultFileReadResult again =
        owl::parseResultFile(owl::encodeResultFile(read.content.record, read.content.masked));
    if (!again.ok || again.content.record.TrialLog != read.content.record.TrialLog ||
        !(again.content.record.Conditions == read.content.record.Conditions) ||
        !(again.content.record.Start == read.content.record.Start)) {
        std::abort();
    }
    return 0;
}
