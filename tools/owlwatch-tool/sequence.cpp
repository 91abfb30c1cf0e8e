/*
 * Prints the presentation sequence that a set of task conditions and a seed produce, without
 * running a test. runSequence checks the arguments, loads the conditions from a preset or settings
 * file, applies the exposure rule and hands them with the seed to buildSequence. The result goes
 * out as JSON or as tab-separated lines.
 */
#include "json_writer.h"
#include "session/random_generator.h"
#include "session/sequence_builder.h"
#include "settings/presets.h"
#include "subcommand.h"
#include "task_source.h"
#include "tool_args.h"

#include <ostream>

namespace owltool {

namespace {

constexpr const char* kName = "sequence";

constexpr const char* kHelp =
    "usage: owlwatch-tool sequence (--preset ID | --settings OWLSTEST.INI) --seed N [--json]\n\n"
    "Prints the 500-entry presentation sequence that a run of these conditions builds from seed N:\n"
    "for each entry its target flag, grid position, onset-to-onset interval (ms) and exposure time\n"
    "(ms, random exposure only), then the target position of the place task. The program seeds a run\n"
    "with the wall-clock seconds modulo 32767; simulate uses its --seed.\n\n"
    "  --json   {\"TargetFlags\": [...], \"Positions\": [...], \"Intervals\": [...],\n"
    "            \"AppearTimes\": [...], \"TargetPosition\": N}\n\n"
    "Exit: 0 printed, 2 usage or I/O error.\n";

int runSequence(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const ParsedArgs parsed = parseArgs(args, {"preset", "settings", "seed"}, {"json"});
    if (parsed.help) {
        out << kHelp;
        return kExitOk;
    }
    if (!parsed.error.empty()) {
        return usageError(err, kName, parsed.error);
    }
    if (!parsed.positional.empty()) {
        return usageError(err, kName, "unexpected argument '" + parsed.positional.front() + "'");
    }
    long long seed = 0;
    // The seed has no default here, unlike in simulate. The upper limit is the largest 32-bit
    // unsigned value, so the cast for buildSequence loses nothing; 4294967296 is refused instead
    // of wrapping to 0.
    if (!parsed.has("seed") || !parseInteger(parsed.value("seed"), 0, 0xFFFFFFFFLL, seed)) {
        return usageError(err, kName, "--seed N is required, a whole number from 0 to 4294967295");
    }
    // The date is a default value: of what is loaded, only the error and the conditions are used
    // below.
    TaskSource source = loadTaskSource(parsed, owl::CivilDate{});
    if (!source.error.empty()) {
        return usageError(err, kName, source.error);
    }
    // The rule has to be applied before buildSequence reads the conditions, or the printed
    // sequence could differ from that of a real run.
    owl::TaskConditions conditions = source.state.Conditions;
    owl::applyExposureModeRule(conditions); // as at the start of a run
    owl::RandomGenerator generator;
    const owl::Sequence sequence =
        owl::buildSequence(conditions, static_cast<std::uint32_t>(seed), generator);

    if (parsed.has("json")) {
        JsonWriter json;
        json.beginObject();
        json.array("TargetFlags", sequence.TargetFlags).array("Positions", sequence.Positions);
        json.array("Intervals", sequence.Intervals).array("AppearTimes", sequence.AppearTimes);
        json.field("TargetPosition", sequence.TargetPosition);
        json.endObject();
        out << json.text();
        return kExitOk;
    }
    out << "Index\tTargetFlag\tPosition\tInterval\tAppearTime\n";
    // Rows are numbered from 0, and all four arrays must hold kSequenceLength entries, as they are
    // indexed side by side.
    for (int i = 0; i < owl::kSequenceLength; ++i) {
        out << i << '\t' << sequence.TargetFlags[i] << '\t' << sequence.Positions[i] << '\t'
            << sequence.Intervals[i] << '\t' << sequence.AppearTimes[i] << '\n';
    }
    // Not an entry of the sequence but one value for the whole run, so it has its own label in the
    // first column, where a script can tell it from the numbered rows.
    out << "TargetPosition\t" << sequence.TargetPosition << '\n';
    return kExitOk;
}

// Ties the command's name and summary to runSequence during static initialisation.
const Registration registration{
    {kName, "print the presentation sequence of a task for a seed", &runSequence}};

} // namespace

} // namespace owltool
