// Abnormal ends of a test run in the real program: a kill, a signal, a save that fails. Nothing of
// the run may be lost.
#include "x_session.h"

#include "results/result_file_reader.h"
#include "results/run_recovery.h"
#include "results/run_timing_check.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <X11/keysym.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace owle2e {
namespace {

// One cell, a figure every second for 300 ms; no splash and no test-site dialog.
std::string runSettings(int totalSeconds)
{
    return "[INITIAL]\r\nLanguage=1\r\nMeasType=2\r\nMaskTopName=PC9\r\n"
           "[SYSTEM]\r\nRefCount=4\r\n"
           "[OWLSINFO]\r\nCondType=0\r\nTaskType=0\r\nPositionNum=1\r\nShowTaskInfoSw=1\r\n"
           "AudioIndicateSw=0\r\nTargetAppear=300\r\nTargetInterval=700\r\nTargetRandom=0\r\nTargetRate="
           "50\r\n"
           "TotalTaskTime=" +
           std::to_string(totalSeconds) + "\r\nReverseTarget=0\r\nAutoAppearTimeSw=0\r\n";
}

const char* const kSubject = "[BASE]\r\nID=KID-7\r\nName1=Test\r\nName2=Test\r\nSex=F\r\nSleepTime=480\r\n";

QStringList namesIn(const ProgramFolderCopy& folder, const QString& relative)
{
    return QDir(folder.path(relative)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

struct RobotRun {
    int onsets = 0;      // figures seen to appear
    bool closed = false; // the run's window went away
};

// Answers every target 250 ms after it appears, for at most ms or until the window closes.
RobotRun answerTargets(XSession& x, int ms)
{
    const int cx = x.width() / 2, cy = x.height() / 2;
    RobotRun run;
    std::uint32_t previous = ProgramFolderCopy::kBlank;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        const std::uint32_t p = x.pixel(cx, cy);
        if (p != ProgramFolderCopy::kBlank && p != ProgramFolderCopy::kTarget &&
            p != ProgramFolderCopy::kOther) {
            run.closed = true;
            break;
        }
        if (p != ProgramFolderCopy::kBlank && previous == ProgramFolderCopy::kBlank) {
            ++run.onsets;
            if (p == ProgramFolderCopy::kTarget) {
                QThread::msleep(250);
                // The run's window went away while the robot waited to press: the run ended.
                if (!sendKeyWhileShown(x, WindowMatch::fullScreen(), XK_space)) {
                    run.closed = true;
                    break;
                }
            }
        }
        previous = p;
        QThread::usleep(500);
    }
    return run;
}

// The statistics the program stored in the file's header against those owlwatch-tool recomputes
// from its trial blocks.
void expectStoredStatisticsEqualTheReport(const QString& file)
{
    QProcess tool;
    tool.start(QStringLiteral(OWLWATCH_PROGRAM_DIR "/owlwatch-tool"),
               {QStringLiteral("report"), QStringLiteral("--json"), file});
    ASSERT_TRUE(tool.waitForFinished(20000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QJsonObject report = QJsonDocument::fromJson(tool.readAllStandardOutput()).array().at(0).toObject();
    const QJsonObject header = report.value(QStringLiteral("header")).toObject();
    const QJsonObject statistics = report.value(QStringLiteral("statistics")).toObject();
    for (const char* key : {"PosPresented", "PosCorrect", "PosRtCount"})
        EXPECT_EQ(header.value(QLatin1String(key)), statistics.value(QLatin1String(key))) << key;
    const QJsonArray storedMean = header.value(QStringLiteral("PosRtMean")).toArray();
    const QJsonArray mean = statistics.value(QStringLiteral("PosRtMean")).toArray();
    ASSERT_EQ(storedMean.size(), mean.size());
    for (qsizetype p = 0; p < mean.size(); ++p)
        EXPECT_NEAR(storedMean.at(p).toDouble() / 1000.0, mean.at(p).toDouble(), 0.002) << "position " << p;
    EXPECT_GT(statistics.value(QStringLiteral("EvalGroup")).toObject().value(QStringLiteral("Count")).toInt(),
              100);
}

// The run's timing summary beside its result file, as the program and the tool read it: this run's,
// with a presentation count that is the file's. knownThrough: the last presentation it covers when the
// run never ended (0: the whole run).
void expectTimingSummaryOf(const QString& file, int knownThrough)
{
    const auto read = owl::readResultFile(file.toStdString());
    ASSERT_TRUE(read.ok) << read.message();
    const owl::TimingSummaryCheck check = owl::checkTimingSummaryFor(file.toStdString(), read.content.record);
    ASSERT_EQ(check.status, owl::TimingSummaryCheck::Status::Ok) << check.line();
    const owl::RunTimingSummary& s = *check.summary;
    EXPECT_EQ(s.Integrity.Presentations, static_cast<std::uint32_t>(read.content.record.logCount()));
    EXPECT_EQ(s.KnownThroughPresentation, knownThrough);
    EXPECT_TRUE(s.Presentation == owl::kFrameLocked || s.Presentation == owl::kUnsynchronised)
        << s.Presentation;
    EXPECT_EQ(s.Run, owl::runIdentity(read.content.record));
    QProcess tool;
    tool.start(QStringLiteral(OWLWATCH_PROGRAM_DIR "/owlwatch-tool"), {QStringLiteral("report"), file});
    ASSERT_TRUE(tool.waitForFinished(20000));
    const QString text = QString::fromUtf8(tool.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("タイミング: "))) << text.toStdString();
    if (knownThrough > 0) {
        EXPECT_TRUE(
            text.contains(QStringLiteral("第 %1 提示より後のタイミングはわかりません").arg(knownThrough)))
            << text.toStdString();
    }
}

// The run ends by its time limit while the mask folder cannot be written: the save's question
// comes up, and the program is killed while it waits. The next start saves the whole run.
TEST(RunSafetyE2E, AFailedSaveThenAKillLosesNothingAndTheNextStartSavesTheRun)
{
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder(runSettings(122));
    ASSERT_TRUE(folder.write(QStringLiteral("COND/PATIENT.INF"), kSubject));
    RobotRun run;
    {
        ProgramProcess program(folder, x);
        ASSERT_TRUE(startOneCellRun(x));
        ASSERT_TRUE(
            waitFor([&] { return !namesIn(folder, QStringLiteral("MASKDATA")).isEmpty(); }, kStepTimeoutMs));
        const QStringList journals = namesIn(folder, QStringLiteral("MASKDATA"));
        ASSERT_EQ(journals.size(), 1);
        EXPECT_TRUE(journals[0].startsWith(QLatin1Char('.')) &&
                    journals[0].endsWith(QStringLiteral(".journal")))
            << journals[0].toStdString();
        // The folder goes away under the running program; its journal stays open where it is.
        ASSERT_TRUE(QDir(folder.root()).rename(QStringLiteral("MASKDATA"), QStringLiteral("MASKDATA.away")));
        ASSERT_TRUE(folder.write(QStringLiteral("MASKDATA"), "not a folder"));
        run = answerTargets(x, 135000);
        ASSERT_TRUE(run.closed);
        // The modal question about the save holds the keyboard over the main window.
        ASSERT_TRUE(waitForKeyboard(x, WindowMatch::titled(QStringLiteral("保存できません"))));
        EXPECT_TRUE(program.running());
        program.process().kill();
        program.waitForExit(5000);
    }
    ASSERT_TRUE(QFile::remove(folder.path(QStringLiteral("MASKDATA"))));
    ASSERT_TRUE(QDir(folder.root()).rename(QStringLiteral("MASKDATA.away"), QStringLiteral("MASKDATA")));
    EXPECT_TRUE(folder.resultFiles().isEmpty());

    ProgramProcess again(folder, x);
    ASSERT_TRUE(waitFor([&] { return !folder.resultFiles().isEmpty(); }, kStepTimeoutMs))
        << "recovered at start";
    const WindowMatch recovery = WindowMatch::titled(QStringLiteral("前回の検査の記録"));
    ASSERT_TRUE(waitForKeyboard(x, recovery)) << "the examiner is told";
    const QStringList files = folder.resultFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].endsWith(QStringLiteral(".OWL")) &&
                QFileInfo(files[0]).fileName().startsWith(QStringLiteral("PC9KID-7-")))
        << files[0].toStdString();
    const QStringList kept = namesIn(folder, QStringLiteral("MASKDATA"));
    EXPECT_EQ(kept.size(), 2) << "the result file and its timing summary";
    EXPECT_TRUE(kept.filter(QStringLiteral(".journal")).isEmpty()) << "the journal is gone";
    const auto read = owl::readResultFile(files[0].toStdString());
    ASSERT_TRUE(read.ok) << read.message();
    const auto& record = read.content.record;
    EXPECT_EQ(record.LogCapacity, 244);
    EXPECT_GE(record.logCount(), run.onsets - 1) << "every presentation logged before the end";
    EXPECT_LE(record.logCount(), run.onsets + 1);
    EXPECT_GE(record.TrialLog.back().Elapsed, 120);
    expectStoredStatisticsEqualTheReport(files[0]);
    // The save that failed put the run's whole timing into the journal first.
    expectTimingSummaryOf(files[0], 0);
    ASSERT_TRUE(sendKeysTo(x, recovery, {XK_Return})); // closes the dialog
    EXPECT_TRUE(mainWindowShown(x));
    EXPECT_TRUE(waitFor([&] { return !x.showsTitle(QStringLiteral("前回の検査の記録")); }, kStepTimeoutMs));
}

// Killed with no chance to save 130 s into a run: the next start saves the run from its journal, and
// with it the run's timing summary up to the last presentation journalled.
TEST(RunSafetyE2E, ARunKilledAt130sIsSavedAtTheNextStartWithItsTimingSummary)
{
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder(runSettings(180));
    ASSERT_TRUE(folder.write(QStringLiteral("COND/PATIENT.INF"), kSubject));
    RobotRun run;
    {
        ProgramProcess program(folder, x);
        ASSERT_TRUE(startOneCellRun(x));
        run = answerTargets(x, 130000);
        ASSERT_FALSE(run.closed);
        program.process().kill();
        program.waitForExit(5000);
    }
    EXPECT_TRUE(folder.resultFiles().isEmpty());
    ProgramProcess again(folder, x);
    const WindowMatch recovery = WindowMatch::titled(QStringLiteral("前回の検査の記録"));
    ASSERT_TRUE(waitForKeyboard(x, recovery)) << "the examiner is told";
    const QStringList files = folder.resultFiles();
    ASSERT_EQ(files.size(), 1);
    const auto read = owl::readResultFile(files[0].toStdString());
    ASSERT_TRUE(read.ok) << read.message();
    EXPECT_GE(read.content.record.logCount(), run.onsets - 1);
    EXPECT_LE(read.content.record.logCount(), run.onsets);
    expectTimingSummaryOf(files[0], read.content.record.logCount());
    EXPECT_TRUE(namesIn(folder, QStringLiteral("MASKDATA")).filter(QStringLiteral(".journal")).isEmpty());
    EXPECT_TRUE(namesIn(folder, QStringLiteral("MASKDATA")).filter(QStringLiteral(".tmp")).isEmpty());
    ASSERT_TRUE(sendKeysTo(x, recovery, {XK_Return}));
    EXPECT_TRUE(waitFor([&] { return !x.showsTitle(QStringLiteral("前回の検査の記録")); }, kStepTimeoutMs));
}

// A small tmpfs as the mask folder, unmounted when the test ends. Needs root.
class TinyDisk {
public:
    explicit TinyDisk(const QString& folder) : m_path(QFile::encodeName(folder).toStdString())
    {
        QDir().mkpath(folder);
        m_mounted = ::geteuid() == 0 && ::mount("tmpfs", m_path.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~TinyDisk()
    {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
    }
    TinyDisk(const TinyDisk&) = delete;
    TinyDisk& operator=(const TinyDisk&) = delete;
    bool mounted() const { return m_mounted; }
    // Takes every free byte with one file; true when the disk is then full.
    bool fill()
    {
        const int fd = ::open((m_path + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }
    bool empty() { return ::unlink((m_path + "/filler").c_str()) == 0; }

private:
    std::string m_path;
    bool m_mounted = false;
};

// The disk fills up during the run: the save at its end fails, the examiner keeps the run for later,
// and the next start, with room again, saves it with its whole timing summary.
TEST(RunSafetyE2E, ARunSavedLaterAfterAFullDiskKeepsItsTimingSummary)
{
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder(runSettings(122));
    ASSERT_TRUE(folder.write(QStringLiteral("COND/PATIENT.INF"), kSubject));
    TinyDisk disk(folder.path(QStringLiteral("MASKDATA")));
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    RobotRun run;
    {
        ProgramProcess program(folder, x);
        ASSERT_TRUE(startOneCellRun(x));
        ASSERT_TRUE(
            waitFor([&] { return !namesIn(folder, QStringLiteral("MASKDATA")).isEmpty(); }, kStepTimeoutMs));
        ASSERT_TRUE(disk.fill()) << "the journal has its room; nothing else fits";
        run = answerTargets(x, 135000);
        ASSERT_TRUE(run.closed);
        const WindowMatch question = WindowMatch::titled(QStringLiteral("保存できません"));
        ASSERT_TRUE(waitForKeyboard(x, question));
        ASSERT_TRUE(sendKeysTo(x, question, {XK_Escape})) << "後で保存する";
        ASSERT_TRUE(waitFor([&] { return !x.showsTitle(QStringLiteral("保存できません")); }, kStepTimeoutMs));
        const auto pid = static_cast<pid_t>(program.process().processId());
        ASSERT_GT(pid, 0);
        ::kill(pid, SIGTERM);
        EXPECT_EQ(program.waitForExit(10000), 0);
    }
    EXPECT_TRUE(folder.resultFiles().isEmpty());
    ASSERT_TRUE(disk.empty());
    ProgramProcess again(folder, x);
    const WindowMatch recovery = WindowMatch::titled(QStringLiteral("前回の検査の記録"));
    ASSERT_TRUE(waitForKeyboard(x, recovery)) << "the examiner is told";
    const QStringList files = folder.resultFiles();
    ASSERT_EQ(files.size(), 1);
    const auto read = owl::readResultFile(files[0].toStdString());
    ASSERT_TRUE(read.ok) << read.message();
    EXPECT_GE(read.content.record.logCount(), run.onsets - 1);
    EXPECT_GE(read.content.record.TrialLog.back().Elapsed, 120);
    expectTimingSummaryOf(files[0], 0);
    ASSERT_TRUE(sendKeysTo(x, recovery, {XK_Return}));
    EXPECT_TRUE(waitFor([&] { return !x.showsTitle(QStringLiteral("前回の検査の記録")); }, kStepTimeoutMs));
    again.process().kill();
    again.waitForExit(5000);
}

// SIGTERM (a shutdown, a logout) past two minutes ends the run as Esc does, saves it and quits.
TEST(RunSafetyE2E, SigtermDuringARunSavesItAsEscWouldAndQuits)
{
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder(runSettings(180));
    ASSERT_TRUE(folder.write(QStringLiteral("COND/PATIENT.INF"), kSubject));
    ProgramProcess program(folder, x);
    ASSERT_TRUE(startOneCellRun(x));
    const RobotRun run = answerTargets(x, 123500);
    ASSERT_FALSE(run.closed);
    // A pid of 0 would signal the whole process group: ctest and every test beside this one.
    const auto pid = static_cast<pid_t>(program.process().processId());
    ASSERT_GT(pid, 0) << "the program is still running";
    ::kill(pid, SIGTERM);
    EXPECT_EQ(program.waitForExit(10000), 0);
    const QStringList files = folder.resultFiles();
    ASSERT_EQ(files.size(), 1);
    const QStringList kept = namesIn(folder, QStringLiteral("MASKDATA"));
    EXPECT_TRUE(kept.filter(QStringLiteral(".journal")).isEmpty()) << "no journal is left";
    EXPECT_EQ(kept.size(), 2) << "the result file and its timing summary";
    const auto read = owl::readResultFile(files[0].toStdString());
    ASSERT_TRUE(read.ok) << read.message();
    EXPECT_EQ(read.content.record.LogCapacity, 360);
    EXPECT_GE(read.content.record.logCount(), run.onsets - 1);
    EXPECT_LE(read.content.record.logCount(), run.onsets);
    expectStoredStatisticsEqualTheReport(files[0]);
    expectTimingSummaryOf(files[0], 0);
    // It quit in the usual way: the settings were written, the run just saved heading the recent files.
    const auto ini = parseIni(folder.read(QStringLiteral("COND/OWLSTEST.INI")));
    EXPECT_EQ(ini.at("SYSTEM/RefCount"), "5");
    const std::string recent = ini.count("RECENT/File1") ? ini.at("RECENT/File1") : "";
    EXPECT_EQ(QFileInfo(QString::fromStdString(recent)).canonicalFilePath(),
              QFileInfo(files[0]).canonicalFilePath())
        << recent;
}

// The X server stopped (SIGSTOP) as the run's window comes up, while the program asks it about the
// display, and let go 3 s later: the program goes on, frame-locked or having asked whether to go on
// without, and then takes every key: the start, and Esc, after which the main window has the keyboard.
TEST(RunSafetyE2E, AServerStoppedAsTheRunsWindowOpensHoldsNothingUpOnceItGoesOn)
{
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder(runSettings(180));
    ASSERT_TRUE(folder.write(QStringLiteral("COND/PATIENT.INF"), kSubject));
    ProgramProcess program(folder, x);
    ASSERT_TRUE(mainWindowShown(x) && openMenuItem(x, XK_s) && pressSubjectDialogStart(x));
    const auto server = static_cast<pid_t>(x.serverPid());
    ASSERT_GT(server, 0);
    ASSERT_TRUE(waitFor(
        [&] {
            for (const XSession::ClientWindow& w : x.clientWindows())
                if (!w.popup && w.width == x.width() && w.height == x.height())
                    return true;
            return false;
        },
        kStepTimeoutMs, 1));
    ::kill(server, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ::kill(server, SIGCONT);

    const int cx = x.width() / 2, cy = x.height() / 2;
    const QString question = QStringLiteral("画面のタイミングの確認");
    ASSERT_TRUE(
        waitFor([&] { return x.pixel(cx, cy) == ProgramFolderCopy::kTarget || x.showsTitle(question); },
                kStepTimeoutMs));
    if (x.showsTitle(question)) {
        ASSERT_TRUE(sendKeysTo(x, WindowMatch::titled(question), {XK_Return}));
    }
    ASSERT_TRUE(waitFor([&] { return x.pixel(cx, cy) == ProgramFolderCopy::kTarget; }, kStepTimeoutMs))
        << "the instruction screen";
    ASSERT_TRUE(sendKeysTo(x, WindowMatch::fullScreen(), {XK_space}));
    EXPECT_TRUE(waitFor([&] { return x.pixel(cx, cy) == ProgramFolderCopy::kBlank; }, kStepTimeoutMs, 5))
        << "the run started";
    ASSERT_TRUE(sendKeysTo(x, WindowMatch::fullScreen(), {XK_Escape}));
    EXPECT_TRUE(waitForKeyboard(x, WindowMatch::mainWindow())) << "the run ended and gave the keyboard back";
    EXPECT_TRUE(program.running()) << program.output().toStdString();
}

// After a run ended too early to be kept: the next start said so and kept its journal aside, under
// a name that is not tried again, holding every presentation logged (only the one on screen missing).
void expectKeptAsideHolding(const ProgramFolderCopy& folder, const RobotRun& run)
{
    EXPECT_TRUE(folder.resultFiles().isEmpty());
    const QStringList names = namesIn(folder, QStringLiteral("MASKDATA"));
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(names[0].endsWith(QStringLiteral(".journal.kept"))) << names[0].toStdString();
    const owl::JournalContent kept = owl::parseJournal(folder.read(QStringLiteral("MASKDATA/") + names[0]));
    ASSERT_TRUE(kept.ok) << kept.error;
    EXPECT_GE(kept.record.logCount(), run.onsets - 1);
    EXPECT_LE(kept.record.logCount(), run.onsets);
}

TEST(RunSafetyE2E, AShortRunKilledIsReportedTooShortAndItsJournalKeptAside)
{
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder(runSettings(180));
    ASSERT_TRUE(folder.write(QStringLiteral("COND/PATIENT.INF"), kSubject));
    RobotRun run;
    {
        ProgramProcess program(folder, x);
        ASSERT_TRUE(startOneCellRun(x));
        run = answerTargets(x, 8000);
        program.process().kill();
        program.waitForExit(5000);
    }
    ProgramProcess again(folder, x);
    const WindowMatch recovery = WindowMatch::titled(QStringLiteral("前回の検査の記録"));
    ASSERT_TRUE(waitForKeyboard(x, recovery)) << "the examiner is told";
    expectKeptAsideHolding(folder, run);
    ASSERT_TRUE(sendKeysTo(x, recovery, {XK_Return}));
    EXPECT_TRUE(waitFor([&] { return !x.showsTitle(QStringLiteral("前回の検査の記録")); }, kStepTimeoutMs));
}

// The display goes away under a run (the X server ends): the program cannot go on, its journal
// stays, and the next start on another display finds it.
TEST(RunSafetyE2E, ALostDisplayLeavesTheJournalForTheNextStartOnAnotherDisplay)
{
    ProgramFolderCopy folder(runSettings(180));
    ASSERT_TRUE(folder.write(QStringLiteral("COND/PATIENT.INF"), kSubject));
    RobotRun run;
    {
        auto lost = std::make_unique<XSession>();
        ASSERT_TRUE(lost->ok());
        ProgramProcess program(folder, *lost);
        ASSERT_TRUE(startOneCellRun(*lost));
        run = answerTargets(*lost, 8000);
        lost.reset();
        EXPECT_NE(program.waitForExit(10000), -1) << "the program ends with its display";
    }
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramProcess again(folder, x);
    const WindowMatch recovery = WindowMatch::titled(QStringLiteral("前回の検査の記録"));
    ASSERT_TRUE(waitForKeyboard(x, recovery)) << "the examiner is told";
    expectKeptAsideHolding(folder, run);
    ASSERT_TRUE(sendKeysTo(x, recovery, {XK_Return}));
    EXPECT_TRUE(waitFor([&] { return !x.showsTitle(QStringLiteral("前回の検査の記録")); }, kStepTimeoutMs));
}

// Pins this thread, and so every process it starts from now on, to the one CPU it runs on (a one-core
// machine, as far as the program, its X server and the robot can tell); the old set comes back at the end.
class OneCpu {
public:
    OneCpu()
    {
        sched_getaffinity(0, sizeof m_saved, &m_saved);
        m_cpu = sched_getcpu();
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(m_cpu, &one);
        m_pinned = m_cpu >= 0 && sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneCpu() { sched_setaffinity(0, sizeof m_saved, &m_saved); }
    OneCpu(const OneCpu&) = delete;
    OneCpu& operator=(const OneCpu&) = delete;
    bool pinned() const { return m_pinned; }
    int cpu() const { return m_cpu; }

private:
    cpu_set_t m_saved;
    int m_cpu = -1;
    bool m_pinned = false;
};

// A program whose real-time thread spins holds its core for ever, the robot and the X server
// included: past its time a thread ahead of the program's kills what the test started, so a failing
// test fails instead of leaving a core taken.
class Watchdog {
public:
    Watchdog(std::chrono::seconds limit, std::function<void()> rescue)
        : m_thread([this, limit, rescue = std::move(rescue)] {
              sched_param param{};
              param.sched_priority = sched_get_priority_max(SCHED_FIFO) - 1;
              pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
              std::unique_lock<std::mutex> lock(m_lock);
              if (!m_done.wait_for(lock, limit, [this] { return m_stop; })) {
                  m_fired = true;
                  rescue();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_done.notify_one();
        m_thread.join();
    }
    bool fired() const { return m_fired; }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_stop = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

enum class RunEnd { Esc, Sigterm, DisplayKilled };
struct OneCoreCase {
    const char* name;
    RunEnd how;
    int afterSeconds; // how long the run goes on before it is ended
    bool saved;       // long enough to be kept
};

class RunSafetyOneCoreE2E : public ::testing::TestWithParam<OneCoreCase> {};

// With the program, its X server and the robot on one CPU, as on a one-core virtual machine, and the
// program's threads at real-time priority (the tests run as root): the run ends within a second of
// Esc, SIGTERM or the loss of its display, as it does on many cores, and is saved when it was long
// enough.
TEST_P(RunSafetyOneCoreE2E, TheRunEndsWithinASecond)
{
    const OneCoreCase c = GetParam();
    OneCpu cpu;
    ASSERT_TRUE(cpu.pinned());
    std::printf("on cpu %d\n", cpu.cpu());
    ProgramFolderCopy folder(runSettings(180));
    ASSERT_TRUE(folder.write(QStringLiteral("COND/PATIENT.INF"), kSubject));
    auto x = std::make_unique<XSession>();
    ASSERT_TRUE(x->ok());
    ProgramProcess program(folder, *x);
    const auto pid = static_cast<pid_t>(program.process().processId());
    const auto server = static_cast<pid_t>(x->serverPid());
    // A pid of 0 would signal the whole process group: ctest and every test beside this one.
    ASSERT_GT(pid, 0);
    ASSERT_GT(server, 0);
    Watchdog watchdog(std::chrono::seconds(c.afterSeconds + 90), [pid, server] {
        ::kill(pid, SIGKILL);
        ::kill(server, SIGKILL);
    });
    ASSERT_TRUE(startOneCellRun(*x));
    const RobotRun run = answerTargets(*x, c.afterSeconds * 1000);
    ASSERT_FALSE(run.closed);
    ASSERT_GE(run.onsets, c.afterSeconds - 2) << "the run goes on at its pace";

    QElapsedTimer ended;
    switch (c.how) {
    case RunEnd::Esc: {
        ASSERT_TRUE(sendKeyWhileShown(*x, WindowMatch::fullScreen(), XK_Escape));
        ended.start();
        const WindowMatch runWindow = WindowMatch::fullScreen();
        auto runWindowUp = [&] {
            for (const XSession::ClientWindow& w : x->clientWindows())
                if (runWindow.matches(w, *x))
                    return true;
            return false;
        };
        EXPECT_TRUE(waitFor([&] { return !runWindowUp(); }, 5000, 10));
        EXPECT_LE(ended.elapsed(), 1000) << "the run's window went away";
        EXPECT_TRUE(waitForKeyboard(*x, WindowMatch::mainWindow()));
        EXPECT_TRUE(program.running());
        break;
    }
    case RunEnd::Sigterm:
        ::kill(pid, SIGTERM);
        ended.start();
        EXPECT_EQ(program.waitForExit(5000), 0);
        EXPECT_LE(ended.elapsed(), 1000) << "the program saved what it had and quit";
        break;
    case RunEnd::DisplayKilled:
        ended.start();
        x->killServer();
        EXPECT_NE(program.waitForExit(5000), -1);
        EXPECT_LE(ended.elapsed(), 1000) << "the program ended with its display";
        break;
    }
    EXPECT_FALSE(watchdog.fired()) << "the program held the core until it was killed";
    if (c.saved) {
        const QStringList files = folder.resultFiles();
        ASSERT_EQ(files.size(), 1);
        const auto read = owl::readResultFile(files[0].toStdString());
        ASSERT_TRUE(read.ok) << read.message();
        // Every presentation seen is logged, but the one on screen as the run ended and those the
        // display did not show as planned (a loaded core can cut one short), which the summary counts.
        const owl::TimingSummaryCheck timing =
            owl::checkTimingSummaryFor(files[0].toStdString(), read.content.record);
        ASSERT_TRUE(timing.summary.has_value()) << timing.reason;
        EXPECT_GE(read.content.record.logCount() +
                      static_cast<int>(timing.summary->Integrity.UnscoredPresentations),
                  run.onsets - 1)
            << timing.line();
    } else if (c.how != RunEnd::DisplayKilled) {
        // Ended as Esc ends it: a run too short to keep leaves no result and no journal.
        EXPECT_TRUE(waitFor(
            [&] {
                return namesIn(folder, QStringLiteral("MASKDATA"))
                    .filter(QStringLiteral(".journal"))
                    .isEmpty();
            },
            5000));
        EXPECT_TRUE(folder.resultFiles().isEmpty());
    } else {
        EXPECT_TRUE(namesIn(folder, QStringLiteral("MASKDATA")).filter(QStringLiteral(".journal")).size() ==
                    1)
            << "the journal stays for the next start";
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, RunSafetyOneCoreE2E,
                         ::testing::Values(OneCoreCase{"Esc", RunEnd::Esc, 8, false},
                                           OneCoreCase{"SigtermAt20Seconds", RunEnd::Sigterm, 20, false},
                                           OneCoreCase{"SigtermPastTwoMinutes", RunEnd::Sigterm, 125, true},
                                           OneCoreCase{"EscPastTwoMinutes", RunEnd::Esc, 125, true},
                                           OneCoreCase{"DisplayKilled", RunEnd::DisplayKilled, 8, false}),
                         [](const ::testing::TestParamInfo<OneCoreCase>& info) { return info.param.name; });

} // namespace
} // namespace owle2e
