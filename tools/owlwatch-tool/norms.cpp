/*
 * Turns folders of result files into one reference group file. Arguments are checked first, then
 * the folders are expanded into a list of files, each file is read and analysed, and the whole set
 * is tested for repeated or future runs before the groups are computed. The output is written
 * after all of these steps have passed, so a refusal at an earlier one leaves the file named by
 * --out untouched. The command is reached through the function pointer in the registration at the
 * end.
 */
#include "results/reference_norms.h"
#include "results/result_file_reader.h"
#include "results/run_pair_check.h"
#include "settings/atomic_file.h"
#include "subcommand.h"
#include "tool_args.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <tuple>

namespace owltool {

namespace {

constexpr const char* kName = "norms";

constexpr const char* kHelp =
    "usage: owlwatch-tool norms build DIR... --out NORMS.json [--bands 6-7,8-9,...] [--all-runs]\n\n"
    "Builds the site's own reference group from the result files (*.OWL) in the folders DIR: per\n"
    "age band and sex, the count, mean and SD (divisor N-1) of every measure, and its percentiles\n"
    "5, 10, 25, 50, 75, 90 and 95 where the group holds at least 30 runs. These are the site's own\n"
    "reference values, not published norms. Every file must be a run of one task with the same\n"
    "conditions. Only the earliest run of each subject (the file name without its start time)\n"
    "counts, unless --all-runs is given. Name the file in the settings key NormsFile (section\n"
    "INITIAL) to see z-scores and percentiles in `report --json` and the program's report page.\n\n"
    "  --out FILE     the reference group file to write (replaced atomically)\n"
    "  --bands LIST   age bands in whole years, both ends included (default\n"
    "                 6-7,8-9,10-11,12-13,14-15,16-17,18-29,30-39,40-49,50-59,60-69,70-99)\n"
    "  --all-runs     count every run, repeated runs of a subject too\n\n"
    "A run given twice (a file in two folders named, a link, a copy) or dated after now is refused.\n\n"
    "Exit: 0 written, 1 a file is not valid, the files mix tasks or conditions, hold one run twice or\n"
    "a run dated after now, 2 usage or I/O error.\n";

// The result files of a folder, sorted by name; the folder itself when it is a file.
bool collectFiles(const std::string& dir, std::vector<std::string>& files, std::string& error)
{
    namespace fs = std::filesystem;
    // The error_code overloads keep a missing or unreadable path from throwing; such a path fails
    // both tests below and is reported as a folder that cannot be read.
    std::error_code ec;
    if (fs::is_regular_file(dir, ec)) {
        // A file named directly is taken whatever its extension; the .OWL filter applies to files
        // found inside a folder.
        files.push_back(dir);
        return true;
    }
    if (!fs::is_directory(dir, ec)) {
        error = "cannot read folder " + dir;
        return false;
    }
    // Names are gathered apart from the caller's list, so a folder that fails halfway adds nothing
    // to files.
    std::vector<std::string> found;
    // A failure to open the folder or to step to the next entry ends the loop with ec set, and the
    // check after the loop tells this from a normal end. Subfolders are not entered.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string extension = it->path().extension().string();
        // Only ASCII letters are raised, without the locale: 'o' (111) becomes 111 - 97 + 65 = 79,
        // 'O'. So run.owl and run.Owl both match .OWL below.
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
        if (extension == ".OWL" && it->is_regular_file(ec)) {
            found.push_back(it->path().string());
        }
    }
    if (ec) {
        error = "cannot read folder " + dir + ": " + ec.message();
        return false;
    }
    // Directory order is unspecified. Sorting gives the same input order, and so the same first
    // error, on each run over the same files; folders keep the order in which they were named.
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
    return true;
}

// A run counted twice (one file named twice, a link, a copy) or dated after now would make a group
// of runs that never were.
std::string nonsenseInInputs(const std::vector<owl::NormsInput>& inputs)
{
    // Read once, so that every file is measured against the same moment.
    const std::tm now = owl::localNow();
    // Maps a start time, down to the second, to the indices of the inputs already seen with it.
    // Only runs that share a start are compared with each other, which spares comparing every pair
    // of files.
    std::map<std::tuple<int, int, int, int, int, int>, std::vector<std::size_t>> byStart;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const owl::SessionRecord& r = inputs[i].run.record;
        if (std::string future = owl::futureStartReason(inputs[i].fileName, r, now); !future.empty())
            return future;
        const owl::StartStamp& s = r.Start;
        std::vector<std::size_t>& same =
            byStart[{s.StartYear, s.StartMonth, s.StartDay, s.StartHour, s.StartMinute, s.StartSecond}];
        // An equal start alone is no refusal: sameRunReason decides, and an empty reason lets both
        // stand. With inputs 0, 3 and 7 at one start, 3 is compared with 0, then 7 with 0 and 3,
        // so each pair is met once.
        for (const std::size_t j : same) {
            const std::string reason =
                owl::sameRunReason(inputs[j].fileName, inputs[j].run.record, inputs[i].fileName, r);
            if (!reason.empty())
                return inputs[j].fileName + " と " + inputs[i].fileName + ": " + reason;
        }
        // Added after the comparison, so that a run is not compared with itself.
        same.push_back(i);
    }
    return {};
}

