#pragma once

#include "results/save_result.h"
#include "session/run_simulation.h"
#include "session/scripted_responder.h"
#include "session/session_record.h"
#include "settings/app_state.h"
#include "tool_args.h"

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace owltool {

// One simulated run as `simulate` makes it.
struct SimulationJob {
    owl::AppState state;    // conditions, subject, MaskTopName and the mask folder (the output folder)
    std::uint32_t seed = 1; // the sequence's seed and the simulated subject's
    owl::ResponderProfile profile;
    std::tm start{}; // local time at which the stimulus window opens
    std::time_t startEpoch = 0;
    std::optional<double> stopAfterSeconds; // Esc this long after the run starts
    std::vector<std::string> warnings;      // what loading the settings changed or could not read
};

struct SimulationJobResult {
    std::unique_ptr<owl::SessionRecord> record; // with its statistics and minute summary
    owl::SimulationResult run;
    owl::SaveResultReport save;
};

// Builds the job from the arguments of `simulate`; error is set (with code) for a usage fault.
bool buildSimulationJob(const ParsedArgs& args, SimulationJob& job, std::string& error, int& code);

// The responder text "hit=0.9,fa=0.05,rt=420,sd=80,early=0.02"; keys left out keep their values.
bool parseResponderProfile(const std::string& text, owl::ResponderProfile& profile, std::string& error);

// A local time "YYYY-MM-DD HH:MM:SS".
bool parseStartTime(const std::string& text, std::tm& local, std::time_t& epoch);

// Runs the engine on a simulated clock, computes the statistics and saves the result as the program
// does at the close of the stimulus window.
SimulationJobResult runSimulationJob(SimulationJob& job);

} // namespace owltool
