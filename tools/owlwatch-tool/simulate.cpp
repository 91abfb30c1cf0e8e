/*
 * Runs the test engine with a simulated subject and reports how saving its result file went.
 * runSimulate turns the arguments into a SimulationJob, prints the job's warnings, runs it and
 * maps the save outcome to a message and an exit code. Only the path of a written file, or the
 * help, goes to out; warnings and failures go to err, so a script can take the path straight from
 * the output.
 */
#include "simulation_job.h"
#include "subcommand.h"
#include "tool_args.h"

#include <ostream>

namespace owltool {

namespace {

constexpr const char* kName = "simulate";

// The defaults quoted here are plain text that no code reads, so a change to a default must be
// repeated by hand.
constexpr const char* kHelp =
    "usage: owlwatch-tool simulate (--preset ID | --settings OWLSTEST.INI) [--subject PATIENT.INF]\n"
    "           [--seed N] [--start \"YYYY-MM-DD HH:MM:SS\"] [--id ID] [--mask-top NAME]\n"
    "           [--age YEARS] [--sex M|F] [--responder PROFILE] [--stop-after S] --out DIR\n\n"
    "Runs the test engine on a simulated clock with a simulated subject and saves the result file\n"
    "into DIR as the program does (file name, masking, the two-minute validity rule). Prints the\n"
    "path written. The same arguments give the same file, byte for byte.\n\n"
    "  --preset ID        a preset's conditions (0 = the default free condition)\n"
    "  --settings FILE    the conditions and MaskTopName of a settings file\n"
    "  --subject FILE     the subject of a subject file (default: the program's default subject)\n"
    "  --seed N           seed of the presentation sequence and of the simulated subject (default 1)\n"
    "  --start TIME       local time the run's window opens (default 2026-01-01 09:00:00)\n"
    "  --id ID            the subject ID for the file name\n"
    "  --mask-top NAME    the testing computer's name that starts the file name\n"
    "  --age YEARS        the subject's age in whole years (replaces the subject file's)\n"
    "  --sex M|F|0        the subject's sex (0 = not given)\n"
    "  --responder PROFILE\n"
    "                     hit=RATE,fa=RATE,rt=MS,sd=MS,early=RATE (default\n"
    "                     hit=0.9,fa=0.05,rt=420,sd=80,early=0.01): share of presentations that\n"
    "                     ask for a press and get one, share of the others that get one, normal\n"
    "                     reaction time mean and SD, share of presses made too early\n"
    "  --stop-after S     the examiner ends the run S seconds after it started\n"
    "  --out DIR          the folder to save into (created when missing)\n\n"
    "Exit: 0 written, 1 the run was too short or logged nothing, 2 usage or I/O error.\n";

int runSimulate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const ParsedArgs parsed = parseArgs(args,
                                        {"preset", "settings", "subject", "seed", "start", "id", "mask-top",
                                         "age", "sex", "responder", "stop-after", "out"},
                                        {});
    if (parsed.help) {
        out << kHelp;
        return kExitOk;
    }
    if (!parsed.error.empty()) {
        return usageError(err, kName, parsed.error);
    }
    SimulationJob job;
    std::string error;
    // Starts as a usage error, so a refusal that sets no code of its own is reported as one.
    int code = kExitUsage;
    if (!buildSimulationJob(parsed, job, error, code)) {
        // Bad arguments go through usageError; a refusal with another code is reported by failure,
        // which passes that code on.
        return code == kExitUsage ? usageError(err, kName, error) : failure(err, kName, error, code);
    }
    // Warnings do not stop the job. They are printed before the run, so they appear even when
    // nothing is saved in the end.
    for (const std::string& warning : job.warnings) {
        err << "owlwatch-tool " << kName << ": " << warning << '\n';
    }
    const SimulationJobResult result = runSimulationJob(job);
    // Three outcomes return from inside the switch; Failed leaves it and meets the shared error at
    // the end.
    switch (result.save.outcome) {
    case owl::SaveOutcome::Written:
        out << result.save.path << '\n';
        return kExitOk;
    // What counts is when the latest presentation began, not when the run ended: if that was at 95
    // s, the message names 95 and the exit code is 1.
    case owl::SaveOutcome::Invalid:
        return failure(err, kName,
                       "the run is not valid: its latest presentation began " +
                           std::to_string(result.run.FinalState.Elapsed) +
                           " s after the start, under 120 s; nothing written",
                       kExitInvalid);
    case owl::SaveOutcome::NothingToSave:
        return failure(err, kName, "the run logged no presentation; nothing written", kExitInvalid);
    case owl::SaveOutcome::Failed:
        break;
    }
    // A failed save shares exit code 2 with usage errors, apart from the code 1 of a run that gave
    // nothing worth saving.
    return failure(err, kName, "cannot save the result: " + result.save.reason, kExitUsage);
}

// Ties the command's name and summary to runSimulate during static initialisation.
const Registration registration{
    {kName, "run the engine with a simulated subject and save the result file", &runSimulate}};

} // namespace

} // namespace owltool
