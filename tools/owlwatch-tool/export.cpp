/*
 * Exports result files as CSV, with one summary row per file and, on request, rows for its trials.
 * Arguments are expanded into one list of files, each file is read and analysed, and its rows are
 * appended to texts held in memory. The output files are written after the last input has been
 * handled. A bad input is reported and left out while the others go on, and the exit code
 * remembers the worst outcome.
 */
#include "results/result_analysis.h"
#include "results/result_export.h"
#include "results/result_file_reader.h"
#include "settings/atomic_file.h"
#include "subcommand.h"
#include "tool_args.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

namespace owltool {

namespace {

constexpr const char* kName = "export";

constexpr const char* kHelp =
    "usage: owlwatch-tool export FILE|DIR... --summary OUT.csv [--trials OUT.csv]\n\n"
    "Writes one summary row per result file (conditions, subject details that the file keeps, the\n"
    "statistics of the evaluation window and the analysis area, and the measures) and, with --trials,\n"
    "one row per presentation with the file it came from. A folder stands for the .OWL files in it.\n"
    "The CSV files are UTF-8 with a byte-order mark, comma-separated with a header row and CRLF line\n"
    "ends; figures without basis are empty cells. A text cell that begins with =, +, -, @, a tab or a\n"
    "carriage return gets a leading apostrophe, so a spreadsheet shows it instead of running it.\n"
    "In R: read.csv(f, fileEncoding = \"UTF-8-BOM\"); in pandas: read_csv(f, encoding=\"utf-8-sig\").\n\n"
    "Exit: 0 all exported, 1 a file is not valid (the others are exported), 2 usage or I/O error.\n";

// Compares the extension without regard to case, changing ASCII letters only, so the locale has no
// say: "run.owl" and "run.OWL" both match.
bool isResultFileName(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
    return extension == ".OWL";
}

int runExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const ParsedArgs parsed = parseArgs(args, {"summary", "trials"}, {});
    if (parsed.help) {
        out << kHelp;
        return kExitOk;
    }
    if (!parsed.error.empty()) {
        return usageError(err, kName, parsed.error);
    }
    if (!parsed.has("summary") || parsed.value("summary").empty()) {
        return usageError(err, kName, "--summary OUT.csv is required");
    }
    if (parsed.positional.empty()) {
        return usageError(err, kName, "no result file or folder given");
    }

    // Holds the result of the whole run; problems with single inputs raise it without ending the
    // loops.
    int code = kExitOk;
    std::vector<std::string> files;
    for (const std::string& input : parsed.positional) {
        std::error_code error;
        // A path that is not a folder goes on the list whatever its extension, even if it does not
        // exist; reading it later reports the problem.
        if (!std::filesystem::is_directory(input, error)) {
            files.push_back(input);
            continue;
        }
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(input, error)) {
            if (entry.is_regular_file(error) && isResultFileName(entry.path())) {
                found.push_back(entry.path().string());
            }
        }
        // A folder that cannot be listed sets the exit code, but the remaining inputs are still
        // exported.
        if (error) {
            code = kExitUsage;
            failure(err, kName, "cannot list " + input + ": " + error.message(), code);
        }
        // Directory order is unspecified, so sorting makes the row order repeatable. It applies
        // within one folder; the order of the arguments is kept.
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }

    std::string summary = owl::summaryCsvHeader();
    std::string trials = owl::trialsCsvHeader();
    for (const std::string& file : files) {
        const owl::ResultFileReadResult read = owl::readResultFile(file);
        if (!read.ok) {
            // The larger code wins: after an I/O error (2), a merely invalid file (1) leaves the
            // result at 2. The int conversions give both branches and std::max one type.
            code = std::max(code, read.ioError ? int{kExitUsage} : int{kExitInvalid});
            failure(err, kName, file + ": " + read.message() + " (left out)", code);
            continue;
        }
        const owl::ResultAnalysis analysis = owl::analyseResult(read.content);
        summary += owl::summaryCsvRow(file, analysis);
        trials += owl::trialsCsvRows(file, analysis);
    }

    // The summary is written even if no file could be read; it then holds just the header.
    const owl::WriteResult written = owl::writeFileAtomically(parsed.value("summary"), summary);
    if (!written) {
        return failure(err, kName, "cannot write " + parsed.value("summary") + ": " + written.message,
                       kExitUsage);
    }
    // The trials file comes second, so if it fails the new summary is already in place.
    if (parsed.has("trials")) {
        const owl::WriteResult trialsWritten = owl::writeFileAtomically(parsed.value("trials"), trials);
        if (!trialsWritten) {
            return failure(err, kName,
                           "cannot write " + parsed.value("trials") + ": " + trialsWritten.message,
                           kExitUsage);
        }
    }
    return code;
}

const Registration registration{
    {kName, "write result files as CSV: a summary row per file, optionally every trial", &runExport}};

} // namespace

} // namespace owltool
