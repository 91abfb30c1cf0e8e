// The real program on its own X display: keys injected with XTest, screens and files read back.
#include "x_session.h"

#include "results/result_file_reader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <X11/keysym.h>

#include <algorithm>

namespace owle2e {
namespace {

// No splash and no test-site dialog (MeasType other than 0 and 1), a free condition.
std::string runSettings(int totalSeconds, int positionNum = 2)
{
    return "[INITIAL]\r\nLanguage=1\r\nMeasType=2\r\nSetupBirth0=2000\r\nSetupBirth1=1\r\nSetupBirth2=1\r\n"
           "[SYSTEM]\r\nRefCount=4\r\n"
           "[OWLSINFO]\r\nCondType=0\r\nTaskType=0\r\nPositionNum=" +
           std::to_string(positionNum) +
           "\r\nShowTaskInfoSw=1\r\nAudioIndicateSw=0\r\nTargetAppear=300\r\nTargetInterval=700\r\n"
           "TargetRandom=0\r\nTargetRate=50\r\nTotalTaskTime=" +
           std::to_string(totalSeconds) + "\r\nReverseTarget=0\r\nAutoAppearTimeSw=0\r\n";
}

const char* const kSubject = "[BASE]\r\nID=E2E-001\r\nName1=Test\r\nName2=Test\r\nSex=M\r\nSleepTime=480\r\n";

void writeFile(const ProgramFolderCopy& folder, const QString& relative, const std::string& text)
{
    QFile file(folder.path(relative));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

struct Screen {
    XSession& x;
    // The middle of the screen is inside the grid for every grid size.
    bool gridShown() { return colourAtCells(ProgramFolderCopy::kBlank) > 0 || figureShown(); }
    bool figureShown()
    {
        return colourAtCells(ProgramFolderCopy::kTarget) > 0 || colourAtCells(ProgramFolderCopy::kOther) > 0;
    }
    int colourAtCells(std::uint32_t colour)
    {
        int n = 0;
        for (int fy : {1, 3})
            for (int fx : {1, 3})
                n += x.pixel(x.width() * fx / 4, x.height() * fy / 4) == colour ? 1 : 0;
        return n;
    }
};

// A picture of the screen in the temporary folder, to look at when a test fails.
void snap(XSession& x, const char* name)
{
    x.grab().save(
        QDir::temp().filePath(QStringLiteral("owlwatch-e2e-%1.png").arg(QString::fromLatin1(name))));
}

void openMenuItem(XSession& x, unsigned long item)
{
    x.key(XK_f, XK_Alt_L);
    QThread::msleep(300);
    x.key(item);
}

TEST(ProgramE2E, FirstStartCopiesTheDefaultsCountsTheStartAndShowsTheWindow)
{
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder(std::string{});
    ProgramProcess program(folder, x);
    ASSERT_TRUE(program.running());
    ASSERT_TRUE(waitFor([&] { return x.mappedWindows() >= 1; }, 10000)) << program.output().toStdString();
    ASSERT_TRUE(
        waitFor([&] { return QFile::exists(folder.path(QStringLiteral("COND/OWLSTEST.INI"))); }, 5000));
    EXPECT_TRUE(QFile::exists(folder.path(QStringLiteral("COND/PATIENT.INF"))));
    EXPECT_EQ(parseIni(folder.read(QStringLiteral("COND/OWLSTEST.INI")))["SYSTEM/RefCount"], "1");
    // The splash box over the main window, then, about three seconds later, the test-site dialog.
    EXPECT_TRUE(waitFor([&] { return x.mappedWindows() >= 2; }, 2000)) << "the splash box";
    snap(x, "first-start-splash");
    QThread::msleep(3500);
    snap(x, "first-start-site");
    EXPECT_EQ(x.mappedWindows(), 2) << "the splash has gone and the test-site dialog is up";
    // The computer's name, then Tab to the set button (past the monitor size and the kana box).
    x.key(XK_Tab);
    for (unsigned long k : {XK_p, XK_c, XK_0, XK_1})
        x.key(k);
    for (int i = 0; i < 3; ++i)
        x.key(XK_Tab);
    x.key(XK_Return);
    EXPECT_TRUE(waitFor([&] { return x.mappedWindows() == 1; }, 2000)) << "the dialog is done";
    openMenuItem(x, XK_x);
    EXPECT_EQ(program.waitForExit(5000), 0);
    EXPECT_EQ(parseIni(folder.read(QStringLiteral("COND/OWLSTEST.INI")))["INITIAL/MaskTopName"], "pc01");
}

TEST(ProgramE2E, PracticeRunEndsByItselfAfterAMinuteAndSavesNothing)
{
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder(runSettings(600));
    writeFile(folder, QStringLiteral("COND/PATIENT.INF"), kSubject);
    ProgramProcess program(folder, x);
    Screen screen{x};
    ASSERT_TRUE(waitFor([&] { return x.mappedWindows() >= 1; }, 10000));
    QThread::msleep(500);
    openMenuItem(x, XK_p);
    ASSERT_TRUE(waitFor([&] { return screen.gridShown(); }, 5000)) << "the stimulus window opens";
    ASSERT_TRUE(waitFor([&] { return screen.figureShown(); }, 3000)) << "the instruction screen";
    QThread::msleep(200);
    x.key(XK_space);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitFor([&] { return !screen.gridShown(); }, 75000, 200)) << "the run ends by itself";
    const auto seconds = clock.elapsed() / 1000.0;
    EXPECT_GE(seconds, 60.0);
    EXPECT_LE(seconds, 66.0);
    QThread::msleep(500);
    EXPECT_TRUE(folder.resultFiles().isEmpty()) << "a practice run is never saved";
    EXPECT_TRUE(program.running());
}

TEST(ProgramE2E, EscBeforeTheStartClosesTheRunAndSavesNothing)
{
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder(runSettings(600));
    writeFile(folder, QStringLiteral("COND/PATIENT.INF"), kSubject);
    ProgramProcess program(folder, x);
    Screen screen{x};
    ASSERT_TRUE(waitFor([&] { return x.mappedWindows() >= 1; }, 10000));
    QThread::msleep(500);
    openMenuItem(x, XK_p);
    const bool shown = waitFor([&] { return screen.figureShown(); }, 5000);
    snap(x, "esc-instructions");
    ASSERT_TRUE(shown);
    x.key(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return !screen.gridShown(); }, 3000)) << "Esc closes the window at once";
    EXPECT_TRUE(folder.resultFiles().isEmpty());
    EXPECT_TRUE(program.running());

