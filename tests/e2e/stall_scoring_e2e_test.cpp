// A run answered by a robot that presses 250 ms after every target appears, while the program or the
// X server is stopped (SIGSTOP) with a target up: the log holds what the screen showed, each press
// timed by its own stamp against the true onset, and nothing the screen did not show.
#include "x_session.h"

#include "results/result_file_reader.h"
#include "results/run_timing_summary.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

namespace owle2e {
namespace {

// One cell, every presentation a target, 300 ms up, one a second; diagnostics on for the timing audit.
const char* const kSettings =
    "[INITIAL]\r\nLanguage=1\r\nMeasType=2\r\nDebug=1\r\n"
    "[SYSTEM]\r\nRefCount=4\r\n"
    "[OWLSINFO]\r\nCondType=0\r\nTaskType=0\r\nPositionNum=1\r\nShowTaskInfoSw=1\r\n"
    "AudioIndicateSw=0\r\nTargetAppear=300\r\nTargetInterval=700\r\nTargetRandom=0\r\n"
    "TargetRate=100\r\nTotalTaskTime=122\r\nReverseTarget=0\r\nAutoAppearTimeSw=0\r\n";
const char* const kSubject = "[BASE]\r\nID=KID-8\r\nName1=Test\r\nName2=Test\r\nSex=F\r\nSleepTime=480\r\n";
constexpr int kRobotMs = 250;
constexpr int kStopAtOnset = 20;

// One row of the run's timing audit: what the display showed, the keys, what was logged.
struct AuditRow {
    double drawnOnsetMs = 0; // drawn (unsynchronised): the onset, once the figure was flushed
    double trueOnsetMs = 0;
    double trueOffsetMs = 0;
    int loggedRt = -1;
    int outcome = -1;
};

struct Audit {
    std::vector<AuditRow> rows;
    std::vector<double> stamps; // every key's own stamp, on the monotonic clock, in order
};

Audit readAudit(const QString& path)
{
    Audit audit;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return audit;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char(','));
        if (lines[i].startsWith(QLatin1Char('#')) || f.size() < 22)
            continue;
        AuditRow row;
        row.loggedRt = f[12].toInt();
        row.outcome = f[13].toInt();
        row.drawnOnsetMs = f[5].toDouble();
        row.trueOnsetMs = f[19].toDouble();
        row.trueOffsetMs = f[20].toDouble();
        audit.rows.push_back(row);
        const QStringList stamps = f[9].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        const QStringList handled = f[10].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (qsizetype k = 0; k < stamps.size() && k < handled.size(); ++k) {
            double stamp = stamps[k].toDouble();
            // X stamps are 32 bits: put them back on the clock they were handled by.
            while (stamp + 2147483648.0 < handled[k].toDouble())
                stamp += 4294967296.0;
            audit.stamps.push_back(stamp);
        }
    }
    std::sort(audit.stamps.begin(), audit.stamps.end());
    return audit;
}

// Presses each target 250 ms after it appears, until the run's window goes. A press whose moment
// passed while the robot could not look (the X server stopped) is not made late.
struct Robot {
    XSession& x;
    int seen = 0;
    int pressed = 0;

    void run(const std::function<void(int onset)>& atOnset)
    {
        const int cx = x.width() / 2, cy = x.height() / 2;
        bool wasTarget = false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 150000) {
            const std::uint32_t p = x.pixel(cx, cy);
            if (p != ProgramFolderCopy::kBlank && p != ProgramFolderCopy::kTarget &&
                p != ProgramFolderCopy::kOther)
                return; // the run's window has closed
            const bool target = p == ProgramFolderCopy::kTarget;
            if (target && !wasTarget) {
                QElapsedTimer since;
                since.start();
                atOnset(++seen);
                QThread::msleep(kRobotMs);
                const XSession::ClientWindow focus = x.focusedWindow();
                if (since.elapsed() < kRobotMs + 60 && focus.id != 0 &&
                    WindowMatch::fullScreen().matches(focus, x)) {
                    x.key(XK_space);
                    ++pressed;
                }
            }
            wasTarget = target;
            QThread::usleep(500);
        }
    }
};

