// The program's files under a kill during recovery, two copies from different environments and
// read-only settings: the real program on its own display.
#include "x_session.h"

#include "results/run_journal.h"
#include "results/run_recovery.h"
#include "session/session_record.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <X11/keysym.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace owle2e {
namespace {

// RefCount=4 is the starting point the tests measure from: a start that counts itself leaves 5, a
// second one would leave 6. The read-only test compares the file with this whole string, so line
// endings matter too.
const std::string kSettings =
    "[INITIAL]\r\nLanguage=1\r\nMeasType=2\r\nMaskTopName=PC1K\r\n[SYSTEM]\r\nRefCount=4\r\n"
    "[OWLSINFO]\r\nCondType=0\r\nTaskType=0\r\nPositionNum=2\r\nTotalTaskTime=600\r\n";
const QString kMainTitle = QStringLiteral("みみずく（検査専用フリープログラム）");
const QString kRecoveryTitle = QStringLiteral("前回の検査の記録");
const QString kNoticeTitle = QStringLiteral("確認");

// Compares whole titles, since QStringList::contains looks for an equal entry, not for part of
// one.
bool titled(XSession& x, const QString& title)
{
    return x.windowTitles().contains(title);
}

// Ends the program from its File menu once the main window is the only one left.
void quitProgram(XSession& x)
{
    // Equality with a one-entry list also rules out a box still open over the main window, which
    // would otherwise take the menu keys. A failed assertion leaves just this helper; the caller
    // goes on to its own exit check.
    ASSERT_TRUE(waitFor([&] { return x.windowTitles() == QStringList{kMainTitle}; }, kStepTimeoutMs))
        << x.windowTitles().join(QLatin1Char(',')).toStdString();
    ASSERT_TRUE(openMenuItem(x, XK_x));
}

// A copy of the program started as from another environment: with or without $XDG_RUNTIME_DIR,
// and with a HOME of its own (as sudo gives root its own).
class OtherCopy {
public:
    OtherCopy(const ProgramFolderCopy& folder, const XSession& x, bool runtimeDir, const QString& home)
    {
        // Starts from the tester's environment, so a variable that must be absent has to be
        // removed explicitly; leaving it unset here would let the inherited value through.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x.displayName());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Tokyo"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        // Without this variable the XDG convention puts the cache under HOME/.cache, so each
        // copy's own HOME decides where it would lie.
        env.remove(QStringLiteral("XDG_CACHE_HOME"));
        env.insert(QStringLiteral("HOME"), home);
        if (runtimeDir)
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.runtimeDir());
        else
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(folder.executable(), {});
        // The result is not needed here: a copy that failed to start shows no main window, and
        // waitForExit gives -1 for it.
        m_process.waitForStarted(5000);
    }
    // Ends a copy that is still running when an assertion leaves the test early. Locals go in
    // reverse order, so this happens before the folder and the display it uses are gone.
    ~OtherCopy()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    // -1 stands for no exit within the time. It also comes back when the end was already seen, so
    // ask once per copy.
    int waitForExit(int ms) { return m_process.waitForFinished(ms) ? m_process.exitCode() : -1; }

private:
    QProcess m_process;
};