// Runs the steps in order and leaves at the first one that fails. Bad arguments and I/O errors
// give kExitUsage, while bad or unusable result files give kExitInvalid.
int runNorms(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const ParsedArgs parsed = parseArgs(args, {"out", "bands"}, {"all-runs"});
    if (parsed.help) {
        out << kHelp;
        return kExitOk;
    }
    if (!parsed.error.empty()) {
        return usageError(err, kName, parsed.error);
    }
    if (parsed.positional.empty() || parsed.positional.front() != "build") {
        return usageError(err, kName, "the only action is 'build'");
    }
    // The action word is itself a positional argument, so `norms build` alone has size 1 and at
    // least 2 are needed. The folders start at index 1.
    if (parsed.positional.size() < 2) {
        return usageError(err, kName, "no folder of result files given");
    }
    if (parsed.value("out").empty()) {
        return usageError(err, kName, "--out NORMS.json is required");
    }
    // The default bands hold unless --bands is given; a list that does not parse is an error and
    // does not fall back to them.
    std::vector<owl::AgeBand> bands = owl::defaultAgeBands();
    if (parsed.has("bands")) {
        std::string error;
        const auto given = owl::parseAgeBands(parsed.value("bands"), error);
        if (!given) {
            return usageError(err, kName, error);
        }
        bands = *given;
    }
    std::vector<std::string> files;
    for (std::size_t i = 1; i < parsed.positional.size(); ++i) {
        std::string error;
        if (!collectFiles(parsed.positional[i], files, error)) {
            return failure(err, kName, error, kExitUsage);
        }
    }
    // Folders that can be read but hold no result file count as invalid input, unlike a folder
    // that cannot be read, which gives the I/O exit code above.
    if (files.empty()) {
        return failure(err, kName, "no result files (*.OWL) in the folders given", kExitInvalid);
    }
    std::vector<owl::NormsInput> inputs;
    inputs.reserve(files.size());
    // The first file that cannot be read or is not valid stops the whole build: a group that
    // silently lacked a run would have wrong counts and means.
    for (const std::string& file : files) {
        const owl::ResultFileReadResult read = owl::readResultFile(file);
        if (!read.ok) {
            return failure(err, kName, file + ": " + read.message() + "; nothing written",
                           read.ioError ? kExitUsage : kExitInvalid);
        }
        inputs.push_back({file, owl::analyseResult(read.content)});
    }
    // Needs the complete list, since a repeated run shows only against the other files, and must
    // come before buildNorms so that no repeat is counted in a group.
    if (const std::string refused = nonsenseInInputs(inputs); !refused.empty()) {
        return failure(err, kName, refused + "; nothing written", kExitInvalid);
    }
    const owl::NormsBuildResult built = owl::buildNorms(inputs, bands, parsed.has("all-runs"));
    if (!built.ok) {
        return failure(err, kName, built.error + "; nothing written", kExitInvalid);
    }
    // A build can succeed with every run outside the bands, for example with --bands 6-7 and adult
    // subjects only. Stopping here keeps an empty group from replacing a useful file.
    if (built.norms.Runs == 0) {
        return failure(err, kName,
                       "none of the " + std::to_string(files.size()) +
                           " runs falls in the age bands; nothing written",
                       kExitInvalid);
    }
    const owl::WriteResult written =
        owl::writeFileAtomically(parsed.value("out"), owl::normsToJson(built.norms));
    if (!written.ok) {
        return failure(err, kName, "cannot write " + parsed.value("out") + ": " + written.message,
                       kExitUsage);
    }
    const owl::ReferenceNorms& n = built.norms;
    out << parsed.value("out") << ": " << n.Runs << " runs in " << n.Groups.size() << " groups";
    // Runs that were left out are named only when there are some, so that a total smaller than the
    // number of files is explained.
    if (n.SkippedRepeats > 0) {
        out << ", " << n.SkippedRepeats << " later runs of the same subjects left out";
    }
    if (n.SkippedOutsideBands > 0) {
        out << ", " << n.SkippedOutsideBands << " runs outside the age bands left out";
    }
    out << '\n';
    for (const owl::NormGroup& g : n.Groups) {
        // Small groups are still in the norms that were written; the note only warns that they
        // hold fewer than kNormsMinimumRuns runs.
        out << "  " << g.Band.label() << " " << g.Sex << ": " << g.Runs << " runs"
            << (g.Runs < owl::kNormsMinimumRuns ? " (too few for z-scores)" : "") << '\n';
    }
    return kExitOk;
}

// Ties the command name and its one-line description to runNorms, which nothing else in this
// namespace calls.
const Registration registration{{kName, "build the site's own reference group from result files", &runNorms}};

} // namespace

} // namespace owltool