struct StallCase {
    const char* name;
    bool stopServer; // else the program
    int stopMs;
    bool drawn = false; // unsynchronised: the program draws each figure at its moment
};

class StallScoringE2E : public ::testing::TestWithParam<StallCase> {
protected:
    XSession x;
    ProgramFolderCopy folder{kSettings};
    void SetUp() override
    {
        if (GetParam().drawn)
            qputenv("OWLWATCH_UNSYNCHRONISED", "1");
        ASSERT_TRUE(x.ok());
        ASSERT_TRUE(folder.write(QStringLiteral("COND/PATIENT.INF"), kSubject));
    }
    void TearDown() override { qunsetenv("OWLWATCH_UNSYNCHRONISED"); }
};

TEST_P(StallScoringE2E, EveryAnsweredTargetIsAHitTimedByItsStampAndNothingUnshownIsScored)
{
    const StallCase& c = GetParam();
    ProgramProcess program(folder, x);
    ASSERT_TRUE(startOneCellRun(x));
    const auto pid = static_cast<pid_t>(c.stopServer ? x.serverPid() : program.process().processId());
    // A pid of 0 would stop the whole process group: ctest and every test beside this one.
    ASSERT_GT(pid, 0);
    // A press made while the X server is stopped goes through a connection of its own, which a
    // stopped server does not hold up: the server stamps it when it goes on.
    Display* presser = c.stopServer ? XOpenDisplay(x.displayName().toLocal8Bit().constData()) : nullptr;
    KeyCode space = 0;
    if (presser) {
        // Whatever asks the server (the key map, the extension) is asked now, not once it is stopped.
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(presser, &event, &error, &major, &minor));
        space = XKeysymToKeycode(presser, XK_space);
        XSync(presser, False);
    }
    std::atomic<bool> go{false};
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        while (!go.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the target is up
        if (::kill(pid, SIGSTOP) != 0)
            return;
        stopped = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(c.stopMs / 2));
        if (presser) {
            XTestFakeKeyEvent(presser, space, True, CurrentTime);
            XTestFakeKeyEvent(presser, space, False, CurrentTime);
            XFlush(presser);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(c.stopMs - c.stopMs / 2));
        ::kill(pid, SIGCONT);
    });
    Robot robot{x};
    robot.run([&](int onset) {
        if (onset == kStopAtOnset)
            go = true;
    });
    go = true; // the stopper ends even when the run ended early
    stopper.join();
    if (presser)
        XCloseDisplay(presser);
    ASSERT_TRUE(stopped) << "the stop was made";
    ASSERT_GT(robot.pressed, 100);

    // The result, its timing summary and its audit.
    QString result;
    ASSERT_TRUE(waitFor(
        [&] {
            const QStringList files = folder.resultFiles();
            if (files.isEmpty())
                return false;
            result = files[0];
            return QFile::exists(QString::fromStdString(owl::timingSummaryPathFor(result.toStdString()))) &&
                   QFile::exists(QString(result).replace(QStringLiteral(".OWL"),
                                                         QStringLiteral(".timing.csv"), Qt::CaseInsensitive));
        },
        30000, 100));
    const auto read = owl::readResultFile(result.toStdString());
    ASSERT_TRUE(read.ok) << read.message();
    const auto& log = read.content.record.TrialLog;
    const owl::TimingSummaryRead timing = owl::readTimingSummaryFor(result.toStdString());
    ASSERT_TRUE(timing.summary) << timing.error;
    const owl::TimingIntegrity& t = timing.summary->Integrity;
    std::printf("%s: %zu logged, robot saw %d and pressed %d; %s\n", c.name, log.size(), robot.seen,
                robot.pressed, owl::timingSummaryLine(*timing.summary).c_str());
    const Audit audit = readAudit(
        QString(result).replace(QStringLiteral(".OWL"), QStringLiteral(".timing.csv"), Qt::CaseInsensitive));
    ASSERT_GT(audit.rows.size(), 100u);

    // Every target was answered: each entry is a hit with the robot's reaction time, none an
    // omission and none an anticipation.
    EXPECT_GE(log.size(), 110u);
    for (const auto& e : log) {
        EXPECT_EQ(e.Outcome, 2) << "trial " << e.TrialNo << " error kind " << e.ErrorKind;
        EXPECT_GE(e.ReactionTime, kRobotMs - 5) << "trial " << e.TrialNo;
        EXPECT_LE(e.ReactionTime, kRobotMs + 200) << "trial " << e.TrialNo;
    }
    EXPECT_EQ(t.Presentations, log.size());
    if (c.stopMs >= 3000) {
        EXPECT_GE(t.Irregular + t.UnscoredPresentations, 1u)
            << "a stop longer than the time to the next queued onset is told";
    }

    // The reaction time is the press's own stamp less the true onset (drawn: the flushed onset),
    // within a millisecond.
    const auto onsetOf = [&c](const AuditRow& r) { return c.drawn ? r.drawnOnsetMs : r.trueOnsetMs; };
    int checked = 0;
    for (std::size_t i = 0; i < audit.rows.size(); ++i) {
        const AuditRow& row = audit.rows[i];
        const double onsetMs = onsetOf(row);
        if (row.outcome != 2 || onsetMs <= 0)
            continue;
        if (row.trueOffsetMs > 0 && row.trueOffsetMs - row.trueOnsetMs < 8.0)
            continue; // shown for no frame: what was scored under its number was drawn after a fallback
        const double endMs = i + 1 < audit.rows.size() && onsetOf(audit.rows[i + 1]) > 0
                                 ? onsetOf(audit.rows[i + 1])
                                 : onsetMs + 1000.0;
        const auto stamp = std::lower_bound(audit.stamps.begin(), audit.stamps.end(), onsetMs);
        if (c.stopServer && (stamp == audit.stamps.end() || *stamp >= endMs))
            continue; // drawn after the fallback: timed from its drawing, not a display's onset
        ASSERT_TRUE(stamp != audit.stamps.end() && *stamp < endMs) << "row " << i << ": a press for its hit";
        EXPECT_NEAR(row.loggedRt, *stamp - onsetMs, 1.0) << "row " << i;
        ++checked;
    }
    EXPECT_GE(checked, 100);

    if (!c.stopServer) {
        // Everything the display showed while the program was stopped was real: every presentation
        // shown is logged (but the one on screen at the end), and no press was set aside.
        const auto shown = std::count_if(audit.rows.begin(), audit.rows.end(),
                                         [&](const AuditRow& r) { return onsetOf(r) > 0; });
        EXPECT_LE(static_cast<std::size_t>(shown), log.size() + 1);
        EXPECT_EQ(t.StallPresses, 0u);
        EXPECT_EQ(t.UntimedPresses, 0u);
        EXPECT_EQ(t.UnscoredPresentations, 0u);
    } else {
        // The press made while the server was stopped has no known time; what was shown for no frame,
        // or whose answer is not known, is left out and said.
        EXPECT_GE(t.UntimedPresses, 1u);
        EXPECT_GE(t.UnscoredPresentations, 1u);
        for (const AuditRow& row : audit.rows) {
            const bool noFrame =
                row.trueOnsetMs > 0 && row.trueOffsetMs > 0 && row.trueOffsetMs - row.trueOnsetMs < 8.0;
            EXPECT_FALSE(noFrame && row.outcome == 1) << "a figure shown for no frame is no omission";
        }
        EXPECT_TRUE(owl::timingNeedsNotice(*timing.summary));
    }
}

INSTANTIATE_TEST_SUITE_P(Stops, StallScoringE2E,
                         ::testing::Values(StallCase{"ProgramStopped1s", false, 1000},
                                           StallCase{"ProgramStopped3s", false, 3000},
                                           StallCase{"ServerStopped3s", true, 3000},
                                           StallCase{"DrawnProgramStopped3s", false, 3000, true}),
                         [](const ::testing::TestParamInfo<StallCase>& info) { return info.param.name; });

} // namespace
} // namespace owle2e
