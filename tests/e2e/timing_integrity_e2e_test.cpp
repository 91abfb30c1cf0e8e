// A run's timing as the examiner learns it: a run whose program or display stopped for 3 s says so
// in its timing summary, on the panel and in the report, while a quiet run says nothing is amiss.
#include "x_session.h"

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

#include <algorithm>
#include <csignal>
#include <cstdio>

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
constexpr int kStopMs = 3000;
// The panel's timing notice is drawn in this colour, and nothing else on the main window is.
constexpr std::uint32_t kNoticeRed = 0xc00000;

bool figureShown(XSession& x)
{
    const std::uint32_t p = x.pixel(x.width() / 2, x.height() / 2);
    return p == ProgramFolderCopy::kTarget || p == ProgramFolderCopy::kOther;
}

// Waits for the given number of onsets after the start; false when the run's window went away.
bool waitForOnsets(XSession& x, int onsets)
{
    int seen = 0;
    bool shown = false;
    QElapsedTimer clock;
    clock.start();
    while (seen < onsets && clock.elapsed() < 3000 * onsets) {
        const bool now = figureShown(x);
        if (now && !shown)
            ++seen;
        shown = now;
        QThread::usleep(500);
    }
    return seen == onsets;
}

struct FinishedRun {
    QString resultFile;
    QJsonValue timing; // the report's "Timing"
    int noticePixels = 0;
};

int countPixels(const QImage& image, std::uint32_t rgb)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xffffffu) == rgb ? 1 : 0;
    return n;
}