TEST(FileSafetyE2E, TwoCopiesWithAndWithoutXdgRuntimeDirOnOneFolderNeverBothRun)
{
    // Both orders are run, because the copy that holds the folder and the one that finds it held
    // may each be the one lacking the variable.
    for (const bool firstHasRuntimeDir : {true, false}) {
        SCOPED_TRACE(firstHasRuntimeDir ? "first with XDG_RUNTIME_DIR" : "first without XDG_RUNTIME_DIR");
        XSession x;
        ASSERT_TRUE(x.ok());
        ProgramFolderCopy folder(kSettings);
        ASSERT_TRUE(QDir(folder.root()).mkdir(QStringLiteral("HOME1")));
        ASSERT_TRUE(QDir(folder.root()).mkdir(QStringLiteral("HOME2")));
        OtherCopy first(folder, x, firstHasRuntimeDir, folder.path(QStringLiteral("HOME1")));
        ASSERT_TRUE(waitFor([&] { return titled(x, kMainTitle); }, 10000));
        // The window may appear before the count is on disk. Waiting for 4 + 1 = 5 here makes the
        // later check meaningful: a 6 then can come just from the second copy.
        ASSERT_TRUE(waitFor(
            [&] {
                return parseIni(folder.read(QStringLiteral("COND/OWLSTEST.INI")))["SYSTEM/RefCount"] == "5";
            },
            5000));

        // The second copy, from the other environment, hands over and leaves without touching a file.
        OtherCopy second(folder, x, !firstHasRuntimeDir, folder.path(QStringLiteral("HOME2")));
        EXPECT_EQ(second.waitForExit(10000), 0) << "the second copy hands over and ends";
        EXPECT_TRUE(first.running());
        EXPECT_EQ(x.windowTitles(), QStringList{kMainTitle}) << "one program on the screen";
        EXPECT_EQ(parseIni(folder.read(QStringLiteral("COND/OWLSTEST.INI")))["SYSTEM/RefCount"], "5");
        // No lock file is left anywhere: the lock is the folder's own.
        EXPECT_TRUE(QDir(folder.runtimeDir()).entryList(QDir::Files | QDir::System | QDir::Hidden).isEmpty());
        EXPECT_FALSE(QFile::exists(folder.path(QStringLiteral("HOME1/.cache/owlwatch"))));

        // The first copy must still answer its menu after the hand-over, not merely be alive.
        quitProgram(x);
        EXPECT_EQ(first.waitForExit(10000), 0);
    }
}

TEST(FileSafetyE2E, AReadOnlySettingsFileIsUnchangedAfterAStartAndAnExit)
{
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder(kSettings);
    const std::string subject = "[BASE]\r\nID=RO-1\r\n";
    ASSERT_TRUE(folder.write(QStringLiteral("COND/PATIENT.INF"), subject));
    // The mode covers the two files while their folder stays writable, so renaming a new file over
    // either could still succeed. That is why contents, folder listing and mode are all compared
    // afterwards.
    for (const char* file : {"COND/OWLSTEST.INI", "COND/PATIENT.INF"})
        ASSERT_EQ(::chmod(QFile::encodeName(folder.path(QLatin1String(file))).constData(), 0444), 0);
    // Taken before the start, with hidden files included, so a leftover temporary with a dot name
    // shows as a difference.
    const QStringList before =
        QDir(folder.path(QStringLiteral("COND"))).entryList(QDir::Files | QDir::Hidden);

    ProgramProcess program(folder, x);
    // Told once, at start, in the box of what loading met.
    ASSERT_TRUE(waitFor([&] { return titled(x, kNoticeTitle); }, kStepTimeoutMs))
        << x.windowTitles().join(',').toStdString();
    ASSERT_TRUE(sendKeysTo(x, WindowMatch::titled(kNoticeTitle), {XK_Return}));
    quitProgram(x);
    EXPECT_EQ(program.waitForExit(10000), 0) << program.output().toStdString();

    EXPECT_EQ(folder.read(QStringLiteral("COND/OWLSTEST.INI")), kSettings) << "not even RefCount";
    EXPECT_EQ(folder.read(QStringLiteral("COND/PATIENT.INF")), subject);
    EXPECT_EQ(QDir(folder.path(QStringLiteral("COND"))).entryList(QDir::Files | QDir::Hidden), before)
        << "nothing set aside, nothing left half-written";
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.path(QStringLiteral("COND/OWLSTEST.INI"))).constData(), &st),
              0);
    // The mask drops the file-type bits and keeps the permission bits, so a replacement file with
    // the same contents but another mode is noticed.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// A run of 130 presentations a second apart, journalled as the program does, then the program died.
