// A run in a Wayland session (weston's x11 back end on an Xvfb, the program on its XWayland): the
// run's window is the program's own Wayland surface, its onsets the compositor's presentation times
// and its keys the compositor's; what the run does when that window is covered, or cannot be had.
#include "wayland_session.h"

#include "results/result_file_reader.h"
#include "results/run_timing_summary.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <X11/keysym.h>

#include <cmath>
#include <csignal>
#include <ctime>
#include <vector>

namespace owle2e {
namespace {

// One cell, a figure every second for 300 ms, just over the two minutes a run must last to be kept.
const char* const kSettings =
    "[INITIAL]\r\nLanguage=1\r\nMeasType=2\r\nMaskTopName=PC9\r\n"
    "[SYSTEM]\r\nRefCount=4\r\n"
    "[OWLSINFO]\r\nCondType=0\r\nTaskType=0\r\nPositionNum=1\r\nShowTaskInfoSw=1\r\n"
    "AudioIndicateSw=0\r\nTargetAppear=300\r\nTargetInterval=700\r\nTargetRandom=0\r\n"
    "TargetRate=50\r\nTotalTaskTime=122\r\nReverseTarget=0\r\nAutoAppearTimeSw=0\r\n";
const char* const kSubject = "[BASE]\r\nID=KID-7\r\nName1=Test\r\nName2=Test\r\nSex=F\r\nSleepTime=480\r\n";
constexpr double kPressDelayMs = 250.0;

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The timing summary beside the run's result file, once the run has ended by its time limit and both
// are written; empty when they never were.
QJsonObject finishedRunSummary(const ProgramFolderCopy& folder, QString* resultFile = nullptr)
{
    const bool written = waitFor(
        [&] {
            const QStringList files = folder.resultFiles();
            return !files.isEmpty() &&
                   QFile::exists(QString::fromStdString(owl::timingSummaryPathFor(files[0].toStdString())));
        },
        150000, 200);
    if (!written)
        return {};
    const QString result = folder.resultFiles()[0];
    if (resultFile)
        *resultFile = result;
    QFile summary(QString::fromStdString(owl::timingSummaryPathFor(result.toStdString())));
    if (!summary.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(summary.readAll()).object();
}

struct WaylandRun : ::testing::Test {
    WestonSession session;
    ProgramFolderCopy folder{kSettings};
    void SetUp() override
    {
        ASSERT_TRUE(session.ok()) << "weston with XWayland on an Xvfb (scripts/install-deps.sh --test)";
        ASSERT_TRUE(folder.write(QStringLiteral("COND/PATIENT.INF"), kSubject));
    }
    std::uint32_t centre()
    {
        return session.screen().pixel(session.screen().width() / 2, session.screen().height() / 2);
    }
    bool runWindowGone()
    {
        const std::uint32_t p = centre();
        return p != ProgramFolderCopy::kBlank && p != ProgramFolderCopy::kTarget &&
               p != ProgramFolderCopy::kOther;
    }
};

TEST_F(WaylandRun, AFrameLockedRunTakesItsOnsetsAndKeysFromTheCompositor)
{
    WaylandProgram program(folder, session);
    ASSERT_TRUE(startOneCellRunInWeston(session));
    session.screen().grab().save(QDir::temp().filePath(QStringLiteral("owlwatch-e2e-wayland-run.png")));
    session.screen().grab().save(QDir::temp().filePath(QStringLiteral("owlwatch-e2e-wayland-run.png")));
    // A robot answers the first targets a known time after it sees them, through weston's keyboard.
    std::vector<double> delays;
    bool shown = false;
    QElapsedTimer clock;
    clock.start();
    while (delays.size() < 6 && clock.elapsed() < 60000) {
        const bool target = centre() == ProgramFolderCopy::kTarget;
        if (target && !shown) {
            const double seen = nowMs();
            while (nowMs() < seen + kPressDelayMs)
                QThread::usleep(200);
            session.screen().key(XK_space);
            delays.push_back(nowMs() - seen);
        }
        shown = target;
        QThread::usleep(300);
    }
    ASSERT_EQ(delays.size(), 6u) << "targets seen on the run's surface";
    QString result;
    const QJsonObject t = finishedRunSummary(folder, &result);
    ASSERT_FALSE(t.isEmpty()) << "the run's result file and its timing summary";
    SCOPED_TRACE(QJsonDocument(t).toJson().toStdString());
    EXPECT_EQ(t.value(QStringLiteral("Presentation")).toString(), QStringLiteral("frame-locked"));
    EXPECT_EQ(t.value(QStringLiteral("Session")).toString(), QStringLiteral("wayland"));
    EXPECT_GE(t.value(QStringLiteral("Presentations")).toInt(), 100);
    EXPECT_EQ(t.value(QStringLiteral("Fallbacks")).toInt(-1), 0);
    // weston's software back end: its own estimate on CLOCK_MONOTONIC_RAW, no vertical blank.
    EXPECT_EQ(t.value(QStringLiteral("OnsetTimes")).toString(), QStringLiteral("compositor's estimate"));
    const QJsonObject f = t.value(QStringLiteral("Feedback")).toObject();
    EXPECT_EQ(f.value(QStringLiteral("Clock")).toString(), QStringLiteral("CLOCK_MONOTONIC_RAW"));
    EXPECT_FALSE(f.value(QStringLiteral("vsync")).toBool(true));
    EXPECT_FALSE(f.value(QStringLiteral("hw_clock")).toBool(true));
    // The refresh weston really keeps (about 51 Hz), not the 60 Hz it announces.
    EXPECT_GT(t.value(QStringLiteral("RefreshPeriodMs")).toDouble(), 17.5);

    // The presses were timed from the compositor's input times against onsets it reports about
    // 10 ms after it drew them: each reaction time is the robot's delay less about that.
    const auto read = owl::readResultFile(result.toStdString());
    ASSERT_TRUE(read.ok) << read.message();
    std::vector<double> errors;
    for (const auto& trial : read.content.record.TrialLog)
        if (trial.Outcome == 2 && trial.ReactionTime > 0 && errors.size() < delays.size())
            errors.push_back(trial.ReactionTime - delays[errors.size()]);
    ASSERT_EQ(errors.size(), delays.size()) << "every answered target a hit";
    for (double e : errors) {
        EXPECT_GT(e, -25.0);
        EXPECT_LT(e, 8.0);
    }
    // The report's Timing carries the same.
    QProcess tool;
    tool.start(QStringLiteral(OWLWATCH_PROGRAM_DIR "/owlwatch-tool"),
               {QStringLiteral("report"), QStringLiteral("--json"), result});
    ASSERT_TRUE(tool.waitForFinished(20000));
    const QJsonObject timing = QJsonDocument::fromJson(tool.readAllStandardOutput())
                                   .array()
                                   .at(0)
                                   .toObject()
                                   .value(QStringLiteral("Timing"))
                                   .toObject();
    EXPECT_EQ(timing.value(QStringLiteral("Session")).toString(), QStringLiteral("wayland"));
    EXPECT_TRUE(timing.value(QStringLiteral("Feedback")).isObject());
}

// The compositor stopped for 3 s in the middle of a run: nothing reached the screen meanwhile, the
// summary says so, and the run goes on frame-locked once the compositor presents again.
TEST_F(WaylandRun, AStoppedCompositorIsToldAndTheRunEndsFrameLocked)
{
    WaylandProgram program(folder, session);
    ASSERT_TRUE(startOneCellRunInWeston(session));
    int onsets = 0;
    bool shown = false;
    QElapsedTimer clock;
    clock.start();
    while (onsets < 20 && clock.elapsed() < 60000) {
        const std::uint32_t p = centre();
        const bool figure = p == ProgramFolderCopy::kTarget || p == ProgramFolderCopy::kOther;
        onsets += figure && !shown ? 1 : 0;
        shown = figure;
        QThread::usleep(500);
    }
    ASSERT_EQ(onsets, 20);
    const auto compositor = static_cast<pid_t>(session.compositorPid());
    ASSERT_GT(compositor, 0);
    ASSERT_EQ(::kill(compositor, SIGSTOP), 0);
    QThread::msleep(3000); // nothing to wait for: the compositor is what stopped
    ASSERT_EQ(::kill(compositor, SIGCONT), 0);

    const QJsonObject t = finishedRunSummary(folder);
    ASSERT_FALSE(t.isEmpty()) << "the run's result file and its timing summary";
    SCOPED_TRACE(QJsonDocument(t).toJson().toStdString());
    EXPECT_EQ(t.value(QStringLiteral("Session")).toString(), QStringLiteral("wayland"));
    EXPECT_GE(t.value(QStringLiteral("IrregularPresentations")).toInt(), 1);
    EXPECT_EQ(t.value(QStringLiteral("Presentation")).toString(), QStringLiteral("frame-locked"));
    EXPECT_EQ(t.value(QStringLiteral("Fallbacks")).toInt(-1),
              t.value(QStringLiteral("Resumptions")).toInt(-2))
        << "every fallback was taken back";
}

// Esc on the run's surface, and another window put over it: either ends the run as Esc does, and
// the program goes on with its main window.
TEST_F(WaylandRun, EscOrAnotherWindowOverTheRunEndsIt)
{
    for (const bool cover : {false, true}) {
        SCOPED_TRACE(cover ? "covered" : "Esc");
        WaylandProgram program(folder, session);
        ASSERT_TRUE(startOneCellRunInWeston(session));
        if (cover)
            ASSERT_NE(session.mapWindow(400, 300), 0u);
        else
            session.screen().key(XK_Escape);
        // Covered: after the grace of one presentation (a second) and the figure on screen.
        EXPECT_TRUE(waitFor([&] { return runWindowGone(); }, cover ? 10000 : 5000, 20));
        EXPECT_TRUE(waitFor(
            [&] {
                return session.focusedTitle().endsWith(QStringLiteral("（検査専用フリープログラム）")) ||
                       cover;
            },
            kStepTimeoutMs));
        QThread::msleep(500);
        EXPECT_TRUE(program.running());
        EXPECT_TRUE(folder.resultFiles().isEmpty()) << "a run ended early keeps no result";
    }
}

// A Wayland session whose compositor cannot be reached: the run falls back to XWayland, says why,
// and the examiner is asked as before; the display check decides the same.
TEST_F(WaylandRun, WithoutTheCompositorTheRunFallsBackAndTheExaminerIsAsked)
{
    QProcessEnvironment broken;
    broken.insert(QStringLiteral("WAYLAND_DISPLAY"), folder.path(QStringLiteral("no-such-compositor")));
    WaylandProgram program(folder, session, {}, broken);
    auto isMain = [](const QString& t) { return t.endsWith(QStringLiteral("（検査専用フリープログラム）")); };
    ASSERT_TRUE(waitFor([&] { return isMain(session.focusedTitle()); }, kStepTimeoutMs));
    session.screen().key(XK_f, XK_Alt_L);
    ASSERT_TRUE(waitFor([&] { return session.menuOpen(); }, kStepTimeoutMs));
    session.screen().key(XK_s);
    for (int i = 0; i < 13; ++i) {
        ASSERT_TRUE(waitFor(
            [&] {
                const QString t = session.focusedTitle();
                return !t.isEmpty() && !isMain(t);
            },
            kStepTimeoutMs));
        session.screen().key(XK_Tab);
    }
    session.screen().key(XK_Return);
    // The question over the run's (XWayland) window: a third window with the keyboard.
    ASSERT_TRUE(waitFor([&] { return session.mappedWindows() >= 3; }, kStepTimeoutMs))
        << "the examiner's question";
    QThread::msleep(300);
    session.screen().grab().save(QDir::temp().filePath(QStringLiteral("owlwatch-e2e-wayland-question.png")));
    session.screen().key(XK_Escape);
    EXPECT_TRUE(waitFor([&] { return session.mappedWindows() == 1; }, 10000))
        << "only the main window is left";
    EXPECT_TRUE(program.running());

    QProcessEnvironment env = session.environment(folder);
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), folder.path(QStringLiteral("no-such-compositor")));
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(OWLWATCH_PROGRAM_DIR "/owlwatch-tool"),
               {QStringLiteral("display-check"), QStringLiteral("--json")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    const QJsonObject check = QJsonDocument::fromJson(tool.readAllStandardOutput()).object();
    EXPECT_EQ(tool.exitCode(), 1);
    EXPECT_EQ(check.value(QStringLiteral("Session")).toString(), QStringLiteral("XWayland"));
    EXPECT_EQ(check.value(QStringLiteral("Reason")).toString(),
              QStringLiteral("XWayland: frame times are the X server's, not the screen's"));

    // With the compositor the check takes the run's native path, and says whose times they are.
    tool.setProcessEnvironment(session.environment(folder));
    tool.start(QStringLiteral(OWLWATCH_PROGRAM_DIR "/owlwatch-tool"),
               {QStringLiteral("display-check"), QStringLiteral("--json")});
    ASSERT_TRUE(tool.waitForFinished(30000));
    const QJsonObject native = QJsonDocument::fromJson(tool.readAllStandardOutput()).object();
    SCOPED_TRACE(QJsonDocument(native).toJson().toStdString());
    EXPECT_EQ(tool.exitCode(), 0);
    EXPECT_EQ(native.value(QStringLiteral("Session")).toString(), QStringLiteral("Wayland"));
    const QJsonObject w = native.value(QStringLiteral("Wayland")).toObject();
    EXPECT_TRUE(w.value(QStringLiteral("Protocols")).toString().contains(QStringLiteral("wp_presentation")));
    EXPECT_FALSE(w.value(QStringLiteral("DisplayHardwareTimes")).toBool(true));
    EXPECT_EQ(native.value(QStringLiteral("FrameClock")).toObject().value(QStringLiteral("Clock")).toString(),
              QStringLiteral("CLOCK_MONOTONIC_RAW"));
}

} // namespace
} // namespace owle2e
