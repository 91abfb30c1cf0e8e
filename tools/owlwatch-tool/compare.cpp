/*
 * Reads two result files, puts them in time order and reports how they differ, as text or JSON
 * and, when asked, as a PDF page. A run passes a chain of gates (arguments, PDF target, reading,
 * same task, same subject), and the first that fails ends the command with its own exit code.
 * Three parallel arrays carry the state; once they are in time order, index 0 is A and index 1 is
 * B for all that follows. The wording of the results is left to comparisonText and
 * writeComparisonJson. Except for the help, out receives nothing until the gates and any PDF have
 * succeeded.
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
#include <utility>

namespace owltool {

namespace {

// Used both for the registration and in the error messages, so the command and its messages keep
// one name.
constexpr const char* kName = "compare";

// Gives the part after the last slash: "data/x.OWL" becomes "x.OWL", a path without a slash comes
// back whole, and one that ends in a slash gives an empty string.
std::string baseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The options listed here must match the two lists given to parseArgs, and the exit codes must
// match the returns of runCompare; nothing checks either.
constexpr const char* kHelp =
    "usage: owlwatch-tool compare RUN1.OWL RUN2.OWL [--json] [--pdf OUT.pdf] [--different-subjects]\n\n"
    "Compares two runs of one subject and task, forward in time: A is the run that started first\n"
    "(by the start in the files, whatever the order of the arguments), B the later one. It gives the\n"
    "result panel's figures of both, and each measure with its difference (B - A, of the figures as\n"
    "printed), its 95 % confidence interval, whether it is an improvement, and a test of whether the\n"
    "difference is beyond what chance alone gives for runs of this length (two-sided p < 0.05; each\n"
    "measure is tested on its own). The tests: rates, the two-proportion z test (Fisher's exact test,\n"
    "which has no statistic, when an expected count is below 5), interval by Newcombe's hybrid score\n"
    "method; the hits' mean reaction time, Welch's t and interval; their SD, the Brown-Forsythe test\n"
    "(F with 1 and n1+n2-2 df, no interval); the slope, d' and the criterion, a reliable-change index\n"
    "from each run's own standard error. A flag is no clinical judgement. Runs whose evaluation\n"
    "windows differ (one ended early) are compared over the part both covered, and the output says\n"
    "so; the result panel's figures stay each run's own.\n\n"
    "The subject is the test PC name and ID that begin a result file's name (a masked file holds no\n"
    "ID); the sex and age in the files must agree with it. Runs of two subjects, or of a subject the\n"
    "names do not tell, are refused unless --different-subjects is given.\n\n"
    "  --json   one JSON object: A and B (file, start, age, sex), ArgumentsSwapped, Subject, panel\n"
    "           and measures, each figure an object with A, B, Diff and P (null where no test\n"
    "           applies), measures also with Unit, Favourable, Change, Test, Statistic (null for\n"
    "           Fisher), Df, Df1 (of F), CI95 ([low, high] or null), CIMethod, BeyondChance and\n"
    "           NoTestReason; Window: the seconds the measures are over (From, To, Common, Text)\n"
    "  --pdf FILE  also write the program's comparison page (both runs, the tests, the overlaid\n"
    "           graphs) as a page of the A4 report, replaced whole or not at all; a name ending in\n"
    "           .OWL is refused\n"
    "  --different-subjects  compare runs that are not known to be of one subject; the page is then\n"
    "           titled 2回の結果の比較, not 前回との比較\n\n"
    "Exit: 0 compared, 1 a file is not valid, the runs are of different tasks or conditions, or of\n"
    "different subjects without --different-subjects, 2 usage or I/O error.\n";

int runCompare(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    // The first list holds the options that take a value, the second the plain flags.
    const ParsedArgs parsed = parseArgs(args, {"pdf"}, {"json", "different-subjects"});
    // Help is looked at before the error, so a command line that sets both prints the help and
    // exits with success.
    if (parsed.help) {
        out << kHelp;
        return kExitOk;
    }
    if (!parsed.error.empty()) {
        return usageError(err, kName, parsed.error);
    }
    if (parsed.positional.size() != 2) {
        return usageError(err, kName, "give exactly two result files");
    }
    // The target is judged before a result file is opened, so a refused name ends the command
    // without any analysis.
    if (parsed.has("pdf")) {
        if (const auto refused = refusedPdfTarget(parsed.value("pdf"), parsed.positional)) {
            return usageError(err, kName, *refused);
        }
    }
    // The three arrays are parallel: index i means the same run in each. They start in argument
    // order, and the loop fills both entries or leaves the function.
    owl::ResultAnalysis runs[2];
    bool masked[2] = {true, true};
    std::string files[2] = {parsed.positional[0], parsed.positional[1]};
    for (int i = 0; i < 2; ++i) {
        const std::string& file = files[i];
        const owl::ResultFileReadResult read = owl::readResultFile(file);
        if (!read.ok) {
            // The first file that fails ends the command, so a bad first file means the second is
            // not opened. An I/O error exits as a usage error does, and bad content as invalid, as
            // the help promises.
            return failure(err, kName, file + ": " + read.message(),
                           read.ioError ? kExitUsage : kExitInvalid);
        }
        runs[i] = owl::analyseResult(read.content);
        masked[i] = read.content.masked;
    }
    // Filled in by taskDifference and read only when that call reports a difference, to choose
    // between the two wordings.
    bool taskOnly = false;
    if (const auto difference =
            owl::taskDifference(runs[0].record.Conditions, runs[1].record.Conditions, &taskOnly)) {
        return failure(err, kName,
                       std::string("A and B are runs of ") +
                           (taskOnly ? "different tasks" : "different conditions") + " (" + *difference +
                           "); only runs of the same task can be compared",
                       kExitInvalid);
    }
    // Forward in time: the run that started first is A whichever was named first.
    const bool swapped = owl::comesAfter(runs[0], runs[1]);
    // All three arrays must be swapped together, or a file name or mask would describe the other
    // run. With "late.OWL early.OWL" as arguments, files[0] becomes early.OWL and swapped stays
    // true for the output to mention.
    if (swapped) {
        std::swap(runs[0], runs[1]);
        std::swap(masked[0], masked[1]);
        std::swap(files[0], files[1]);
    }
    // Called after the swap, so the names and runs go in as A and B. The folders are cut off
    // because the subject is read from the file's name.
    const owl::SubjectCheck subject =
        owl::checkSameSubject(baseName(files[0]), runs[0], baseName(files[1]), runs[1]);
    const bool sameSubject = subject.match == owl::SubjectMatch::Same;
    // Only a definite match passes without the option; a subject that the names do not tell is
    // refused just as a different one is.
    if (!sameSubject && !parsed.has("different-subjects")) {
        return failure(err, kName,
                       "同じ被験者の結果とは言えないため比較しません: " + subject.reason +
                           "。別の被験者どうしを比べるときは --different-subjects を付けてください",
                       kExitInvalid);
    }
    // This holds pointers into runs, so the array must not be reordered from here on and must
    // outlive the output calls.
    const ComparedRuns compared{files[0], &runs[0], files[1], &runs[1], swapped, subject};
    const owl::RunComparison comparison = owl::compareRuns(runs[0], runs[1]);
    // The page is written before the comparison is printed. If it fails, its exit code is returned
    // and out stays empty, so a caller never gets figures together with a failed PDF.
    if (parsed.has("pdf")) {
        const int code = writeComparisonPdf({files[0], &runs[0], masked[0]}, {files[1], &runs[1], masked[1]},
                                            subject, parsed.value("pdf"), err);
        if (code != kExitOk) {
            return code;
        }
    }
    if (parsed.has("json")) {
        JsonWriter json;
        writeComparisonJson(json, compared, comparison);
        out << json.text();
    } else {
        out << comparisonText(compared, comparison);
    }
    return kExitOk;
}

// The only way to reach runCompare from other sources, since the function itself is in an unnamed
// namespace.
const Registration registration{
    {kName, "compare two runs of the same task, with a test for each difference", &runCompare}};

} // namespace

} // namespace owltool
