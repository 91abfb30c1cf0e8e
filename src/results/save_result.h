#pragma once

#include "session/session_record.h"
#include "settings/atomic_file.h"

#include <string>

namespace owl {

struct AppState;

// A run whose latest presentation began before this many seconds is not worth keeping.
inline constexpr int kMinimumValidElapsed = 120;

inline constexpr int kStatusNotice = 5;  // grey, cleared after 20 s
inline constexpr int kStatusWarning = 6; // red, cleared after 20 s

enum class SaveOutcome {
    NothingToSave, // no record, or no logged presentation: nothing happens, nothing is shown
    Invalid,       // the run was too short: results invalidated, no file
    Written,       // the file is complete on disk at path
    Failed,        // no file was left behind; reason says why
};

struct SaveResultReport {
    SaveOutcome outcome = SaveOutcome::NothingToSave;
    std::string path;       // the file written (Written)
    std::string reason;     // what failed (Failed)
    int error = 0;          // errno of the failure (Failed), 0 when not known
    std::string statusText; // for the status line; empty when nothing is to be shown
    int statusKind = 0;     // kStatusNotice or kStatusWarning when statusText is set

    // -1 nothing to save, 0 invalid or failed, 1 written.
    int code() const;
};

struct SaveResultRequest {
    std::string maskFolder;  // created when missing
    std::string maskTopName; // the testing computer's name, the start of the file name
    std::string id;          // the subject ID currently entered
    int latestElapsed = 0;   // whole seconds from the run's start to the onset of its latest presentation
    const AtomicFileHooks* hooks = nullptr; // seam for tests
};

// Writes the bytes of a result file into folder (made when missing) under name, or under the first
// free "-2", "-3", ... form of it: a file never replaces an earlier one. Written with the path and
// the status text, or Failed with the reason.
SaveResultReport writeNewResultFile(const std::string& folder, const std::string& name,
                                    const std::string& bytes, const AtomicFileHooks* hooks = nullptr);

// Saves a finished test run as a masked result file in the mask folder, or declares it invalid
// when it lasted less than two minutes (TotalTaskTime in the record becomes 0, hasResult is cleared).
// A file never replaces an earlier one: a taken name gets "-2", "-3", ... before ".OWL".
SaveResultReport saveResult(SessionRecord* record, bool& hasResult, const SaveResultRequest& request);

// The same for the program's state: mask folder, MaskTopName, ID and HasResult come from it;
// a practice run is never saved.
SaveResultReport saveResult(AppState& state, SessionRecord* record, int latestElapsed,
                            const AtomicFileHooks* hooks = nullptr);

} // namespace owl