// Waits for the run to end by its time limit and its files to be written, then reads the report's
// "Timing" and looks at the main window the examiner sees.
FinishedRun finishRun(XSession& x, const ProgramFolderCopy& folder, bool noticeExpected)
{
    const QString test = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    FinishedRun run;
    const bool written = waitFor(
        [&] {
            const QStringList files = folder.resultFiles();
            return !files.isEmpty() &&
                   QFile::exists(QString::fromStdString(owl::timingSummaryPathFor(files[0].toStdString())));
        },
        150000, 200);
    EXPECT_TRUE(written) << "the run's result file and its timing summary";
    if (!written)
        return run;
    run.resultFile = folder.resultFiles()[0];
    QProcess tool;
    tool.start(QStringLiteral(OWLWATCH_PROGRAM_DIR "/owlwatch-tool"),
               {QStringLiteral("report"), QStringLiteral("--json"), run.resultFile});
    EXPECT_TRUE(tool.waitForFinished(20000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    run.timing = QJsonDocument::fromJson(tool.readAllStandardOutput())
                     .array()
                     .at(0)
                     .toObject()
                     .value(QStringLiteral("Timing"));
    std::printf("%s: Timing %s\n", qPrintable(test),
                QJsonDocument(run.timing.toObject()).toJson(QJsonDocument::Compact).constData());
    // The run's window gone, the main window shows the run.
    EXPECT_TRUE(waitFor([&] { return x.mappedWindows() == 1; }, 10000));
    QImage screen;
    waitFor(
        [&] {
            screen = x.grab();
            run.noticePixels = countPixels(screen, kNoticeRed);
            return (run.noticePixels > 0) == noticeExpected;
        },
        5000, 200);
    // A picture in the temporary folder, to look at.
    screen.save(QDir::temp().filePath(QStringLiteral("owlwatch-e2e-%1.png").arg(test)));
    return run;
}

struct TimingE2E : ::testing::Test {
    XSession x;
    ProgramFolderCopy folder{kSettings};
    void SetUp() override
    {
        ASSERT_TRUE(x.ok());
        ASSERT_TRUE(folder.write(QStringLiteral("COND/PATIENT.INF"), kSubject));
    }
};

// The columns of a run's timing audit (diagnostics on), by name.
struct AuditRows {
    QStringList names;
    std::vector<QStringList> rows;
    double number(std::size_t row, const char* column) const
    {
        const qsizetype at = names.indexOf(QLatin1String(column));
        return at < 0 || at >= rows[row].size() ? 0.0 : rows[row][at].toDouble();
    }
};

AuditRows readAudit(const QString& resultFile)
{
    QString path = resultFile;
    path.replace(QStringLiteral(".OWL"), QStringLiteral(".timing.csv"), Qt::CaseInsensitive);
    AuditRows audit;
    // Written after the result file and its summary.
    if (!waitFor([&] { return QFile::exists(path); }, kStepTimeoutMs))
        return audit;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return audit;
    audit.names = QString::fromUtf8(file.readLine()).trimmed().split(QLatin1Char(','));
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            audit.rows.push_back(line.split(QLatin1Char(',')));
    }
    return audit;
}

// A run that nothing stops. The machine may be loaded (the suite runs beside CPU hogs): what is asserted
// is what the program controls. It queued every figure before its frame began, at the first frame its
// frame clock expected at or after the plan, and it counts as irregular only presentations the display
// itself showed late (a frame that came, or an erase, more than 30 ms after the frame clock expected
// it); the panel tells the examiner exactly when there is something to tell.
TEST_F(TimingE2E, AQuietRunHasNoIrregularPresentationOfItsOwnMaking)
{
    ASSERT_TRUE(
        folder.write(QStringLiteral("COND/OWLSTEST.INI"),
                     QString::fromLatin1(kSettings)
                         .replace(QStringLiteral("[INITIAL]\r\n"), QStringLiteral("[INITIAL]\r\nDebug=1\r\n"))
                         .toStdString()));
    ProgramProcess program(folder, x);
    ASSERT_TRUE(startOneCellRun(x));
    const FinishedRun run = finishRun(x, folder, false);
    const QJsonObject t = run.timing.toObject();
    ASSERT_FALSE(t.isEmpty()) << "every run keeps its timing summary";
    EXPECT_EQ(t.value(QStringLiteral("Presentation")).toString(), QStringLiteral("frame-locked"))
        << t.value(QStringLiteral("Reason")).toString().toStdString();
    EXPECT_GE(t.value(QStringLiteral("Presentations")).toInt(), 115);
    EXPECT_EQ(t.value(QStringLiteral("StallPresses")).toInt(-1), 0);

    const AuditRows audit = readAudit(run.resultFile);
    ASSERT_GE(audit.rows.size(), 115u) << "the timing audit";
    const double period = t.value(QStringLiteral("RefreshPeriodMs")).toDouble();
    ASSERT_GT(period, 0.0);
    constexpr double kDisplayLateMs = 30.0;
    std::vector<bool> displayLate(audit.rows.size(), false);
    for (std::size_t i = 0; i < audit.rows.size(); ++i) {
        const double planned = audit.number(i, "planned_onset_ms");
        const double expected = audit.number(i, "expected_onset_ms");
        const double onset = audit.number(i, "true_onset_ms");
        if (planned == 0.0 || onset == 0.0)
            continue; // the last, not shown before the end
        EXPECT_EQ(audit.number(i, "late_queue"), 0.0) << "row " << i << ": queued after its frame had begun";
        EXPECT_GE(expected, planned - 0.01) << "row " << i;
        EXPECT_LT(expected, planned + period + 0.01)
            << "row " << i << ": the first frame at or after the plan";
        const double offset = audit.number(i, "true_offset_ms");
        const double expectedOffset = expected + audit.number(i, "requested_frames") * period;
        const bool late =
            onset - expected > kDisplayLateMs || (offset > 0 && offset - expectedOffset > kDisplayLateMs);
        displayLate[i] = displayLate[i] || late;
        if (late && i > 0)
            displayLate[i - 1] = true; // its onset ended the one before
    }
    const auto lateCount = std::count(displayLate.begin(), displayLate.end(), true);
    const int irregular = t.value(QStringLiteral("IrregularPresentations")).toInt(-1);
    EXPECT_GE(irregular, 0);
    EXPECT_LE(irregular, lateCount) << "worst " << t.value(QStringLiteral("WorstDeviationMs")).toDouble()
                                    << " ms at presentation "
                                    << t.value(QStringLiteral("WorstPresentation")).toInt();
    const bool toTell = irregular > 0 || t.value(QStringLiteral("Fallbacks")).toInt() > 0;
    EXPECT_EQ(run.noticePixels > 0, toTell) << "the panel tells exactly when there is something to tell";
    std::printf("display late for %d of %zu presentations\n", static_cast<int>(lateCount), audit.rows.size());
}

// The program stopped (SIGSTOP) for 3 s just after an onset. The display shows what was queued, the
// next presentation, and then nothing until the program goes on; a press in that blank answers
// nothing.
TEST_F(TimingE2E, AProgramStoppedFor3SecondsIsToldAsIrregularAndStaysFrameLocked)
{
    ProgramProcess program(folder, x);
    ASSERT_TRUE(startOneCellRun(x));
    ASSERT_TRUE(waitForOnsets(x, 20));
    // Stopped a little after the onset, once the program has queued the next presentation (at once
    // when the display reports the onset), as a stall at any moment of a presentation would.
    QThread::msleep(150);
    const auto pid = static_cast<pid_t>(program.process().processId());
    // A pid of 0 would stop the whole process group: ctest and every test beside this one.
    ASSERT_GT(pid, 0) << "the program is still running";
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    QElapsedTimer stopped;
    stopped.start();
    // The queued presentation comes and goes by itself; well after its end the screen is blank.
    const bool queuedShown =
        waitFor([&] { return !figureShown(x); }, 1000, 2) && waitFor([&] { return figureShown(x); }, 1500, 2);
    QElapsedTimer sinceQueued;
    sinceQueued.start();
    if (queuedShown) {
        waitFor([&] { return sinceQueued.elapsed() >= 1400; }, 2000, 5);
        EXPECT_TRUE(
            sendKeysTo(x, WindowMatch::fullScreen(), {XK_space})); // into the stopped program's window
    }
    waitFor([&] { return stopped.elapsed() >= kStopMs; }, kStopMs + 1000, 5);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    EXPECT_TRUE(queuedShown) << "the display went on showing what was queued";

    const FinishedRun run = finishRun(x, folder, true);
    const QJsonObject t = run.timing.toObject();
    ASSERT_FALSE(t.isEmpty());
    EXPECT_GE(t.value(QStringLiteral("IrregularPresentations")).toInt(), 1);
    EXPECT_GE(t.value(QStringLiteral("WorstDeviationMs")).toDouble(), 1000.0);
    EXPECT_GE(t.value(QStringLiteral("WorstElapsedSeconds")).toInt(), 18);
    EXPECT_EQ(t.value(QStringLiteral("StallPresses")).toInt(-1), queuedShown ? 1 : 0);
    EXPECT_EQ(t.value(QStringLiteral("Presentation")).toString(), QStringLiteral("frame-locked"))
        << "frame-locked for the rest of the run";
    EXPECT_EQ(t.value(QStringLiteral("Fallbacks")).toInt(-1), 0);
    EXPECT_GT(run.noticePixels, 0) << "the panel tells the examiner";
}

// The X server itself stopped for 3 s: frame-locked presentation may be given up while it is gone,
// and is taken up again once it shows frames again.
TEST_F(TimingE2E, AStoppedDisplayIsToldAndTheRunEndsFrameLocked)
{
    ProgramProcess program(folder, x);
    ASSERT_TRUE(startOneCellRun(x));
    ASSERT_TRUE(waitForOnsets(x, 20));
    const auto server = static_cast<pid_t>(x.serverPid());
    ASSERT_GT(server, 0);
    ASSERT_EQ(::kill(server, SIGSTOP), 0);
    QThread::msleep(kStopMs); // nothing to wait for: the display is what stopped
    ASSERT_EQ(::kill(server, SIGCONT), 0);

    const FinishedRun run = finishRun(x, folder, true);
    const QJsonObject t = run.timing.toObject();
    ASSERT_FALSE(t.isEmpty());
    // Strayed from the plan, or not shown as planned and left unscored.
    EXPECT_GE(t.value(QStringLiteral("IrregularPresentations")).toInt() +
                  t.value(QStringLiteral("UnscoredPresentations")).toInt(),
              1);
    EXPECT_EQ(t.value(QStringLiteral("Presentation")).toString(), QStringLiteral("frame-locked"));
    EXPECT_EQ(t.value(QStringLiteral("Fallbacks")).toInt(-1),
              t.value(QStringLiteral("Resumptions")).toInt(-2))
        << "every fallback was taken back";
    EXPECT_GT(run.noticePixels, 0);
}

} // namespace
} // namespace owle2e