    // Exit from the menu writes the settings with every key.
    openMenuItem(x, XK_x);
    EXPECT_EQ(program.waitForExit(5000), 0);
    const auto ini = parseIni(folder.read(QStringLiteral("COND/OWLSTEST.INI")));
    EXPECT_EQ(ini.at("SYSTEM/RefCount"), "5");
    EXPECT_EQ(ini.at("OWLSINFO/TotalTaskTime"), "600");
    EXPECT_EQ(ini.at("OWLSINFO/RespMaxScale"), "5000");
    EXPECT_TRUE(ini.count("INITIAL/DataPath"));
    EXPECT_TRUE(ini.count("INITIAL/KanaMode"));
}

TEST(ProgramE2E, ASecondCopyLeavesAtOnceWithoutTouchingTheFiles)
{
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder(runSettings(600));
    ProgramProcess first(folder, x);
    ASSERT_TRUE(waitFor([&] { return x.mappedWindows() >= 1; }, 10000));
    const std::string settings = folder.read(QStringLiteral("COND/OWLSTEST.INI"));
    ProgramProcess second(folder, x);
    EXPECT_EQ(second.waitForExit(5000), 0);
    EXPECT_EQ(folder.read(QStringLiteral("COND/OWLSTEST.INI")), settings) << "RefCount is not raised";
    EXPECT_TRUE(first.running());
    EXPECT_EQ(x.mappedWindows(), 1);
}

// The timed run, with figures shown at the display's frames and with the fallback that draws each
// at its moment.
class TimedRun : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam())
            qunsetenv("OWLWATCH_UNSYNCHRONISED");
        else
            qputenv("OWLWATCH_UNSYNCHRONISED", "1");
    }
    void TearDown() override { qunsetenv("OWLWATCH_UNSYNCHRONISED"); }
};

