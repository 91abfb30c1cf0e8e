#pragma once

#include "settings/app_state.h"
#include "subject/age.h"
#include "tool_args.h"

#include <string>
#include <vector>

namespace owltool {

// Where the conditions, the subject and the testing computer's name of a simulated run come from:
// --preset ID (the preset over the default conditions) or --settings OWLSTEST.INI (as the program
// loads it, clamped to the limits of a run), and --subject PATIENT.INF (else the default subject).
struct TaskSource {
    owl::AppState state;
    std::string error; // a usage fault, empty when loaded
    // Every problem loading the files met (Japanese, one per line): unreadable text, malformed keys,
    // each condition brought into its limits.
    std::vector<std::string> warnings;
    int code = 0; // kExitUsage for a usage fault, kExitUsage too when a file cannot be read
};

// today is the date the subject's age is computed for.
TaskSource loadTaskSource(const ParsedArgs& args, const owl::CivilDate& today);

} // namespace owltool
