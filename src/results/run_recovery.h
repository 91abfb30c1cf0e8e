#pragma once

#include "results/session_record.h"
#include "settings/atomic_file.h"

#include <string>
#include <string_view>
#include <vector>

namespace owl {

// What a journal holds, read back.
struct JournalContent {
    bool ok = false;
    bool otherVersion = false; // the blocks are laid out as this program never writes them
    std::string error;         // why it cannot be read, when not ok
    SessionRecord record;      // the run up to its last whole trial block, statistics computed
    std::string resultBytes;   // the masked result file of that run
    int latestElapsed = 0;     // Elapsed of the last journalled presentation
};

// Reads a journal: the header and subject blocks, then every whole trial block in order; a block
// cut short by the end of the file, and everything after the first block that is not the next one,
// are left out. resultBytes is the file the run would have been saved as had Esc been pressed right
// after its last journalled presentation.
JournalContent parseJournal(std::string_view bytes);

enum class RecoveryOutcome {
    Recovered,  // the result file is written and the journal removed
    TooShort,   // under two minutes: no file; the journal is kept aside
    Unreadable, // no run can be read from it; the journal is kept aside
    SaveFailed, // the result file cannot be written now; the journal stays and is offered again
};

struct JournalRecovery {
    RecoveryOutcome outcome = RecoveryOutcome::Unreadable;
    std::string journalPath;
    std::string resultPath; // Recovered
    std::string keptPath;   // TooShort, Unreadable: the journal's new name; empty when it could not be moved
    std::string reason;     // Unreadable, SaveFailed: what is wrong, in Japanese
    int presentations = 0;
    int latestElapsed = 0;
};

// The journals in a mask folder, by name.
std::vector<std::string> findJournals(const std::string& folder);

// Turns one journal of folder into its result file (the usual name rule: never over an earlier
// file, "-2", ... instead) or keeps it aside under a name that is not looked at again.
JournalRecovery recoverJournal(const std::string& folder, const std::string& journalName,
                               const AtomicFileHooks* hooks = nullptr);
std::vector<JournalRecovery> recoverJournals(const std::string& folder,
                                             const AtomicFileHooks* hooks = nullptr);

// For the examiner: one paragraph per journal, naming the file written or why none was.
std::string recoveryText(const std::vector<JournalRecovery>& recoveries);

} // namespace owl