TEST_P(TimedRun, TestRunOfAFreeConditionIsAnsweredAndSaved)
{
    const bool frameLocked = GetParam();
    XSession x;
    ASSERT_TRUE(x.ok());
    // Diagnostics on, so the run's timing audit says how the figures were shown.
    std::string settings = runSettings(122, 1);
    settings.insert(settings.find("[SYSTEM]"), "Debug=1\r\n");
    ProgramFolderCopy folder(settings);
    writeFile(folder, QStringLiteral("COND/PATIENT.INF"), kSubject);
    ProgramProcess program(folder, x);
    Screen screen{x};
    ASSERT_TRUE(waitFor([&] { return x.mappedWindows() >= 1; }, 10000));
    QThread::msleep(500);
    openMenuItem(x, XK_s);
    QThread::msleep(800);
    snap(x, "subject-dialog");
    // The subject dialog, by keyboard: from the ID field past the other fields to the start button.
    for (int i = 0; i < 13; ++i) {
        x.key(XK_Tab);
        QThread::msleep(60);
    }
    snap(x, "subject-dialog-start");
    x.key(XK_Return);
    ASSERT_TRUE(waitFor([&] { return screen.figureShown(); }, 5000)) << "the instruction screen";
    QThread::msleep(300);
    x.key(XK_space);
    QThread::msleep(1100);
    // Answer every target 250 ms after it appears; the grid is one cell, so one pixel tells.
    const int cx = x.width() / 2, cy = x.height() / 2;
    int pressed = 0;
    bool wasTarget = true; // the first presentation may already be up
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 140000) {
        const std::uint32_t p = x.pixel(cx, cy);
        if (p != ProgramFolderCopy::kBlank && p != ProgramFolderCopy::kTarget &&
            p != ProgramFolderCopy::kOther)
            break; // the window has closed
        const bool target = p == ProgramFolderCopy::kTarget;
        if (target && !wasTarget) {
            QThread::msleep(250);
            x.key(XK_space);
            ++pressed;
        }
        wasTarget = target;
        QThread::usleep(500);
    }
    ASSERT_GT(pressed, 30);
    ASSERT_TRUE(waitFor([&] { return !folder.resultFiles().isEmpty(); }, 5000));
    QThread::msleep(1000);
    snap(x, "main-after-run"); // the panel, the table and both graphs filled
    const auto read = owl::readResultFile(folder.resultFiles().front().toStdString());
    ASSERT_TRUE(read.ok) << read.message();
    const auto& log = read.content.record.TrialLog;
    // 122 s of presentations 1 s apart.
    EXPECT_GE(log.size(), 118u);
    EXPECT_LE(log.size(), 123u);
    int hits = 0;
    for (const auto& e : log) {
        if (e.Kind == 1 && e.Outcome == 2) {
            ++hits;
            EXPECT_GE(e.ReactionTime, 245) << "trial " << e.TrialNo;
            EXPECT_LE(e.ReactionTime, 400) << "trial " << e.TrialNo << " (the robot sleeps 250 ms)";
        }
        if (e.Kind == 0) {
            EXPECT_EQ(e.Outcome, 2) << "no presses on non-targets";
        }
    }
    EXPECT_GE(hits, pressed - 2);
    EXPECT_TRUE(program.running());

    QString auditPath = folder.resultFiles().front();
    auditPath.replace(QStringLiteral(".OWL"), QStringLiteral(".timing.csv"), Qt::CaseInsensitive);
    QFile audit(auditPath);
    ASSERT_TRUE(audit.open(QIODevice::ReadOnly)) << auditPath.toStdString();
    const QString text = QString::fromUtf8(audit.readAll());
    if (frameLocked) {
        EXPECT_TRUE(text.contains(QStringLiteral("# presentation=frame-locked refresh_period_ms=16.6")))
            << "Xvfb's simulated 60 Hz";
    } else {
        EXPECT_TRUE(
            text.contains(QStringLiteral("# presentation=unsynchronised reason=OWLWATCH_UNSYNCHRONISED")));
    }
}

INSTANTIATE_TEST_SUITE_P(ProgramE2E, TimedRun, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "FrameLocked" : "Unsynchronised";
                         });

} // namespace
} // namespace owle2e
