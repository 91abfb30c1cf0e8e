/*
 * Checks result files and shows their statistics as text, as one JSON array or as a PDF. The
 * options and the optional reference group are settled first, so a mistake there is reported
 * before any result file is read. Text and JSON go through the files one by one and carry on past
 * a bad one, while the PDF path reads them all and writes nothing if one fails. In both cases the
 * exit code is the worst met on the way.
 */
#include "json_writer.h"
#include "report_format.h"
#include "report_pdf.h"
#include "results/reference_norms.h"
#include "results/result_analysis.h"
#include "results/result_file_reader.h"
#include "results/result_open.h"
#include "settings/app_state.h"
#include "settings/profile_file.h"
#include "subcommand.h"
#include "timing_format.h"
#include "tool_args.h"

#include <algorithm>
#include <ostream>

namespace owltool {

namespace {

constexpr const char* kName = "report";

constexpr const char* kHelp =
    "usage: owlwatch-tool report FILE... [--json | --pdf OUT.pdf] [--settings OWLSTEST.INI | --norms "
    "NORMS.json]\n\n"
    "Validates each result file, recomputes its statistics from its trial blocks and prints them:\n"
    "the result panel's figures and the per-minute table as the program shows them, and the\n"
    "measures (signal detection and hit reaction times over the evaluation window).\n\n"
    "  --json   one JSON array with an object per file: file, header, subject, trials, statistics,\n"
    "           panel (the texts of the panel's fields by id) and measures, and Timing (the\n"
    "           run's timing summary NAME.timing.json, null for a run kept without one, and\n"
    "           {\"Error\", \"File\"} for one that cannot be read or is not the timing of the run in\n"
    "           the file: none of its figures is given then); a file that is not valid gives\n"
    "           {\"file\", \"error\": {\"offset\", \"message\"}}\n"
    "  --pdf OUT.pdf\n"
    "           an A4 report for the clinical record instead, one page per run: the panel's\n"
    "           figures, the measures with what each means, the minute table and both graphs;\n"
    "           OUT.pdf is replaced whole or not at all, and nothing is written when any file\n"
    "           is not valid; with a reference group each page places its run in it\n"
    "  --settings FILE  take the reference group from the key NormsFile of this settings file\n"
    "  --norms FILE     the reference group file (made by `norms build`) to place each run in:\n"
    "                   each measure's z-score and percentile within the subject's age band and\n"
    "                   sex, with the band's size (member \"norms\" in JSON); a band of fewer than\n"
    "                   20 runs says \"参照群が少なすぎます\"\n\n"
    "Exit: 0 all valid, 1 a file is not valid, 2 usage or I/O error.\n";

// The reference group named by --norms, or by NormsFile in the --settings file; none without either.
bool loadNorms(const ParsedArgs& parsed, std::optional<owl::ReferenceNorms>& norms, std::string& path,
               std::string& error, std::ostream& err)
{
    // A true return does not mean that a group was loaded: norms stays empty when neither option
    // is given or the settings name none. False comes with a message in error.
    if (parsed.has("norms") && parsed.has("settings")) {
        error = "give --settings or --norms, not both";
        return false;
    }
    if (parsed.has("settings")) {
        owl::ProfileFile settings(parsed.value("settings"));
        // A settings file that does not exist is tested apart from a failed load: loaded can be
        // good while existed() is false, and the message then has no reason to add.
        if (const owl::WriteResult loaded = settings.load(); !loaded || !settings.existed()) {
            error = "cannot read " + parsed.value("settings") + (loaded ? "" : ": " + loaded.message);
            return false;
        }
        owl::AppState state;
        state.SettingsPath = parsed.value("settings");
        state.NormsFile = settings.readString("INITIAL", "NormsFile", "", owl::kBmpPathBytes);
        path = state.normsFilePath();
        if (path.empty()) {
            // Only a notice: the user gave settings without a reference group, so the report goes
            // on without z-scores. kExitOk and the true return keep this from changing the exit
            // code.
            failure(err, kName,
                    parsed.value("settings") + " names no reference group (key NormsFile of [INITIAL])",
                    kExitOk);
            return true;
        }
    } else if (parsed.has("norms")) {
        path = parsed.value("norms");
    } else {
        // Neither option was given, which is the plain report without a reference group.
        return true;
    }
    owl::NormsReadResult read = owl::readNormsFile(path);
    if (!read.ok) {
        error = path + ": " + read.error;
        return false;
    }
    // Reached only after a good read, so norms is never filled from a file that was refused.
    norms = std::move(read.norms);
    return true;
}

// All the files, or nothing: a report that silently left out a run would mislead.
int runPdfReport(const std::vector<std::string>& files, const std::string& outPath,
                 const owl::ReferenceNorms* norms, const std::string& normsPath, std::ostream& out,
                 std::ostream& err)
{
    if (outPath.empty()) {
        return usageError(err, kName, "--pdf needs the name of the PDF to write");
    }
    // Checked before any file is read. The inputs are passed along so that a PDF aimed at one of
    // them is refused.
    if (const auto refused = refusedPdfTarget(outPath, files)) {
        return usageError(err, kName, *refused);
    }
    std::vector<PdfReportInput> inputs;
    int code = kExitOk;
    for (const std::string& file : files) {
        owl::ResultFileReadResult read = owl::readResultFile(file);
        if (!read.ok) {
            // The exit codes are ordered by gravity, 1 for an invalid file and 2 for an I/O error,
            // so the maximum keeps the worst. An invalid file, an unreadable one and another
            // invalid one give 1, 2 and 2.
            code = std::max(code, read.ioError ? int{kExitUsage} : int{kExitInvalid});
            failure(err, kName, file + ": " + read.message(), code);
            // Going on lets one call name every bad file, although the PDF is already ruled out.
            continue;
        }
        inputs.push_back({file, std::move(read.content)});
    }
    // From here on inputs holds every file named, in the order of the command line, which is also
    // the order handed on for the pages.
    if (code != kExitOk) {
        return failure(err, kName, "no PDF written", code);
    }
    return writePdfReport(inputs, outPath, norms, normsPath, out, err);
}

// Parses the options, loads the reference group, then either hands over to runPdfReport or loops
// over the files itself for text and JSON.
int runReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const ParsedArgs parsed = parseArgs(args, {"pdf", "settings", "norms"}, {"json"});
    if (parsed.help) {
        out << kHelp;
        return kExitOk;
    }
    if (!parsed.error.empty()) {
        return usageError(err, kName, parsed.error);
    }
    if (parsed.positional.empty()) {
        return usageError(err, kName, "no result file given");
    }
    // Both would claim the output, so the pair is refused and neither option silently wins.
    if (parsed.has("pdf") && parsed.has("json")) {
        return usageError(err, kName, "--pdf and --json cannot be combined");
    }
    std::optional<owl::ReferenceNorms> norms;
    std::string normsPath;
    // Any trouble with the reference group ends the command with kExitUsage, even when the result
    // files are good.
    if (std::string error; !loadNorms(parsed, norms, normsPath, error, err)) {
        return failure(err, kName, error, kExitUsage);
    }
    if (parsed.has("pdf")) {
        // The pointer is borrowed from the local norms, which outlives the call; nullptr stands
        // for no reference group.
        return runPdfReport(parsed.positional, parsed.value("pdf"), norms ? &*norms : nullptr, normsPath, out,
                            err);
    }
    const bool json = parsed.has("json");
    JsonWriter writer;
    // The array is opened before the loop and closed after it, so the output is one complete JSON
    // value even when every file fails.
    if (json) {
        writer.beginArray();
    }
    int code = kExitOk;
    // Set to false after the first report that is printed, not after the first file: if a.owl
    // fails and b.owl is good, the output does not start with a blank line.
    bool firstText = true;
    for (const std::string& file : parsed.positional) {
        // The same reading and analysis as the program's command that opens a result file.
        const owl::OpenedResult opened = owl::openResultFile(file);
        const owl::ResultFileReadResult& read = opened.read;
        if (!opened.ok()) {
            code = std::max(code, read.ioError ? int{kExitUsage} : int{kExitInvalid});
            // The return value is not used, because the loop must go on; code carries the result
            // to the end. The message goes to err in JSON mode too, beside the error object in the
            // array.
            failure(err, kName, file + ": " + read.message(), code);
            if (json) {
                writer.beginObject().field("file", file).key("error").beginObject(true);
                // An offset makes sense only for content that was read and found wrong, so after
                // an I/O error the object holds just the message.
                if (!read.ioError) {
                    writer.field("offset", static_cast<std::int64_t>(read.errorOffset));
                }
                // The first endObject closes the inner error object, the second the object of the
                // file.
                writer.field("message", read.error).endObject().endObject();
            }
            continue;
        }
        // The analysis may be dereferenced only past the ok() check above.
        const owl::ResultAnalysis& analysis = *opened.analysis;
        std::optional<owl::NormsLookup> placed;
        if (norms) {
            // Looked up for each file, as the place in the group depends on that run's own
            // analysis. Without a group placed stays empty, and both forms of output leave it out
            // or get nullptr.
            placed = owl::lookupNorms(*norms, analysis);
        }
        if (json) {
            writeReportJson(writer, file, read.content, analysis, placed ? &*placed : nullptr, normsPath);
        } else {
            // Text goes out file by file, while JSON is collected in writer and printed after the
            // loop.
            out << (firstText ? "" : "\n") << reportText(file, analysis) << timingText(file, analysis.record);
            if (placed) {
                out << normsText(*placed, normsPath);
            }
            firstText = false;
        }
    }
    if (json) {
        writer.endArray();
        out << writer.text();
    }
    // 0 if every file was good; otherwise the worst code met, even though the good files were
    // reported.
    return code;
}

// Makes runReport available under the name report, with the one-line description beside it.
const Registration registration{
    {kName, "validate result files and print their statistics and measures", &runReport}};

} // namespace

} // namespace owltool
