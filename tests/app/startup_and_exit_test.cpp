#include "app/main_window.h"
#include "app/startup_recovery.h"

#include "results/run_journal.h"
#include "session/session_record.h"
#include "settings/program_folder.h"
#include "wintools/modal_runner.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

namespace owl {
namespace {

QString textOf(QDialog& dialog)
{
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    return texts.join(QLatin1Char('\n'));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Opening a file for writing does not create missing folders, so the parent path is made
    // first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Clearing the queue after a test keeps an action that no dialog took from answering a dialog in a
// later test.
struct StartupAndExit : ::testing::Test {
    void TearDown() override { ModalRunner::clearTestActions(); }
    QString path(const char* relative) const { return dir.filePath(QString::fromLatin1(relative)); }
    QTemporaryDir dir;
};

TEST_F(StartupAndExit, AnUnfinishedRunIsSavedAtStartAndTheExaminerIsToldItsName)
{
    SessionRecord record;
    record.Conditions.PositionNum = 1;
    record.Conditions.TotalTaskTime = 180;
    record.LogCapacity = 360;
    record.Start = {2024, 5, 6, 7, 8, 9};
    WriteResult created;
    auto journal =
        RunJournal::create(path("MASKDATA").toStdString(), "PC1K-2024-05060708.OWL", record, created);
    ASSERT_TRUE(journal) << created.message;
    for (int k = 0; k < 130; ++k) {
        TrialEntry e;
        e.Outcome = 2;
        e.Elapsed = k;
        e.TrialNo = k + 1;
        journal->append(e);
    }
    journal.reset(); // the program died
    writeFile(path("MASKDATA/PC1K-2024-05060708.OWL.tmpAbC123"), "half a file");
    writeFile(path("COND/OWLSTEST.INI.tmpAbC123"), "half a file");
    writeFile(path("MASKDATA/PC1K-2024-05060708.timing.json.tmpXyZ789"), "{\"Format\": 1, \"Presen");

    // Without the folder's lock another copy may be saving: its temporary files stay.
    const ProgramFolder folder(dir.path().toStdString());
    QString shown;
    ModalRunner::queueTestAction([&](QDialog& dialog) { shown = textOf(dialog); });
    const QString told = StartupRecovery::run(folder, nullptr, true, nullptr);
    EXPECT_TRUE(shown.contains(told)) << shown.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("PC1K-2024-05060708.OWL"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("保存しました"))) << told.toStdString();
    EXPECT_TRUE(QFile::exists(path("COND/OWLSTEST.INI.tmpAbC123")));
    EXPECT_TRUE(QFile::exists(path("MASKDATA/PC1K-2024-05060708.timing.json.tmpXyZ789")));
    // A journal of a version that kept no timing: the run is saved, and said to have none.
    EXPECT_TRUE(told.contains(QStringLiteral("この記録にはタイミングが記録されていません")))
        << told.toStdString();

    // With it, what a save killed before this start left goes; nothing is told when nothing was found.
    timespec lockedAt{};
    ::clock_gettime(CLOCK_REALTIME, &lockedAt);
    ++lockedAt.tv_sec; // later than the files above, whatever the file system's clock grain
    EXPECT_TRUE(StartupRecovery::run(folder, nullptr, true, &lockedAt).isEmpty());
    EXPECT_EQ(QDir(path("MASKDATA")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"PC1K-2024-05060708.OWL"});
    EXPECT_FALSE(QFile::exists(path("COND/OWLSTEST.INI.tmpAbC123")));
}

TEST_F(StartupAndExit, SettingsThatCannotBeSavedAtExitAreShownToTheExaminer)
{
    writeFile(path("COND/OWLSTEST.INI"), "[INITIAL]\r\nMeasType=2\r\n");
    writeFile(path("COND/PATIENT.INF"), "[BASE]\r\nID=T-1\r\n");
    // The window is built while both files are still readable, so the obstacle is met at closing
    // and not at loading.
    auto window = std::make_unique<MainWindow>(ProgramFolder(dir.path().toStdString()), StartupKeys{});
    window->show();
    // The settings file's place is taken by a folder, so it cannot be replaced.
    ASSERT_TRUE(QFile::remove(path("COND/PATIENT.INF")));
    // The inner folder x keeps PATIENT.INF from being an empty folder that a plain remove could
    // clear away.
    ASSERT_TRUE(QDir().mkpath(path("COND/PATIENT.INF/x")));
    QString shown;
    ModalRunner::queueTestAction([&](QDialog& dialog) { shown = textOf(dialog); });
    window->close();
    EXPECT_TRUE(shown.contains(QStringLiteral("PATIENT.INF"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("保存できません"))) << shown.toStdString();
}

} // namespace
} // namespace owl