void journalOfAnUnfinishedRun(const ProgramFolderCopy& folder)
{
    owl::SessionRecord record;
    // The entries below end at Elapsed 129, short of the 180 set here, so the journal describes a
    // run cut off midway. The capacity of 360 leaves room for all 130.
    record.Conditions.PositionNum = 1;
    record.Conditions.TotalTaskTime = 180;
    record.LogCapacity = 360;
    record.Start = {2024, 5, 6, 7, 8, 9};
    owl::WriteResult created;
    auto journal = owl::RunJournal::create(folder.path(QStringLiteral("MASKDATA")).toStdString(),
                                           "PC1K-2024-05060708.OWL", record, created);
    ASSERT_TRUE(journal) << created.message;
    // Elapsed counts from 0 and TrialNo from 1: the first entry is 0 and 1, the last 129 and 130.
    for (int k = 0; k < 130; ++k) {
        owl::TrialEntry e;
        e.Outcome = 2;
        e.Elapsed = k;
        e.TrialNo = k + 1;
        journal->append(e);
    }
    // The entries must have been written out before recovery, in another process, reads the
    // folder.
    ASSERT_TRUE(journal->flush());
}

// The first three match commit steps of the result file; the last is reported through a hook of
// its own.
enum class Stop { TemporaryFlushed, TargetNamed, FolderFlushed, JournalRemoved };

// Recovery as the program runs it at start, killed (SIGKILL, nothing after runs) at one step.
void recoveryKilledAt(const ProgramFolderCopy& folder, Stop stop)
{
    // The kill has to hit a process of its own, or it would end the test program. What the child
    // did survives just as files in the folder.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        owl::RecoveryHooks hooks;
        // Called at each commit step reached; a step other than the chosen one returns and
        // recovery goes on. With JournalRemoved no step matches, so the commit runs through to the
        // second hook.
        hooks.file.reached = [stop](owl::CommitStep step) {
            if ((step == owl::CommitStep::TemporaryFlushed && stop == Stop::TemporaryFlushed) ||
                (step == owl::CommitStep::TargetNamed && stop == Stop::TargetNamed) ||
                (step == owl::CommitStep::FolderFlushed && stop == Stop::FolderFlushed))
                ::raise(SIGKILL);
        };
        hooks.journalRemoved = [stop] {
            if (stop == Stop::JournalRemoved)
                ::raise(SIGKILL);
        };
        owl::recoverJournals(folder.path(QStringLiteral("MASKDATA")).toStdString(), &hooks);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that gets through recovery without meeting its stop leaves by _exit(0), which fails
    // here, so a hook that is not reached cannot pass for a kill.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST(FileSafetyE2E, AKillAtEachStepOfRecoveryLeavesOneResultFile)
{
    // Once the journal is removed the next start finds nothing to recover, so that case expects no
    // box; in the other three the journal is still there.
    const struct {
        const char* name;
        Stop stop;
        bool told; // the next start has something to tell (the run saved now, or saved already)
    } cases[] = {
        {"temporary file flushed", Stop::TemporaryFlushed, true},
        {"result file named", Stop::TargetNamed, true},
        {"result file and folder flushed", Stop::FolderFlushed, true},
        {"journal removed", Stop::JournalRemoved, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XSession x;
        ASSERT_TRUE(x.ok());
        ProgramFolderCopy folder(kSettings);
        journalOfAnUnfinishedRun(folder);
        recoveryKilledAt(folder, c.stop);

        ProgramProcess program(folder, x);
        // The box has to be closed first, since quitProgram waits until the main window stands
        // alone.
        if (c.told) {
            ASSERT_TRUE(waitFor([&] { return titled(x, kRecoveryTitle); }, kStepTimeoutMs));
            ASSERT_TRUE(sendKeysTo(x, WindowMatch::titled(kRecoveryTitle), {XK_Return}));
        }
        quitProgram(x);
        EXPECT_EQ(program.waitForExit(10000), 0);
        // Comparing the whole listing catches a leftover journal, a leftover temporary and a
        // second result saved under another name, as well as a missing result.
        EXPECT_EQ(QDir(folder.path(QStringLiteral("MASKDATA")))
                      .entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{QStringLiteral("PC1K-2024-05060708.OWL")});
    }
}

} // namespace
} // namespace owle2e
