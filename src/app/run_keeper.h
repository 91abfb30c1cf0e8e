#pragma once

#include "results/run_journal.h"
#include "results/save_result.h"

#include <memory>

class QWidget;

namespace owl {

struct AppState;
struct SessionRecord;
struct RunTimingSummary;
struct TimingIntegrity;
struct TrialEntry;

// Keeps a test run from being lost: checks the mask folder before the subject starts, journals
// every logged presentation, and at the end saves the result file, asking the examiner what to do
// when that fails. The journal goes only once the run is safe in a result file.
class RunKeeper {
public:
    RunKeeper() = default;
    ~RunKeeper();
    RunKeeper(const RunKeeper&) = delete;
    RunKeeper& operator=(const RunKeeper&) = delete;

    // Before a test run opens: room in the mask folder and a journal there. When either cannot be
    // had the examiner is told and chooses; false means the run is not to start.
    bool begin(QWidget* parent, const AppState& state, const SessionRecord& record);
    bool journalling() const { return m_journal != nullptr; }
    // Each presentation as the scheduler logs it, on the UI thread, with the run's timing after it.
    void append(const TrialEntry& entry, const TimingIntegrity& timing);
    // The run's timing summary as it stands (its mode, reason, refresh period): journalled with each
    // presentation from now on. Set again whenever the mode changes.
    void setTimingContext(const RunTimingSummary& timing);
    bool hasTimingContext() const { return m_journal && m_journal->hasTimingContext(); }

    // Saves the run as Esc does (the two-minute rule included). A failure puts the question of
    // SaveFailureDialog until a file is written or the examiner keeps the run for later; without
    // dialogs (the program is being ended) a failure keeps the journal for the next start.
    // The run's timing summary is written beside a result file before its journal goes, and kept in
    // the journal when the save fails; *timingError says why it could not be written (the journal then
    // stays, so the next start writes it).
    SaveResultReport finish(QWidget* parent, AppState& state, SessionRecord* record, int latestElapsed,
                            bool dialogs, const RunTimingSummary& timing, std::string* timingError);
    // The run ended with nothing to keep (a practice run, nothing logged): its journal goes.
    void discard();
    // The program is being ended: no question waits for an answer any more.
    void setQuitting() { m_quitting = true; }

private:
    void keepForLater();

    std::unique_ptr<RunJournal> m_journal;
    bool m_quitting = false;
};

} // namespace owl
