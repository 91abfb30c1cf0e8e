// The timing summary of a run that is saved from its journal: after a kill, after a failed save,
// from a journal of an earlier version, and what a crash leaves of a summary being written.
#include "result_file_fixture.h"

#include "results/result_file_format.h"
#include "results/result_file_reader.h"
#include "results/result_file_writer.h"
#include "results/run_journal.h"
#include "results/run_recovery.h"
#include "results/run_timing_check.h"
#include "session/session_record_ops.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace owl {
namespace {

namespace fs = std::filesystem;
namespace rf = result_file;

constexpr const char* kResultName = "PC01ZQX-4711-2015-07010905.OWL";

// A file that can't be opened gives an empty string, not an error; binary mode keeps journal bytes
// as they are on disk.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The unnamed stream is destroyed at the end of the statement, so the bytes are written out and
// the file closed before the caller goes on to recover it.
void writeAll(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// As the cutoff for settleTimingSummaryDebris it makes a file written a moment ago count as old.
// Half the maximum leaves room for arithmetic on the value without overflow.
timespec farFuture()
{
    return timespec{std::numeric_limits<time_t>::max() / 2, 0};
}

// Gives each test its own folder and the pieces of a run that dies: journalledRun fills the
// journal and m_timing, die() drops the journal object but leaves its file, and the test then
// calls recovery on m_mask as the next start would.
class RunTimingJournal : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep tests that run at the same time out of each other's
        // folders.
        m_folder = fs::path(::testing::TempDir()) /
                   ("timing_journal_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        // The closing slash matters: file paths are made by plain concatenation with kResultName.
        m_mask = m_folder.string() + "/MASKDATA/";
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // A frame-locked run of `logged` presentations, journalled as the program does, whose display
    // stopped confirming frames at presentation 90; the program then dies (no remove()). With
    // withTiming off, as an earlier version journalled: trial blocks only.
    SessionRecord journalledRun(int logged, bool withTiming = true)
    {
        const SessionRecord full = testing::sampleRecord(logged);
        // The journal is created from the record with an empty trial log, then takes the entries
        // one at a time, so the record returned has just what was journalled.
        SessionRecord record = full;
        record.TrialLog.clear();
        WriteResult created;
        m_journal = RunJournal::create(m_mask, kResultName, record, created);
        EXPECT_TRUE(m_journal) << created.message;
        m_timing.Presentation = kFrameLocked;
        m_timing.RefreshPeriodMs = 16.6667;
        if (withTiming) {
            EXPECT_TRUE(m_journal->setTimingContext(timingSummaryJson(m_timing)));
        }
        // A reference, so the counts stay in m_timing after the return and a test can change them
        // further before it records a final timing.
        TimingIntegrity& t = m_timing.Integrity;
        for (const TrialEntry& entry : full.TrialLog) {
            appendEntry(record, entry);
            ++t.Presentations;
            // One irregular presentation with values that are easy to recognise, so a recovered
            // summary can be checked field by field.
            if (entry.TrialNo == 40) {
                t.Irregular = 1;
                t.WorstDeviationMs = 1050.5;
                t.WorstTrialNo = 40;
                t.WorstElapsedS = entry.Elapsed;
                t.WorstPoint = TimingPoint::End;
                t.StallPresses = 2;
            }
            if (entry.TrialNo == 90) {
                t.Fallbacks = 1;
                t.FirstFallbackTrialNo = 90;
            }
            // Counts from 90 to the last presentation: with 120 logged that is 120 - 90 + 1 = 31.
            if (entry.TrialNo >= 90)
                ++t.UnsynchronisedPresentations;
            // The counters go along with each entry even when withTiming is off; what that case
            // leaves out is the setTimingContext call above.
            m_journal->append(entry, &t);
        }
        EXPECT_TRUE(m_journal->flush());
        // Kept apart because die() destroys the journal, and the tests still need the path to
        // damage the file or to see that it is gone.
        m_journalPath = m_journal->path();
        return record;
    }
    void die() { m_journal.reset(); }

    std::string summaryPath() const { return timingSummaryPathFor(m_mask + kResultName); }

    fs::path m_folder;
    std::string m_mask;
    std::string m_journalPath;
    std::unique_ptr<RunJournal> m_journal;
    RunTimingSummary m_timing;
};

// The only timing here is what was journalled with the presentations, so recovery has to build the
// summary from the context and the last counters, and say how far they reach.
TEST_F(RunTimingJournal, ARunKilledIsSavedWithItsSummaryUpToItsLastJournalledPresentation)
{
    const SessionRecord record = journalledRun(120);
    die();
    const std::vector<JournalRecovery> recovered = recoverJournals(m_mask);
    // ASSERT, not EXPECT, because the lines below index the first element.
    ASSERT_EQ(recovered.size(), 1u);
    ASSERT_EQ(recovered[0].outcome, RecoveryOutcome::Recovered) << recovered[0].reason;
    EXPECT_EQ(recovered[0].timingNote, "");
    EXPECT_FALSE(fs::exists(m_journalPath));

    const ResultFileReadResult saved = readResultFile(recovered[0].resultPath);
    ASSERT_TRUE(saved.ok);
    const TimingSummaryCheck check = checkTimingSummaryFor(recovered[0].resultPath, saved.content.record);
    ASSERT_EQ(check.status, TimingSummaryCheck::Status::Ok) << check.line();
    const RunTimingSummary& s = *check.summary;
    EXPECT_EQ(s.KnownThroughPresentation, 120) << "what came after the last block is not known";
    // The context was journalled as kFrameLocked; the change comes from the counters, which hold a
    // fallback at presentation 90.
    EXPECT_EQ(s.Presentation, kUnsynchronised) << "its fallback was never taken back";
    EXPECT_EQ(s.Reason, "the display stopped confirming frames");
    EXPECT_DOUBLE_EQ(s.RefreshPeriodMs, 16.6667);
    EXPECT_EQ(s.Integrity.Presentations, 120u);
    EXPECT_EQ(s.Integrity.Irregular, 1u);
    EXPECT_EQ(s.Integrity.WorstTrialNo, 40);
    EXPECT_EQ(s.Integrity.WorstPoint, TimingPoint::End);
    EXPECT_EQ(s.Integrity.StallPresses, 2u);
    EXPECT_EQ(s.Integrity.FirstFallbackTrialNo, 90);
    EXPECT_EQ(s.Integrity.UnsynchronisedPresentations, 31u);
    EXPECT_EQ(s.Run, runIdentity(record));
    EXPECT_NE(check.line().find("第 120 提示より後のタイミングはわかりません"), std::string::npos)
        << check.line();
    EXPECT_NE(check.panelLine().find("第120提示より後は不明"), std::string::npos) << check.panelLine();
}

// The counterpart to the killed run: recordFinalTiming gives the journal a complete summary, which
// recovery must prefer to the counters stored with the last presentation.
TEST_F(RunTimingJournal, AFailedSaveJournalsTheWholeTimingForTheRunSavedLater)
{
    journalledRun(120);
    // Changed after the last append, which carried 2, so reading 5 back proves that the final
    // timing was used.
    m_timing.Integrity.StallPresses = 5; // presses after the last presentation was logged
    m_timing.Integrity.Resumptions = 1;
    m_timing.Integrity.LastResumedTrialNo = 101;
    ASSERT_TRUE(m_journal->recordFinalTiming(timingSummaryJson(m_timing), m_timing.Integrity));
    die();
    const std::vector<JournalRecovery> recovered = recoverJournals(m_mask);
    ASSERT_EQ(recovered.size(), 1u);
    ASSERT_EQ(recovered[0].outcome, RecoveryOutcome::Recovered);
    const ResultFileReadResult saved = readResultFile(recovered[0].resultPath);
    const TimingSummaryCheck check = checkTimingSummaryFor(recovered[0].resultPath, saved.content.record);
    ASSERT_EQ(check.status, TimingSummaryCheck::Status::Ok) << check.line();
    // Zero means the summary has no cutoff, where the killed run has 120.
    EXPECT_EQ(check.summary->KnownThroughPresentation, 0);
    EXPECT_EQ(check.summary->Integrity.StallPresses, 5u);
    EXPECT_EQ(check.summary->Integrity.LastResumedTrialNo, 101);
    // Fallbacks is still 1, as in the killed run, but the final summary's own Presentation stands
    // and is not worked out again from the counters.
    EXPECT_EQ(check.summary->Presentation, kFrameLocked) << "the fallback was taken back";
}

// Lost timing must not cost the run: all 120 presentations are still recovered, the note tells the
// user why there is no timing, and no summary file is written.
TEST_F(RunTimingJournal, AJournalWithoutTimingOrWithADamagedBlockIsSavedAndSaysSo)
{
    const struct {
        const char* name;
        bool withTiming;
        std::size_t damageAt; // from the timing block's start; 0: none
        const char* note;
    } cases[] = {
        {"a journal of an earlier version", false, 0, "この記録にはタイミングが記録されていません"},
        {"a damaged block", true, 700, "タイミングの記録が壊れています"},
        {"a block cut short", true, kJournalTimingSize - 1, "タイミングの記録が途中で切れています"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder; otherwise the result saved by the case before
        // would be found under the same name.
        fs::remove_all(m_folder);
        journalledRun(120, c.withTiming);
        die();
        if (c.damageAt != 0) {
            std::string bytes = readAll(m_journalPath);
            // The timing block lies straight after the fixed part and the 120 trial records, so
            // the damage leaves the run's own data untouched.
            const std::size_t block = rf::kFixedSize + 120 * rf::kTrialSize;
            // The value also picks the kind of damage: kJournalTimingSize - 1 cuts the file one
            // byte short of a whole block, any other value flips one bit inside it.
            if (c.damageAt == kJournalTimingSize - 1)
                bytes.resize(block + c.damageAt);
            else
                bytes[block + c.damageAt] ^= 0x40;
            writeAll(m_journalPath, bytes);
        }
        const std::vector<JournalRecovery> recovered = recoverJournals(m_mask);
        ASSERT_EQ(recovered.size(), 1u);
        EXPECT_EQ(recovered[0].outcome, RecoveryOutcome::Recovered) << "the run itself is whole";
        EXPECT_EQ(recovered[0].presentations, 120);
        EXPECT_EQ(recovered[0].timingNote, c.note);
        EXPECT_NE(recoveryText(recovered).find(c.note), std::string::npos);
        EXPECT_FALSE(fs::exists(summaryPath()));
    }
}

// The result exists, so recovery reports AlreadySaved and not Recovered, but it must still write
// the missing summary before the journal is removed.
TEST_F(RunTimingJournal, ARunSavedBeforeItsSummaryGetsItFromItsJournal)
{
    const SessionRecord record = journalledRun(120);
    die();
    // Killed between the result file and its summary: the journal was still there.
    fs::create_directories(m_mask);
    SessionRecord saved = record;
    ASSERT_TRUE(writeResultFile(saved, m_mask + kResultName, true));
    const std::vector<JournalRecovery> recovered = recoverJournals(m_mask);
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_EQ(recovered[0].outcome, RecoveryOutcome::AlreadySaved);
    EXPECT_FALSE(fs::exists(m_journalPath));
    EXPECT_EQ(checkTimingSummaryFor(m_mask + kResultName, record).status, TimingSummaryCheck::Status::Ok);
}

// Takes one temporary file through its possible states: cut short, whole but too new, whole and
// old enough, made needless by an existing summary, and belonging to a different run. Only the
// third becomes the summary.
TEST_F(RunTimingJournal, ASummaryHalfWrittenByACrashIsFinishedOrRemovedAtTheNextStart)
{
    fs::create_directories(m_mask);
    SessionRecord record = testing::sampleRecord(120);
    const std::string result = m_mask + kResultName;
    ASSERT_TRUE(writeResultFile(record, result, true));
    RunTimingSummary s;
    s.Presentation = kFrameLocked;
    s.Integrity.Presentations = 120;
    s.Run = runIdentity(record);
    const std::string whole = timingSummaryJson(s);
    // The summary's own name plus a suffix, in the same folder, which is how the leftover is
    // matched to its result.
    const std::string tmp = summaryPath() + ".tmpA1b2C3";

    writeAll(tmp, whole.substr(0, whole.size() / 2)); // killed while writing it
    // The returned list names the summaries that were finished, so it is empty when a leftover is
    // deleted or left alone.
    EXPECT_TRUE(settleTimingSummaryDebris(m_mask, farFuture()).empty());
    EXPECT_FALSE(fs::exists(tmp));
    EXPECT_FALSE(fs::exists(summaryPath()));

    writeAll(tmp, whole); // killed after its flush, before its rename
    // One second after the epoch, so the file just written is newer than the cutoff and must be
    // neither renamed nor deleted.
    const timespec before{1, 0};
    EXPECT_TRUE(settleTimingSummaryDebris(m_mask, before).empty()) << "newer than the lock: another save's";
    EXPECT_TRUE(fs::exists(tmp));
    EXPECT_EQ(settleTimingSummaryDebris(m_mask, farFuture()),
              std::vector<std::string>{fs::path(summaryPath()).filename().string()});
    EXPECT_FALSE(fs::exists(tmp));
    EXPECT_EQ(checkTimingSummaryFor(result, record).status, TimingSummaryCheck::Status::Ok);

    writeAll(tmp, whole); // a summary is there already: the temporary one goes
    EXPECT_TRUE(settleTimingSummaryDebris(m_mask, farFuture()).empty());
    EXPECT_FALSE(fs::exists(tmp));
    // Without this the existing summary alone would get the leftover deleted, and the mismatch
    // below would go untested.
    fs::remove(summaryPath());
    // Run still matches the result; it is the count, 7 against 120, that gives the summary away.
    s.Integrity.Presentations = 7; // not this run's
    writeAll(tmp, timingSummaryJson(s));
    EXPECT_TRUE(settleTimingSummaryDebris(m_mask, farFuture()).empty());
    EXPECT_FALSE(fs::exists(tmp));
    EXPECT_FALSE(fs::exists(summaryPath()));
}

} // namespace
} // namespace owl
