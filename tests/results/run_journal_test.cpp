/*
 * Exercises the journal that keeps a run on disk while it is under way, and the recovery that
 * turns a leftover journal into a result file. The fixture gives each test its own folder,
 * journals a sample run entry by entry and drops the journal object without removing it, as a
 * dying program would. Tests then damage the journal, kill or fail a step, or occupy names, and
 * run recovery over the mask folder. They compare the outcome with the names left in the folder
 * and with the bytes a normal save would have produced. The last tests check journal names and the
 * free-space message without the fixture.
 */
#include "result_file_fixture.h"

#include "results/result_file_format.h"
#include "results/result_file_name.h"
#include "results/result_file_reader.h"
#include "results/result_file_writer.h"
#include "results/run_journal.h"
#include "results/run_recovery.h"
#include "results/save_result.h"
#include "results/statistics.h"
#include "session/session_record_ops.h"
#include "settings/cp932.h"
#include "settings/temp_debris.h"
#include "support/hostile_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace owl {
namespace {

namespace fs = std::filesystem;
namespace rf = result_file;
using testing::sampleRecord;

// The part ZQX-4711 is what the first recovery test searches for inside the journal: it may stand
// in the file's name but not in its contents.
constexpr const char* kResultName = "PC01ZQX-4711-2015-07010905.OWL";

// Binary mode keeps the bytes exact for comparison. A file that can't be opened yields an empty
// string rather than an error.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Lists hidden names too, so a leftover journal or temporary file makes an exact comparison fail.
// The iterator's order is unspecified, hence the sort; it is by byte, so "-2.OWL" comes before
// ".OWL". A folder that doesn't exist throws.
std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class RunJournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process ID and test name together keep test processes running side by side out of each
        // other's folders.
        m_folder = fs::path(::testing::TempDir()) /
                   ("run_journal_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        // The folder is only named here, not made: the journal's create() has to make it, and
        // tests that place files by hand first make it themselves. The trailing slash lets tests
        // append a file name directly.
        m_mask = m_folder.string() + "/MASKDATA/";
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // A run of `logged` presentations 1.5 s apart, journalled entry by entry as the program does,
    // then the program dies: the journal object goes without remove(). Returns the record as it was
    // in memory at that moment.
    SessionRecord journalledRun(int logged, const std::string& resultName = kResultName,
                                const JournalHooks* hooks = nullptr)
    {
        const SessionRecord full = sampleRecord(logged);
        SessionRecord record = full;
        // The journal is created from the record as it stands at the start of a run, with
        // conditions and subject but no entries or figures.
        record.TrialLog.clear();
        record.Statistics = {};
        WriteResult created;
        auto journal = RunJournal::create(m_mask, resultName, record, created, hooks);
        EXPECT_TRUE(journal) << created.message;
        // ASSERT_TRUE can't be used in a function that returns a value, so the failure is recorded
        // above and this return avoids using a null journal.
        if (!journal) {
            return record;
        }
        for (const TrialEntry& entry : full.TrialLog) {
            appendEntry(record, entry);
            journal->append(entry);
        }
        EXPECT_TRUE(journal->flush());
        // Holds the path of the latest journal only; a test that calls this several times must
        // find the earlier ones by name.
        m_journalPath = journal->path();
        return record;
    }

    // The file the program writes when Esc is pressed at that moment.
    static std::string savedByEsc(SessionRecord record)
    {
        // The record came by value, so computing its figures leaves the caller's copy as it was in
        // memory.
        computeStatistics(record);
        return encodeResultFile(record, true);
    }

    fs::path m_folder;
    std::string m_mask;
    // Set by journalledRun() and empty until then.
    std::string m_journalPath;
};

TEST_F(RunJournalTest, RecoveryWritesTheFileEscWouldHaveWrittenAndRemovesTheJournal)
{
    // Entry 199, counted from 0, starts at 199 x 1.5 = 298.5 s, logged as 298 whole seconds.
    const SessionRecord record = journalledRun(200); // last onset at 298 s
    EXPECT_EQ(fs::path(m_journalPath).filename().string(), std::string(".") + kResultName + ".journal");

    // The journal holds only what the masked file holds.
    const std::string journal = readAll(m_journalPath);
    EXPECT_EQ(journal.find("ZQX-4711"), std::string::npos);
    // Text is searched for in CP932, the encoding of the file; a search for the UTF-8 bytes could
    // pass although the name was there.
    EXPECT_EQ(journal.find(utf8ToCp932("山田").text), std::string::npos);
    const std::string expected = savedByEsc(record);
    // The header is left out of this comparison; the subject block and the 200 trial blocks must
    // match byte for byte.
    EXPECT_EQ(journal.substr(rf::kHeaderSize, rf::kSubjectSize + 200 * rf::kTrialSize),
              expected.substr(rf::kHeaderSize, rf::kSubjectSize + 200 * rf::kTrialSize));

    const std::vector<JournalRecovery> recovered = recoverJournals(m_mask);
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_EQ(recovered[0].outcome, RecoveryOutcome::Recovered) << recovered[0].reason;
    EXPECT_EQ(recovered[0].presentations, 200);
    EXPECT_EQ(recovered[0].latestElapsed, 298);
    EXPECT_EQ(recovered[0].resultPath, m_mask + kResultName);
    EXPECT_EQ(readAll(recovered[0].resultPath), expected);
    // The exact list proves both that the journal is gone and that no temporary file stayed
    // behind.
    EXPECT_EQ(namesIn(m_mask), std::vector<std::string>{kResultName});
    EXPECT_NE(recoveryText(recovered).find(kResultName), std::string::npos);
    EXPECT_TRUE(recoverJournals(m_mask).empty());
}

TEST_F(RunJournalTest, DamagedShortAndForeignJournalsAreKeptAsideOrCutAtTheirLastWholeBlock)
{
    // A null damage function leaves the journal as written. For a refused journal the expected
    // count is 0; for one that is too short it is the number of presentations found.
    struct Case {
        const char* name;
        int logged;
        std::function<void(std::string&)> damage;
        RecoveryOutcome outcome;
        int presentations; // recovered or counted
        const char* reasonPart;
    };
    // Offset of trial block k, counted from 0. Cutting at blockAt(199) + 40 leaves 199 whole
    // blocks and a stump, so 199 are recovered; overwriting the start of block 150 leaves blocks 0
    // to 149, so 150 are.
    const auto blockAt = [](int k) { return rf::kFixedSize + rf::kTrialSize * static_cast<std::size_t>(k); };
    // An overwritten or cut block ends the run at the block before it, but a block that is
    // otherwise intact and holds an impossible value refuses the whole journal. The length limit
    // is met at 120 s: 80 entries end at 79 x 1.5 = 118.5 s and are too short, 81 end at exactly
    // 120 s and are recovered.
    const std::vector<Case> cases = {
        {"last block cut short", 200, [&](std::string& b) { b.resize(blockAt(199) + 40); },
         RecoveryOutcome::Recovered, 199, ""},
        {"a block in the middle overwritten", 200,
         [&](std::string& b) { std::fill_n(b.begin() + static_cast<long>(blockAt(150)), 64, '\x7f'); },
         RecoveryOutcome::Recovered, 150, ""},
        {"last onset at 118 s", 80, nullptr, RecoveryOutcome::TooShort, 80, ""},
        {"last onset at 120 s", 81, nullptr, RecoveryOutcome::Recovered, 81, ""},
        {"no presentation", 0, nullptr, RecoveryOutcome::TooShort, 0, ""},
        {"another program version", 200,
         [](std::string& b) { testing::setWordAt(b, rf::header::Constant1, 101); },
         RecoveryOutcome::Unreadable, 0, "別のバージョン"},
        {"header cut short", 200, [](std::string& b) { b.resize(2000); }, RecoveryOutcome::Unreadable, 0,
         "欠けて"},
        {"not a journal", 200, [](std::string& b) { b.replace(0, 8, "GARBAGE!"); },
         RecoveryOutcome::Unreadable, 0, "ではありません"},
        // The result file is made for what the run's task time can present, not what is declared.
        {"a capacity beyond its task time", 200,
         [](std::string& b) { testing::setWordAt(b, rf::header::LogCapacity, 1048528); },
         RecoveryOutcome::Recovered, 200, ""},
        {"a task time beyond any task", 200,
         [](std::string& b) {
             // Both words are raised together, with the task time at half the capacity, so that
             // the refusal must come from the task time itself and name it.
             testing::setWordAt(b, rf::header::LogCapacity, 1048528);
             testing::setWordAt(b, rf::header::TotalTaskTime, 524264);
         },
         RecoveryOutcome::Unreadable, 0, "TotalTaskTime"},
        {"a trial field out of range", 200,
         [&](std::string& b) { testing::setWordAt(b, blockAt(3) + rf::trial::Outcome, 9); },
         RecoveryOutcome::Unreadable, 0, "壊れて"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a fresh folder the result of the case before would already hold the name, and
        // this run could count as saved.
        fs::remove_all(m_folder);
        journalledRun(c.logged);
        if (c.damage) {
            std::string bytes = readAll(m_journalPath);
            c.damage(bytes);
            // Truncation matters here, since some kinds of damage make the journal shorter and the
            // old tail would otherwise remain.
            std::ofstream(m_journalPath, std::ios::binary | std::ios::trunc) << bytes;
        }
        const JournalRecovery r = recoverJournal(m_mask, fs::path(m_journalPath).filename().string());
        EXPECT_EQ(r.outcome, c.outcome) << r.reason;
        EXPECT_EQ(r.presentations, c.presentations);
        EXPECT_NE(r.reason.find(c.reasonPart), std::string::npos) << r.reason;
        if (c.outcome == RecoveryOutcome::Recovered) {
            // Recovery's own word is not enough: the ordinary reader must accept the file and find
            // the same number of presentations.
            const ResultFileReadResult read = readResultFile(r.resultPath);
            ASSERT_TRUE(read.ok) << read.message();
            EXPECT_EQ(read.content.record.logCount(), c.presentations);
            // Also holds for the case whose journal declares 1048528, so the declared capacity was
            // not carried over.
            EXPECT_EQ(read.content.record.LogCapacity, 1200);
        } else {
            // Kept under a name that is never tried again, and never deleted.
            EXPECT_EQ(r.keptPath, m_journalPath + ".kept");
            EXPECT_TRUE(fs::exists(r.keptPath));
            EXPECT_FALSE(fs::exists(m_journalPath));
            EXPECT_TRUE(findJournals(m_mask).empty());
            EXPECT_NE(recoveryText({r}).find(r.keptPath), std::string::npos);
        }
    }
}

TEST_F(RunJournalTest, WhatIsNotAPlainJournalIsSetAsideAtOnceAndNeverRead)
{
    journalledRun(200);
    const std::string journal = readAll(m_journalPath);
    const std::string name = fs::path(m_journalPath).filename().string();
    // The size passed is one byte over the largest result file, and the valid journal bytes give
    // the hostile files real content, so a refusal can't be put down to bad data.
    for (const owltest::HostileFile& hostile : owltest::hostileFiles(kResultFileMaxSize + 1, journal)) {
        SCOPED_TRACE(hostile.name);
        fs::remove_all(m_folder);
        fs::create_directories(m_mask);
        // A kind of file that could not be made here is skipped.
        if (!hostile.make(m_journalPath))
            continue;
        JournalRecovery r;
        owltest::expectPrompt(hostile.name, [&] { r = recoverJournal(m_mask, name); });
        EXPECT_EQ(r.outcome, RecoveryOutcome::Unreadable);
        EXPECT_NE(r.reason.find("読み取れません"), std::string::npos) << r.reason;
        EXPECT_EQ(r.keptPath, m_journalPath + ".kept");
        EXPECT_TRUE(r.resultPath.empty()) << "a link to a journal is never followed";
    }
}

// The start of the program after a kill: what the killed save left goes, then the journals.
std::vector<JournalRecovery> nextStart(const std::string& mask)
{
    timespec lockedAt{};
    ::clock_gettime(CLOCK_REALTIME, &lockedAt);
    // One second ahead, so that files the killed process wrote a moment ago count as older than
    // the lock.
    ++lockedAt.tv_sec;
    removeTemporaryDebris(
        mask, [](std::string_view name) { return parseResultFileName(name).has_value(); }, lockedAt);
    return recoverJournals(mask);
}

TEST_F(RunJournalTest, AKillAtAnyStepOfRecoveryLeavesTheRunInOneResultFile)
{
    enum class Stop { Nowhere, TemporaryFlushed, TargetNamed, FolderFlushed, JournalRemoved };
    const struct {
        const char* name;
        Stop stop;
    } cases[] = {
        {"the temporary file is on the disk", Stop::TemporaryFlushed},
        {"the result file has its name", Stop::TargetNamed},
        {"the result file and its folder are on the disk", Stop::FolderFlushed},
        {"the journal's name is gone", Stop::JournalRemoved},
        {"no kill", Stop::Nowhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_folder);
        // The expected bytes are worked out before the fork, while the journal lies complete on
        // the disk for the child to recover.
        const std::string expected = savedByEsc(journalledRun(200));

        // A real kill of a real process: nothing after the step runs, no destructor, no clean-up.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RecoveryHooks hooks;
            const auto killAt = [&](Stop step) {
                // Nowhere is never passed in, so in that case the child runs through to its normal
                // exit.
                if (step == c.stop)
                    ::raise(SIGKILL);
            };
            hooks.file.reached = [&](CommitStep step) {
                killAt(step == CommitStep::TemporaryFlushed ? Stop::TemporaryFlushed
                       : step == CommitStep::TargetNamed    ? Stop::TargetNamed
                                                            : Stop::FolderFlushed);
            };
            hooks.journalRemoved = [&] { killAt(Stop::JournalRemoved); };
            // The child must leave through _exit right after this: returning would run the
            // fixture's clean-up on the folder the parent still needs, and then the remaining
            // tests a second time.
            recoverJournals(m_mask, &hooks);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Also proves that the step was reached: if a hook were never called, the child would exit
        // normally and the comparison would fail.
        EXPECT_EQ(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, c.stop != Stop::Nowhere);

        const std::vector<JournalRecovery> again = nextStart(m_mask);
        EXPECT_EQ(namesIn(m_mask), std::vector<std::string>{kResultName});
        EXPECT_EQ(readAll(m_mask + kResultName), expected);
        // Only between naming the result and removing the journal do both exist, so only then does
        // the next start find a run already saved. Killed earlier, the run is recovered afresh;
        // killed later, no journal is left.
        if (c.stop == Stop::TargetNamed || c.stop == Stop::FolderFlushed) {
            ASSERT_EQ(again.size(), 1u);
            EXPECT_EQ(again[0].outcome, RecoveryOutcome::AlreadySaved);
            EXPECT_EQ(again[0].resultPath, m_mask + kResultName);
            EXPECT_NE(recoveryText(again).find("すでに保存されています"), std::string::npos);
        }
        EXPECT_TRUE(nextStart(m_mask).empty());
    }
}

TEST_F(RunJournalTest, AJournalWhoseRunWasSavedAtItsEndIsNotSavedAgain)
{
    // The program was killed after saving the run and before removing the journal. The saved file
    // may hold a presentation more than the journal (an append that failed) and differ in its
    // figures; the run is the same one.
    journalledRun(200);
    // One entry more than the journal's 200, and a changed task time, so the match can't rest on
    // equal files or equal counts.
    SessionRecord atEnd = sampleRecord(201);
    atEnd.Conditions.TotalTaskTime = 590;
    const std::string saved = savedByEsc(atEnd);
    std::ofstream(m_mask + kResultName, std::ios::binary) << saved;
    // Another run of the same subject in the same minute is another run.
    std::string other = saved;
    // Only the start second differs from the saved file, which is enough to make it another run.
    testing::setWordAt(other, rf::header::StartSecond, 43);
    const std::string otherName = numberedResultFileName(kResultName, 2);
    std::ofstream(m_mask + otherName, std::ios::binary) << other;
    EXPECT_FALSE(holdsJournalledRun(other, readAll(m_journalPath), 200));

    const std::vector<JournalRecovery> recovered = recoverJournals(m_mask);
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_EQ(recovered[0].outcome, RecoveryOutcome::AlreadySaved);
    EXPECT_EQ(recovered[0].resultPath, m_mask + kResultName);
    EXPECT_EQ(namesIn(m_mask), (std::vector<std::string>{otherName, kResultName}));
    EXPECT_EQ(readAll(m_mask + kResultName), saved);
}

TEST_F(RunJournalTest, AJournalsNameNeverGivesAResultNameThatIsAnOption)
{
    // A name with a leading dash would be read as options by command-line tools; recovery puts an
    // underscore in front.
    journalledRun(200, "-rf.OWL");
    const std::vector<JournalRecovery> recovered = recoverJournals(m_mask);
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_EQ(recovered[0].outcome, RecoveryOutcome::Recovered) << recovered[0].reason;
    EXPECT_EQ(namesIn(m_mask), std::vector<std::string>{"_-rf.OWL"});
}

TEST_F(RunJournalTest, SpecialFilesNamedLikeJournalsAreSetAsideAndReportedOnce)
{
    fs::create_directories(m_mask);
    const std::string fifo = m_mask + ".A-2015-07010905.OWL.journal";
    const std::string folder = m_mask + ".B-2015-07010905.OWL.journal";
    const std::string link = m_mask + ".C-2015-07010905.OWL.journal";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder);
    // The link's target exists and is readable, so only a check of the link itself can refuse it.
    fs::create_symlink("/etc/passwd", link);
    // Kept names do not run out at any number.
    for (int n = 1; n <= 1000; ++n)
        std::ofstream(fifo + ".kept" + (n == 1 ? std::string() : "-" + std::to_string(n)));

    std::vector<JournalRecovery> found;
    // Opening a FIFO for reading normally blocks until a writer appears, which would hang the
    // program's start.
    owltest::expectPrompt("special files", [&] { found = recoverJournals(m_mask); });
    ASSERT_EQ(found.size(), 3u);
    for (const JournalRecovery& r : found) {
        SCOPED_TRACE(r.journalPath);
        EXPECT_EQ(r.outcome, RecoveryOutcome::Unreadable);
        EXPECT_FALSE(r.keptPath.empty());
        // symlink_status looks at the name itself; a plain exists() would follow the link to its
        // target.
        EXPECT_FALSE(fs::exists(fs::symlink_status(r.journalPath)));
    }
    // The names .kept and .kept-2 to .kept-1000 are taken, so the next free one is 1001. The
    // journals come in name order, the FIFO first.
    EXPECT_EQ(found[0].keptPath, fifo + ".kept-1001");
    // The three keep their kind, so they were renamed and not read and copied.
    EXPECT_TRUE(fs::is_fifo(found[0].keptPath));
    EXPECT_TRUE(fs::is_directory(found[1].keptPath));
    EXPECT_TRUE(fs::is_symlink(found[2].keptPath));
    EXPECT_TRUE(recoverJournals(m_mask).empty()) << "reported once";
}

TEST_F(RunJournalTest, TwoJournalsAndATakenNameFollowTheNameRule)
{
    journalledRun(100, kResultName);
    journalledRun(90, kResultName); // a second run in the same minute while the first is kept
    journalledRun(95, "PC01OTHER-2015-07010905.OWL");
    // Byte order again: O sorts before Z, and the 2 of ".2.journal" before the j of ".journal".
    EXPECT_EQ(findJournals(m_mask), (std::vector<std::string>{".PC01OTHER-2015-07010905.OWL.journal",
                                                              std::string(".") + kResultName + ".2.journal",
                                                              std::string(".") + kResultName + ".journal"}));
    // The plain name is now taken by a file that is no result, so the two runs with that name get
    // the numbers 2 and 3 and the file stays as it is.
    std::ofstream(m_mask + kResultName) << "an earlier run";

    const std::vector<JournalRecovery> recovered = recoverJournals(m_mask);
    ASSERT_EQ(recovered.size(), 3u);
    for (const JournalRecovery& r : recovered) {
        EXPECT_EQ(r.outcome, RecoveryOutcome::Recovered) << r.journalPath << ": " << r.reason;
    }
    EXPECT_EQ(namesIn(m_mask),
              (std::vector<std::string>{"PC01OTHER-2015-07010905.OWL", "PC01ZQX-4711-2015-07010905-2.OWL",
                                        "PC01ZQX-4711-2015-07010905-3.OWL", kResultName}));
    EXPECT_EQ(readAll(m_mask + kResultName), "an earlier run");
}

TEST_F(RunJournalTest, AResultThatCannotBeWrittenLeavesTheJournalToBeOfferedAgain)
{
    journalledRun(100);
    RecoveryHooks full;
    // Fails as a full disk does, with -1 and errno set.
    full.file.write = [](int, const char*, std::size_t) -> long {
        errno = ENOSPC;
        return -1;
    };
    const JournalRecovery r = recoverJournal(m_mask, fs::path(m_journalPath).filename().string(), &full);
    EXPECT_EQ(r.outcome, RecoveryOutcome::SaveFailed);
    EXPECT_EQ(r.reason, japaneseErrorText(ENOSPC));
    // No temporary file is left, and the journal keeps its own name instead of being set aside, so
    // the next attempt finds it.
    EXPECT_EQ(namesIn(m_mask), std::vector<std::string>{fs::path(m_journalPath).filename().string()});
    EXPECT_EQ(recoverJournals(m_mask).at(0).outcome, RecoveryOutcome::Recovered);
}

TEST_F(RunJournalTest, AFailedAppendStopsTheJournalAndKeepsWhatWasWritten)
{
    int writes = 0;
    JournalHooks hooks;
    hooks.pwrite = [&](int fd, const char* data, std::size_t size, off_t offset) -> long {
        // Creation makes one write and each entry one more, so writes 1 to 151 succeed and the
        // 151st entry is the first to fail.
        if (++writes > 1 + 150) { // the fixed blocks, then 150 trial blocks
            errno = EIO;
            return -1;
        }
        return ::pwrite(fd, data, size, offset);
    };
    const SessionRecord full = sampleRecord(200);
    SessionRecord record = full;
    record.TrialLog.clear();
    WriteResult created;
    auto journal = RunJournal::create(m_mask, kResultName, record, created, &hooks);
    ASSERT_TRUE(journal) << created.message;
    // All 200 entries are offered although the disk fails after 150: a run goes on when its
    // journal has stopped.
    for (const TrialEntry& e : full.TrialLog) {
        journal->append(e);
    }
    EXPECT_FALSE(journal->complete());
    EXPECT_EQ(journal->failure().error, EIO);
    EXPECT_EQ(journal->count(), 150);
    // Destroying the object does not remove the file, just as when the program dies. The 150
    // entries reach 223 s, long enough to be recovered.
    journal.reset();
    const std::vector<JournalRecovery> recovered = recoverJournals(m_mask);
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_EQ(recovered[0].presentations, 150);
}

TEST_F(RunJournalTest, RemoveDeletesTheJournalAndACreateThatFailsLeavesNothing)
{
    SessionRecord record = sampleRecord(0);
    WriteResult created;
    auto journal = RunJournal::create(m_mask, kResultName, record, created);
    ASSERT_TRUE(journal);
    journal->append(sampleRecord(1).TrialLog[0]);
    EXPECT_TRUE(journal->remove());
    // The listing would throw if the folder itself had been removed, so only the file is gone.
    EXPECT_TRUE(namesIn(m_mask).empty());

    JournalHooks failing;
    failing.pwrite = [](int, const char*, std::size_t, off_t) -> long {
        errno = ENOSPC;
        return -1;
    };
    // The very first write fails, so create() returns nothing, reports the error through its
    // argument and takes back the file it had begun.
    EXPECT_FALSE(RunJournal::create(m_mask, kResultName, record, created, &failing));
    EXPECT_EQ(created.error, ENOSPC);
    EXPECT_TRUE(namesIn(m_mask).empty());
}

TEST_F(RunJournalTest, AJournalThatCannotBeRemovedIsEmptiedSoItsRunIsNotSavedTwice)
{
    JournalHooks readOnlyFolder;
    // Deleting needs write permission on the folder, while emptying an open file does not; the
    // hook fails only the first.
    readOnlyFolder.unlinkat = [](int, const char*) {
        errno = EACCES;
        return -1;
    };
    SessionRecord record = sampleRecord(0);
    WriteResult created;
    auto journal = RunJournal::create(m_mask, kResultName, record, created, &readOnlyFolder);
    ASSERT_TRUE(journal);
    // The loop binds to a data member of the temporary record, which keeps the whole record alive
    // until the loop ends.
    for (const TrialEntry& e : sampleRecord(100).TrialLog) {
        journal->append(e);
    }
    const WriteResult removed = journal->remove(); // the run was saved in another folder
    EXPECT_EQ(removed.error, EACCES);
    const std::string left = m_mask + "." + kResultName + ".journal";
    // The 100 entries reach 148 s, so a journal left full would be recovered as a second copy of
    // the run.
    EXPECT_EQ(fs::file_size(left), 0u);
    EXPECT_TRUE(recoverJournals(m_mask).empty()) << "nothing to tell";
    // This recovery runs without the failing hook, so the empty journal can be deleted, and
    // without a report.
    EXPECT_FALSE(fs::exists(left));
}

TEST(RunJournalName, JournalNamesAreNeverResultFileNames)
{
    // A journal's name needs the leading dot, the final ".journal" and a result name between them.
    // A number may stand before the ending and is dropped, as with 12; "x2" is no number, and a
    // name set aside with ".kept" no longer counts.
    const struct {
        const char* name;
        const char* result;
    } cases[] = {
        {".A-2015-07010905.OWL.journal", "A-2015-07010905.OWL"},
        {".A-2015-07010905.OWL.12.journal", "A-2015-07010905.OWL"},
        {".A-2015-07010905.OWL.journal.kept", ""},
        {"A-2015-07010905.OWL.journal", ""},
        {".A.OWL.x2.journal", ""},
        {"..OWL.journal", ""},
        {"A-2015-07010905.OWL", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resultNameOfJournal(c.name), c.result) << c.name;
    }
    EXPECT_EQ(journalFileName("A.OWL"), ".A.OWL.journal");
    EXPECT_EQ(journalFileName("A.OWL", 3), ".A.OWL.3.journal");
}

TEST(RunRoom, TooLittleRoomIsSaidWithWhatIsNeeded)
{
    const std::uint64_t needed = bytesNeededForRun(1200);
    // Room for two full files, since the result is written while the journal still exists, plus
    // 256 KB (256 x 1024 bytes).
    EXPECT_EQ(needed, 2 * rf::fileSize(1200) + (256u << 10));
    EXPECT_EQ(roomProblem(static_cast<long long>(needed), 1200), "");
    EXPECT_EQ(roomProblem(-1, 1200), ""); // unknown: the journal's own reservation still tells
    // Exactly the needed amount passes and one byte less does not; rounded to KB, both figures in
    // the message still read 412.
    EXPECT_EQ(roomProblem(static_cast<long long>(needed) - 1, 1200),
              "結果を保存するフォルダの空き容量が足りません（必要 412 KB、空き 412 KB）。");
    EXPECT_NE(roomProblem(0, 1200).find("空き 0 KB"), std::string::npos);
    // Folders that don't exist yet still give a figure, so the room can be checked before the
    // first run creates them.
    EXPECT_GT(freeBytesIn(::testing::TempDir() + "/no/such/folder/yet"), 0);
}

} // namespace
} // namespace owl
