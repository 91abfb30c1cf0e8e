#pragma once

#include "results/run_timing_summary.h"
#include "session/session_record.h"
#include "settings/atomic_file.h"

#include <functional>
#include <optional>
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
    // The run's timing summary from the block after its last trial block: whole when the run's end
    // was journalled (its save had failed), else up to the last journalled presentation.
    std::optional<RunTimingSummary> timing;
    std::string timingProblem; // why there is none (Japanese): a journal of an earlier version, ...
};

// Reads a journal: the header and subject blocks, then every whole trial block in order; a block
// cut short by the end of the file, and everything after the first block that is not the next one,
// are left out. resultBytes is the file the run would have been saved as had Esc been pressed right
// after its last journalled presentation.
JournalContent parseJournal(std::string_view bytes);

enum class RecoveryOutcome {
    Recovered,    // the result file is written and the journal removed
    AlreadySaved, // a result file already holds the run (an earlier recovery or save was cut short
                  // before the journal went): nothing is written, the journal is removed
    TooShort,     // under two minutes: no file; the journal is kept aside
    Unreadable,   // no run can be read from it; the journal is kept aside
    SaveFailed,   // the result file cannot be written now; the journal stays and is offered again
};

struct JournalRecovery {
    RecoveryOutcome outcome = RecoveryOutcome::Unreadable;
    std::string journalPath;
    std::string resultPath; // Recovered, AlreadySaved
    std::string keptPath;   // TooShort, Unreadable: the journal's new name; empty when it could not be moved
    std::string reason;     // Unreadable, SaveFailed: what is wrong, in Japanese
    int presentations = 0;
    int latestElapsed = 0;
    // Recovered, AlreadySaved: why the result file has no timing summary beside it (Japanese), empty
    // when it has one. A summary that cannot be written keeps the journal for the next start.
    std::string timingNote;
};

// Seams for tests: the writing of the result file, and a call once the journal's name is gone
// (before the folder is flushed).
struct RecoveryHooks {
    AtomicFileHooks file;
    std::function<void()> journalRemoved;
};

// The entries of a mask folder named like journals, by name, whatever their type: a folder, a pipe
// or a link with such a name is set aside and reported like an unreadable journal.
std::vector<std::string> findJournals(const std::string& folder);

// Whether the result file `file` holds the run journalled in `journal` (count presentations): the
// same start to the second, the same subject block and, from its first trial block on, the
// journal's blocks. A file saved at the end of the run may hold more blocks than its journal.
bool holdsJournalledRun(std::string_view file, std::string_view journal, std::size_t count);

// Turns one journal of folder into its result file (the usual name rule: never over an earlier
// file, "-2", ... instead) or keeps it aside under a name that is not looked at again.
// Running it again after a kill or a power cut at any point never saves the run twice: before a
// file is written, the journal's name and its numbered forms are searched for a file that already
// holds the run, and the journal is removed only after the result file and its folder are flushed.
JournalRecovery recoverJournal(const std::string& folder, const std::string& journalName,
                               const RecoveryHooks* hooks = nullptr);
std::vector<JournalRecovery> recoverJournals(const std::string& folder, const RecoveryHooks* hooks = nullptr);

// For the examiner: one paragraph per journal, naming the file written or why none was.
std::string recoveryText(const std::vector<JournalRecovery>& recoveries);

} // namespace owl
