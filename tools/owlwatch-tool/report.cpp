#include "json_writer.h"
#include "report_format.h"
#include "results/result_analysis.h"
#include "results/result_file_reader.h"
#include "results/result_open.h"
#include "subcommand.h"
#include "tool_args.h"

#include <ostream>

namespace owltool {

namespace {

constexpr const char* kName = "report";

constexpr const char* kHelp =
    "usage: owlwatch-tool report FILE... [--json]\n\n"
    "Validates each result file, recomputes its statistics from its trial blocks and prints them:\n"
    "the result panel's figures and the per-minute table as the program shows them, and the\n"
    "measures (signal detection and hit reaction times over the evaluation window).\n\n"
    "  --json   one JSON array with an object per file: file, header, subject, trials, statistics,\n"
    "           panel (the texts of the panel's fields by id) and measures; a file that is not\n"
    "           valid gives {\"file\", \"error\": {\"offset\", \"message\"}}\n\n"
    "Exit: 0 all valid, 1 a file is not valid, 2 usage or I/O error.\n";

int runReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const ParsedArgs parsed = parseArgs(args, {}, {"json"});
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
    const bool json = parsed.has("json");
    JsonWriter writer;
    if (json) {
        writer.beginArray();
    }
    int code = kExitOk;
    bool firstText = true;
    for (const std::string& file : parsed.positional) {
        // The same reading and analysis as the program's command that opens a result file.
        const owl::OpenedResult opened = owl::openResultFile(file);
        const owl::ResultFileReadResult& read = opened.read;
        if (!opened.ok()) {
            code = std::max(code, read.ioError ? int{kExitUsage} : int{kExitInvalid});
            failure(err, kName, file + ": " + read.message(), code);
            if (json) {
                writer.beginObject().field("file", file).key("error").beginObject(true);
                if (!read.ioError) {
                    writer.field("offset", static_cast<std::int64_t>(read.errorOffset));
                }
                writer.field("message", read.error).endObject().endObject();
            }
            continue;
        }
        const owl::ResultAnalysis& analysis = *opened.analysis;
        if (json) {
            writeReportJson(writer, file, read.content, analysis);
        } else {
            out << (firstText ? "" : "\n") << reportText(file, analysis);
            firstText = false;
        }
    }
    if (json) {
        writer.endArray();
        out << writer.text();
    }
    return code;
}

const Registration registration{
    {kName, "validate result files and print their statistics and measures", &runReport}};

} // namespace

} // namespace owltool
