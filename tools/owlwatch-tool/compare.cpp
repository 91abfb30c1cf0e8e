/*
 * Implements the subcommand that sets two result files side by side. Arguments are checked first,
 * then both files are read and analysed, and the runs must agree in task and conditions before any
 * figure is compared. One comparison result feeds the text or the JSON output, while the PDF page
 * is made from the two analyses. Index 0 is A and index 1 is B throughout, in the order given on
 * the command line.
 */
#include "compare_format.h"
#include "json_writer.h"
#include "report_pdf.h"
#include "results/result_analysis.h"
#include "results/result_file_reader.h"
#include "results/run_comparison.h"
#include "subcommand.h"
#include "tool_args.h"

#include <ostream>

namespace owltool {

namespace {

constexpr const char* kName = "compare";

constexpr const char* kHelp =
    "usage: owlwatch-tool compare A.OWL B.OWL [--json] [--pdf OUT.pdf]\n\n"
    "Compares two runs of the same task: the result panel's figures of both, and each measure with\n"
    "its difference (B - A) and a test of whether the difference is beyond what chance alone gives\n"
    "for runs of this length (two-sided p < 0.05; each measure is tested on its own). The tests:\n"
    "rates, the two-proportion z test (Fisher's exact test when a count is small); the hits' mean\n"
    "reaction time, Welch's t; their SD, the Brown-Forsythe test; the slope, d' and the criterion, a\n"
    "reliable-change index from each run's own standard error. A flag is no clinical judgement.\n\n"
    "  --json   one JSON object: A and B (file, start, age, sex), panel and measures, each figure an\n"
    "           object with A, B, Diff and P (null where no test applies), measures also with Test,\n"
    "           Statistic, Df and BeyondChance\n"
    "  --pdf FILE  also write the program's comparison page (both runs, the tests, the overlaid\n"
    "           graphs; A is the earlier run) as a page of the A4 report, replaced whole or not at\n"
    "           all; a name ending in .OWL is refused\n\n"
    "Exit: 0 compared, 1 a file is not valid or the runs are of different tasks or conditions,\n"
    "2 usage or I/O error.\n";

// Each check returns at once with its own message and exit code, so the steps after it can rely on
// what it established. Nothing goes to out until all of them have passed, except the help text.
int runCompare(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const ParsedArgs parsed = parseArgs(args, {"pdf"}, {"json"});
    if (parsed.help) {
        out << kHelp;
        return kExitOk;
    }
    if (!parsed.error.empty()) {
        return usageError(err, kName, parsed.error);
    }
    if (parsed.positional.size() != 2) {
        return usageError(err, kName, "give exactly two result files, A and B");
    }
    // Settled before either file is opened. The input names are passed along with the target, and
    // a refusal comes back as the text to show.
    if (parsed.has("pdf")) {
        if (const auto refused = refusedPdfTarget(parsed.value("pdf"), parsed.positional)) {
            return usageError(err, kName, *refused);
        }
    }
    owl::ResultAnalysis runs[2];
    bool masked[2] = {true, true};
    for (int i = 0; i < 2; ++i) {
        const std::string& file = parsed.positional[static_cast<std::size_t>(i)];
        const owl::ResultFileReadResult read = owl::readResultFile(file);
        if (!read.ok) {
            // The first file that fails ends the run, so B is not read when A is bad. A file that
            // cannot be read counts as an I/O error, one with bad content as invalid.
            return failure(err, kName, file + ": " + read.message(),
                           read.ioError ? kExitUsage : kExitInvalid);
        }
        runs[i] = owl::analyseResult(read.content);
        masked[i] = read.content.masked;
    }
    // Filled in by taskDifference; it only picks the wording of the message, since both kinds of
    // difference end the command with the same exit code.
    bool taskOnly = false;
    if (const auto difference =
            owl::taskDifference(runs[0].record.Conditions, runs[1].record.Conditions, &taskOnly)) {
        return failure(err, kName,
                       std::string("A and B are runs of ") +
                           (taskOnly ? "different tasks" : "different conditions") + " (" + *difference +
                           "); only runs of the same task can be compared",
                       kExitInvalid);
    }
    // The order of the arguments carries the sign: differences are B - A, so a mean of 350 ms in A
    // and 380 ms in B is a difference of +30.
    const owl::RunComparison comparison = owl::compareRuns(runs[0], runs[1]);
    // Done before anything is printed: if the page cannot be written, the command ends with that
    // code and standard output stays empty. The page is handed pointers into runs, which lives
    // until this function returns.
    if (parsed.has("pdf")) {
        const int code =
            writeComparisonPdf({parsed.positional[0], &runs[0], masked[0]},
                               {parsed.positional[1], &runs[1], masked[1]}, parsed.value("pdf"), err);
        if (code != kExitOk) {
            return code;
        }
    }
    if (parsed.has("json")) {
        JsonWriter json;
        writeComparisonJson(json, parsed.positional[0], runs[0], parsed.positional[1], runs[1], comparison);
        out << json.text();
    } else {
        out << comparisonText(parsed.positional[0], runs[0], parsed.positional[1], runs[1], comparison);
    }
    return kExitOk;
}

// Nothing here calls runCompare directly; this object hands it over with its name and summary line
// when the program's globals are initialised.
const Registration registration{
    {kName, "compare two runs of the same task, with a test for each difference", &runCompare}};

} // namespace

} // namespace owltool
