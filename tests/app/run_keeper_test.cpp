/*
 * Drives a RunKeeper through a run and checks that the results survive a save that fails. The
 * fixture begins a run, journals its presentations and then blocks the mask folder, so a test has
 * to pick the answer to the failure dialog, call finish and look at what is on disk. Where the
 * journal stays behind, recoverJournals plays the next program start, and the recovered files are
 * compared with what is still in memory. Dialogs are answered through static hooks, which must be
 * set before the call that opens the dialog.
 */
#include "app/run_keeper.h"

#include "app/save_failure_dialog.h"
#include "results/result_file_reader.h"
#include "results/run_recovery.h"
#include "results/run_timing_check.h"
#include "results/statistics.h"
#include "session/session_record_ops.h"
#include "settings/app_state.h"
#include "wintools/modal_runner.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

namespace owl {
namespace {

using Choice = SaveFailureDialog::Choice;

// A test run of 150 presentations journalled by the keeper; then its mask folder is taken away
// (a file stands in its place), so the save at the end fails.
struct RunKeeperFixture : ::testing::Test {
    // The order matters: the keeper begins while the mask folder is still usable, and only later
    // is the folder moved away with the journal in it.
    void SetUp() override
    {
        state.setProgramFolder(dir.path().toStdString());
        state.MaskTopName = "PC1";
        state.Subject.ID = "S-1";
        state.HasResult = 1;
        record.Conditions.TaskType = 0;
        record.Conditions.PositionNum = 2;
        record.Conditions.TotalTaskTime = 180;
        record.LogCapacity = 360;
        // The file names expected below come from these values: PC1 and S-1 from the state, then
        // the year, a dash and month, day, hour and minute, giving PC1S-1-2024-05060708. The
        // seconds, 9, do not appear.
        record.Start = {2024, 5, 6, 7, 8, 9};
        ASSERT_TRUE(keeper.begin(nullptr, state, record));
        timing.Presentation = kFrameLocked;
        timing.RefreshPeriodMs = 16.67;
        // Longer than the journal's room for it: cut, never the reason the run's timing is lost.
        for (int i = 0; i < 1000; ++i)
            timing.Reason += "画";
        keeper.setTimingContext(timing);
        for (int k = 0; k < 150; ++k) {
            TrialEntry e;
            e.Kind = static_cast<std::uint16_t>(k % 2);
            e.Position = static_cast<std::uint16_t>(k % 4);
            e.Outcome = 2;
            // Odd k gives Kind 1 with a reaction time, so k = 1 gets 301 and k = 149 gets 449;
            // even k gives Kind 0 and no time.
            e.ReactionTime = e.Kind == 1 ? 300 + k : 0;
            e.Elapsed = k;
            e.TrialNo = k + 1;
            appendEntry(record, e);
            // Counted before the append, so the figures journalled with an entry already include
            // it: 1 with the first, 150 with the last. The same entry goes to the record and the
            // journal, which lets the tests compare the two logs.
            ++timing.Integrity.Presentations;
            timing.Integrity.WorstTrialNo = 1;
            keeper.append(e, timing.Integrity);
        }
        // After the last presentation was journalled: only the run's end knows of these presses.
        timing.Integrity.StallPresses = 3;
        computeStatistics(record);
        ASSERT_TRUE(QDir(dir.path()).rename(QStringLiteral("MASKDATA"), QStringLiteral("away")));
        // The object closes at the end of SetUp but the file stays on disk, so MASKDATA remains a
        // plain file in which nothing can be created.
        QFile blocker(dir.filePath(QStringLiteral("MASKDATA")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // The answers are static and capture locals of the test by reference, so they must not outlive
    // it.
    void TearDown() override { SaveFailureDialog::setAnswerForTests({}); }

    QStringList files(const QString& folder) const
    {
        // Hidden is needed because the journal's name starts with a dot.
        return QDir(dir.filePath(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    void restoreMaskFolder()
    {
        // The blocking file goes first, since a folder cannot be renamed onto an existing file.
        QFile::remove(dir.filePath(QStringLiteral("MASKDATA")));
        QDir(dir.path()).rename(QStringLiteral("away"), QStringLiteral("MASKDATA"));
    }

    // The save fails; with dialogs the examiner keeps the run for later, without (a signal) it is
    // kept unasked. Either way the journal stays and the next start saves the run.
    void expectKeptForTheNextStart(bool dialogs)
    {
        int asked = 0;
        SaveFailureDialog::setAnswerForTests([&](const QString&) {
            ++asked;
            return Choice::KeepForLater;
        });
        const SaveResultReport report =
            keeper.finish(nullptr, state, &record, 149, dialogs, timing, &timingError);
        EXPECT_EQ(report.outcome, SaveOutcome::Failed);
        EXPECT_EQ(asked, dialogs ? 1 : 0);
        EXPECT_EQ(files(QStringLiteral("away")), QStringList{journal});
        // recoverJournals looks in state.MaskFolder, so the real folder with the journal must be
        // back under its name first.
        restoreMaskFolder();
        const std::vector<JournalRecovery> recovered = recoverJournals(state.MaskFolder);
        ASSERT_EQ(recovered.size(), 1u);
        EXPECT_EQ(recovered[0].outcome, RecoveryOutcome::Recovered);
        const ResultFileReadResult saved = readResultFile(recovered[0].resultPath);
        EXPECT_EQ(saved.content.record.TrialLog, record.TrialLog);
        // The run's whole timing, its end included, went into the journal when the save failed.
        const TimingSummaryCheck check = checkTimingSummaryFor(recovered[0].resultPath, saved.content.record);
        ASSERT_EQ(check.status, TimingSummaryCheck::Status::Ok) << check.line();
        EXPECT_EQ(check.summary->Integrity.Presentations, 150u);
        EXPECT_EQ(check.summary->Integrity.StallPresses, 3u);
        EXPECT_EQ(check.summary->KnownThroughPresentation, 0) << "nothing of the run is unknown";
        EXPECT_DOUBLE_EQ(check.summary->RefreshPeriodMs, 16.67);
        // rfind from position 0 matches only at the start, so a stored reason that is a prefix of
        // the 1000 characters given is accepted.
        EXPECT_EQ(timing.Reason.rfind(check.summary->Reason, 0), 0u) << "the start of its reason";
    }

    // Declared first and so destroyed last: the folder is still there when the keeper goes.
    QTemporaryDir dir;
    AppState state;
    SessionRecord record;
    RunKeeper keeper;
    RunTimingSummary timing;
    std::string timingError;
    const QString journal = QStringLiteral(".PC1S-1-2024-05060708.OWL.journal");
    const QString result = QStringLiteral("PC1S-1-2024-05060708.OWL");
};

TEST_F(RunKeeperFixture, AnotherFolderTakesTheFileAndTheJournalGoes)
{
    QStringList asked;
    const QString other = dir.filePath(QStringLiteral("elsewhere"));
    // The first callback answers the dialog, the second supplies the folder. Nothing in the test
    // creates that folder, yet the file has to arrive in it.
    SaveFailureDialog::setAnswerForTests(
        [&](const QString& text) {
            asked << text;
            return Choice::OtherFolder;
        },
        [&] { return other; });
    const SaveResultReport report = keeper.finish(nullptr, state, &record, 149, true, timing, &timingError);
    ASSERT_EQ(report.outcome, SaveOutcome::Written) << report.reason;
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("保存できませんでした"))) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains(QStringLiteral("後で保存する"))) << "the whole run is in its journal";
    EXPECT_EQ(QString::fromStdString(report.path), other + QLatin1Char('/') + result);
    const ResultFileReadResult read = readResultFile(report.path);
    ASSERT_TRUE(read.ok) << read.message();
    EXPECT_EQ(read.content.record.TrialLog, record.TrialLog);
    EXPECT_TRUE(files(QStringLiteral("away")).isEmpty()) << "the journal is removed once the run is safe";
    EXPECT_EQ(timingError, "");
    EXPECT_EQ(checkTimingSummaryFor(report.path, read.content.record).status, TimingSummaryCheck::Status::Ok)
        << "its timing summary is beside it";
}

TEST_F(RunKeeperFixture, RetryAfterTheFolderIsBackWritesTheFile)
{
    int asked = 0;
    SaveFailureDialog::setAnswerForTests([&](const QString&) {
        // The first answer retries while the folder is still blocked, so that save fails too and
        // the dialog returns; the second puts the folder back, so the next try succeeds.
        if (++asked == 2)
            restoreMaskFolder();
        return Choice::Retry;
    });
    const SaveResultReport report = keeper.finish(nullptr, state, &record, 149, true, timing, &timingError);
    ASSERT_EQ(report.outcome, SaveOutcome::Written) << report.reason;
    EXPECT_EQ(asked, 2);
    // The whole list is compared, so a journal left behind would fail the test. The inner
    // parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(files(QStringLiteral("MASKDATA")),
              (QStringList{result, QStringLiteral("PC1S-1-2024-05060708.timing.json")}));
}

// The result file is written but its summary cannot be: the journal stays, and the next start puts
// the summary beside the file already saved.
TEST_F(RunKeeperFixture, ASummaryThatCannotBeWrittenIsWrittenAtTheNextStart)
{
    restoreMaskFolder();
    const QString summary = dir.filePath(QStringLiteral("MASKDATA/PC1S-1-2024-05060708.timing.json"));
    ASSERT_TRUE(QDir().mkpath(summary)); // a folder in its place
    const SaveResultReport report = keeper.finish(nullptr, state, &record, 149, true, timing, &timingError);
    ASSERT_EQ(report.outcome, SaveOutcome::Written) << report.reason;
    EXPECT_NE(timingError.find("次の起動でもう一度保存します"), std::string::npos) << timingError;
    EXPECT_TRUE(files(QStringLiteral("MASKDATA")).contains(journal)) << "the journal stays";
    // rmdir removes only an empty folder, and it must succeed so that recovery can create a file
    // of that name.
    ASSERT_TRUE(QDir().rmdir(summary));
    const std::vector<JournalRecovery> recovered = recoverJournals(state.MaskFolder);
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_EQ(recovered[0].outcome, RecoveryOutcome::AlreadySaved);
    EXPECT_EQ(recovered[0].resultPath, report.path) << "never saved twice";
    const TimingSummaryCheck check = checkTimingSummaryFor(report.path, record);
    ASSERT_EQ(check.status, TimingSummaryCheck::Status::Ok) << check.line();
    EXPECT_EQ(check.summary->Integrity.StallPresses, 3u) << "the run's whole timing";
    EXPECT_EQ(files(QStringLiteral("MASKDATA")),
              (QStringList{result, QStringLiteral("PC1S-1-2024-05060708.timing.json")}));
}

TEST_F(RunKeeperFixture, KeptForLaterTheJournalStaysAndTheNextStartSavesIt)
{
    expectKeptForTheNextStart(true);
}

TEST_F(RunKeeperFixture, EndedBySignalTheJournalStaysUnaskedAndTheNextStartSavesIt)
{
    expectKeptForTheNextStart(false);
}

TEST(RunKeeperBegin, AMaskFolderThatCannotBeWrittenIsSaidBeforeTheRunAndTheExaminerChooses)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("MASKDATA")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    AppState state;
    state.setProgramFolder(dir.path().toStdString());
    SessionRecord record;
    record.LogCapacity = 360;
    record.Start = {2024, 5, 6, 7, 8, 9};
    // Each string is both the object name of the button to click and the case to check: "start"
    // makes begin return true although nothing is journalled, "stop" makes it return false.
    for (const char* answer : {"stop", "start"}) {
        SCOPED_TRACE(answer);
        QString shown;
        // Queued before begin, because begin returns only after its dialog has been answered.
        ModalRunner::queueTestAction([&](QDialog& dialog) {
            for (const QLabel* label : dialog.findChildren<QLabel*>())
                shown += label->text();
            if (auto* button = dialog.findChild<QAbstractButton*>(QString::fromLatin1(answer)))
                button->click();
        });
        RunKeeper keeper;
        EXPECT_EQ(keeper.begin(nullptr, state, record), std::string(answer) == "start");
        EXPECT_FALSE(keeper.journalling());
        EXPECT_TRUE(shown.contains(QStringLiteral("結果を保存するフォルダに書き込めません")))
            << shown.toStdString();
        EXPECT_TRUE(shown.contains(dir.filePath(QStringLiteral("MASKDATA")))) << shown.toStdString();
    }
    // Drops an action that no dialog used up; it would refer to locals that are gone.
    ModalRunner::clearTestActions();
}

TEST(SaveFailureDialogText, SaysWhetherTheRunCanWait)
{
    const QString kept =
        SaveFailureDialog::text(QStringLiteral("ディスクの空きがありません"), QStringLiteral("/m"), true);
    EXPECT_TRUE(kept.contains(QStringLiteral("理由: ディスクの空きがありません")));
    EXPECT_TRUE(kept.contains(QStringLiteral("保存先: /m")));
    // With false as the last argument the text must warn that the test is lost unless it is saved.
    const QString lost = SaveFailureDialog::text(QStringLiteral("x"), QStringLiteral("/m"), false);
    EXPECT_TRUE(lost.contains(QStringLiteral("保存しないとこの検査は失われます")));
}

} // namespace
} // namespace owl
