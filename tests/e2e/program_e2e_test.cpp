// The real program on its own X display: keys injected with XTest, screens and files read back.
#include "x_session.h"

#include "../results/result_file_fixture.h"
#include "results/result_file_reader.h"
#include "results/result_file_writer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <X11/keysym.h>

#include <algorithm>
#include <functional>
#include <memory>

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

// From the main window: the subject dialog by keyboard (from the ID field past the other fields to
// the start button), then the instruction screen and the space that starts the run.
void startTestRun(XSession& x)
{
    Screen screen{x};
    ASSERT_TRUE(openMenuItem(x, XK_s));
    ASSERT_TRUE(waitForKeyboard(x, WindowMatch::topDialog())) << "the subject dialog";
    snap(x, "subject-dialog");
    ASSERT_TRUE(pressSubjectDialogStart(x));
    ASSERT_TRUE(waitFor([&] { return screen.figureShown(); }, kStepTimeoutMs)) << "the instruction screen";
    ASSERT_TRUE(sendKeysTo(x, WindowMatch::fullScreen(), {XK_space}));
    // The instruction figure goes at once; the first presentation follows a second later.
    ASSERT_TRUE(waitFor([&] { return x.pixel(x.width() / 2, x.height() / 2) == ProgramFolderCopy::kBlank; },
                        kStepTimeoutMs, 5))
        << "the run started";
}

// Answers every target 250 ms after it appears until the stimulus window closes; the grid is one
// cell, so one pixel tells. Returns the number of presses; `each` runs between looks at the screen.
int answerTargets(XSession& x, const std::function<void(qint64 elapsedMs)>& each)
{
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
            if (!sendKeyWhileShown(x, WindowMatch::fullScreen(), XK_space))
                break;
            ++pressed;
        }
        wasTarget = target;
        each(clock.elapsed());
        QThread::usleep(500);
    }
    return pressed;
}

// A 122-s run of a one-cell grid answered by answerTargets: saved, whole, every target hit.
void checkAnsweredRun(const ProgramFolderCopy& folder, int pressed)
{
    ASSERT_GT(pressed, 30);
    ASSERT_TRUE(waitFor([&] { return !folder.resultFiles().isEmpty(); }, kStepTimeoutMs));
    const auto read = owl::readResultFile(folder.resultFiles().front().toStdString());
    ASSERT_TRUE(read.ok) << read.message();
    const auto& log = read.content.record.TrialLog;
    // 122 s of presentations 1 s apart.
    EXPECT_GE(log.size(), 118u);
    EXPECT_LE(log.size(), 123u);
    int hits = 0;
    int omissions = 0;
    for (const auto& e : log) {
        if (e.Kind == 1 && e.Outcome == 2) {
            ++hits;
            EXPECT_GE(e.ReactionTime, 245) << "trial " << e.TrialNo;
            EXPECT_LE(e.ReactionTime, 400) << "trial " << e.TrialNo << " (the robot sleeps 250 ms)";
        }
        omissions += e.Outcome == 1 && e.ErrorKind == 1 ? 1 : 0;
        if (e.Kind == 0) {
            EXPECT_EQ(e.Outcome, 2) << "no presses on non-targets";
        }
    }
    EXPECT_GE(hits, pressed - 2);
    EXPECT_LE(omissions, 2);
}

TEST(ProgramE2E, FirstStartCopiesTheDefaultsCountsTheStartAndShowsTheWindow)
{
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder(std::string{});
    ProgramProcess program(folder, x);
    ASSERT_TRUE(program.running());
    ASSERT_TRUE(mainWindowShown(x)) << program.output().toStdString();
    // The defaults are copied and the start counted before the window is shown.
    ASSERT_TRUE(QFile::exists(folder.path(QStringLiteral("COND/OWLSTEST.INI"))));
    EXPECT_TRUE(QFile::exists(folder.path(QStringLiteral("COND/PATIENT.INF"))));
    EXPECT_EQ(parseIni(folder.read(QStringLiteral("COND/OWLSTEST.INI")))["SYSTEM/RefCount"], "1");
    // The splash box over the main window, then, when it has gone, the test-site dialog.
    EXPECT_TRUE(waitFor([&] { return x.mappedWindows() >= 2; }, kStepTimeoutMs)) << "the splash box";
    snap(x, "first-start-splash");
    const WindowMatch site = WindowMatch::titled(QStringLiteral("検査基本情報入力"));
    ASSERT_TRUE(waitForKeyboard(x, site));
    snap(x, "first-start-site");
    EXPECT_EQ(x.mappedWindows(), 2) << "the splash has gone: the main window and the test-site dialog";
    // The computer's name, then Tab to the set button (past the monitor size and the kana box).
    ASSERT_TRUE(sendKeysTo(x, site, {XK_Tab, XK_p, XK_c, XK_0, XK_1, XK_Tab, XK_Tab, XK_Tab, XK_Return}));
    EXPECT_TRUE(waitFor([&] { return x.mappedWindows() == 1; }, kStepTimeoutMs)) << "the dialog is done";
    ASSERT_TRUE(openMenuItem(x, XK_x));
    EXPECT_EQ(program.waitForExit(5000), 0);
    EXPECT_EQ(parseIni(folder.read(QStringLiteral("COND/OWLSTEST.INI")))["INITIAL/MaskTopName"], "pc01");
}

TEST(ProgramE2E, PracticeRunEndsByItselfAfterAMinuteAndSavesNothing)
{
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder(runSettings(600));
    ASSERT_TRUE(folder.write(QStringLiteral("COND/PATIENT.INF"), kSubject));
    ProgramProcess program(folder, x);
    Screen screen{x};
    ASSERT_TRUE(mainWindowShown(x));
    ASSERT_TRUE(openMenuItem(x, XK_p));
    ASSERT_TRUE(waitFor([&] { return screen.gridShown(); }, kStepTimeoutMs)) << "the stimulus window opens";
    ASSERT_TRUE(waitFor([&] { return screen.figureShown(); }, kStepTimeoutMs)) << "the instruction screen";
    ASSERT_TRUE(sendKeysTo(x, WindowMatch::fullScreen(), {XK_space}));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitFor([&] { return !screen.gridShown(); }, 75000, 200)) << "the run ends by itself";
    const auto seconds = clock.elapsed() / 1000.0;
    EXPECT_GE(seconds, 60.0);
    EXPECT_LE(seconds, 66.0);
    // Back at the main window, which takes the keyboard again: the run is over and nothing was saved.
    ASSERT_TRUE(waitForKeyboard(x, WindowMatch::mainWindow()));
    EXPECT_TRUE(folder.resultFiles().isEmpty()) << "a practice run is never saved";
    EXPECT_TRUE(program.running());
}

TEST(ProgramE2E, EscBeforeTheStartClosesTheRunAndSavesNothing)
{
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder(runSettings(600));
    ASSERT_TRUE(folder.write(QStringLiteral("COND/PATIENT.INF"), kSubject));
    ProgramProcess program(folder, x);
    Screen screen{x};
    ASSERT_TRUE(mainWindowShown(x));
    ASSERT_TRUE(openMenuItem(x, XK_p));
    const bool shown = waitFor([&] { return screen.figureShown(); }, kStepTimeoutMs);
    snap(x, "esc-instructions");
    ASSERT_TRUE(shown);
    ASSERT_TRUE(sendKeysTo(x, WindowMatch::fullScreen(), {XK_Escape}));
    ASSERT_TRUE(waitFor([&] { return !screen.gridShown(); }, 3000)) << "Esc closes the window at once";
    EXPECT_TRUE(folder.resultFiles().isEmpty());
    EXPECT_TRUE(program.running());

    // Exit from the menu writes the settings with every key.
    ASSERT_TRUE(openMenuItem(x, XK_x));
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
    ASSERT_TRUE(mainWindowShown(x));
    const std::string settings = folder.read(QStringLiteral("COND/OWLSTEST.INI"));
    ProgramProcess second(folder, x);
    EXPECT_EQ(second.waitForExit(5000), 0);
    EXPECT_EQ(folder.read(QStringLiteral("COND/OWLSTEST.INI")), settings) << "RefCount is not raised";
    EXPECT_TRUE(first.running());
    EXPECT_EQ(x.mappedWindows(), 1);
}

// A second start brings the window forward, but a question the examiner has not answered yet stays
// in front of it: with no window manager a main window raised over its modal dialog looks hung.
TEST(ProgramE2E, ASecondStartKeepsAnOpenQuestionInFrontOfTheMainWindow)
{
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder(runSettings(600));
    ProgramProcess first(folder, x);
    ASSERT_TRUE(mainWindowShown(x));
    ASSERT_TRUE(openMenuItem(x, XK_s)); // the subject dialog, modal over the main window
    ASSERT_TRUE(waitForKeyboard(x, WindowMatch::topDialog()));
    const auto before = x.stackedWindows();
    ASSERT_GE(before.size(), 2u);
    const unsigned long dialog = before.back().id;
    ASSERT_LT(before.back().width, x.width() / 2) << "the dialog is on top";
    ProgramProcess second(folder, x);
    EXPECT_EQ(second.waitForExit(5000), 0);
    // The second copy has handed its request over when it ends, and the first takes it up at once: it
    // raises the main window and then the dialog over it again. Half a second is the time it is given;
    // a main window left over the dialog after that does not go away.
    const auto dialogOnTop = [&] {
        const auto after = x.stackedWindows();
        return !after.empty() && after.back().id == dialog;
    };
    QThread::msleep(500);
    EXPECT_TRUE(waitFor(dialogOnTop, kStepTimeoutMs)) << "the open dialog is still the top window";
    ASSERT_TRUE(waitForKeyboard(x, WindowMatch::topDialog())) << "and it keeps the keyboard";
    EXPECT_TRUE(sendKeysTo(x, WindowMatch::topDialog(), {XK_Escape}));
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
    ASSERT_TRUE(folder.write(QStringLiteral("COND/PATIENT.INF"), kSubject));
    ProgramProcess program(folder, x);
    ASSERT_TRUE(mainWindowShown(x));
    startTestRun(x);
    if (HasFatalFailure())
        return;
    const int pressed = answerTargets(x, [](qint64) {});
    checkAnsweredRun(folder, pressed);
    EXPECT_TRUE(program.running());

    QString auditPath = folder.resultFiles().value(0);
    auditPath.replace(QStringLiteral(".OWL"), QStringLiteral(".timing.csv"), Qt::CaseInsensitive);
    QFile audit(auditPath);
    ASSERT_TRUE(audit.open(QIODevice::ReadOnly)) << auditPath.toStdString();
    const QString text = QString::fromUtf8(audit.readAll());
    if (frameLocked) {
        // Xvfb's simulated 60 Hz, as the program measured it: on a busy machine its timer fires a
        // little late now and then, so the period comes out a few hundredths of a millisecond longer.
        const QRegularExpressionMatch locked =
            QRegularExpression(QStringLiteral("# presentation=frame-locked refresh_period_ms=([0-9.]+)")).match(text);
        ASSERT_TRUE(locked.hasMatch()) << text.right(600).toStdString();
        EXPECT_NEAR(locked.captured(1).toDouble(), 1000.0 / 60, 0.5) << locked.captured(0).toStdString();
    } else {
        EXPECT_TRUE(
            text.contains(QStringLiteral("# presentation=unsynchronised reason=OWLWATCH_UNSYNCHRONISED")));
    }
}

TEST(ProgramE2E, ASecondStartDuringARunLeavesTheStimulusWindowOnTop)
{
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder(runSettings(122, 1));
    ASSERT_TRUE(folder.write(QStringLiteral("COND/PATIENT.INF"), kSubject));
    ProgramProcess program(folder, x);
    ASSERT_TRUE(mainWindowShown(x));
    startTestRun(x);
    if (HasFatalFailure())
        return;
    std::unique_ptr<ProgramProcess> second;
    int secondExit = -2;
    int checks = 0;
    const auto onTop = [&x] {
        const auto windows = x.stackedWindows();
        return !windows.empty() && windows.back().width == x.width() && windows.back().height == x.height();
    };
    // The robot answers the whole run as it would without the second start: a figure it cannot see is
    // an omission, and a covered window would end the run early.
    const int pressed = answerTargets(x, [&](qint64 elapsedMs) {
        if (!second && elapsedMs > 5000)
            second = std::make_unique<ProgramProcess>(folder, x);
        if (second && secondExit == -2 && second->process().waitForFinished(0))
            secondExit = second->process().exitCode();
        if ((checks == 0 && elapsedMs > 9000) || (checks == 1 && elapsedMs > 20000)) {
            ++checks;
            EXPECT_TRUE(onTop()) << "the stimulus window is the top window at " << elapsedMs << " ms";
            snap(x, "second-start");
        }
    });
    ASSERT_NE(second, nullptr);
    if (secondExit == -2)
        secondExit = second->waitForExit(100);
    EXPECT_EQ(secondExit, 0) << "the second copy leaves during the run";
    EXPECT_EQ(checks, 2);
    checkAnsweredRun(folder, pressed);
    EXPECT_TRUE(program.running());
}

TEST(ProgramE2E, ACloseRequestToTheStimulusWindowEndsTheRunAsEscDoes)
{
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder(runSettings(600, 1));
    ASSERT_TRUE(folder.write(QStringLiteral("COND/PATIENT.INF"), kSubject));
    ProgramProcess program(folder, x);
    Screen screen{x};
    ASSERT_TRUE(mainWindowShown(x));
    startTestRun(x);
    if (HasFatalFailure())
        return;
    QThread::msleep(3000); // the run goes on for three seconds
    const auto windows = x.stackedWindows();
    ASSERT_FALSE(windows.empty());
    ASSERT_EQ(windows.back().width, x.width()) << "the stimulus window is on top";
    x.requestClose(windows.back().id);
    ASSERT_TRUE(waitFor([&] { return !screen.gridShown(); }, 3000)) << "the run ends at once";
    // As after Esc three seconds in: too short to keep, so nothing is saved; the program goes on,
    // with a box that says why the run ended.
    ASSERT_TRUE(waitForKeyboard(x, WindowMatch::titled(QStringLiteral("確認")))) << "the notice";
    snap(x, "close-request");
    EXPECT_TRUE(folder.resultFiles().isEmpty());
    EXPECT_TRUE(program.running());
    const auto after = x.stackedWindows();
    EXPECT_EQ(after.size(), 2u) << "the main window and the notice";
    EXPECT_TRUE(std::none_of(after.begin(), after.end(),
                             [&](const XSession::WindowInfo& w) { return w.id == windows.back().id; }));
}

TEST(ProgramE2E, AWindowMappedOverTheRunGoesBelowItAndUnmappingTheRunEndsIt)
{
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder(runSettings(600, 1));
    ASSERT_TRUE(folder.write(QStringLiteral("COND/PATIENT.INF"), kSubject));
    ProgramProcess program(folder, x);
    Screen screen{x};
    ASSERT_TRUE(mainWindowShown(x));
    ASSERT_TRUE(openMenuItem(x, XK_p));
    ASSERT_TRUE(waitFor([&] { return screen.figureShown(); }, kStepTimeoutMs)) << "the instruction screen";
    ASSERT_TRUE(sendKeysTo(x, WindowMatch::fullScreen(), {XK_space}));
    // The run has started when the instruction figure has gone.
    ASSERT_TRUE(waitFor([&] { return x.pixel(x.width() / 2, x.height() / 2) == ProgramFolderCopy::kBlank; },
                        kStepTimeoutMs, 5));
    const auto stimOnTop = [&](unsigned long id) {
        const auto windows = x.stackedWindows();
        return !windows.empty() && windows.back().id == id;
    };
    ASSERT_FALSE(x.stackedWindows().empty());
    const unsigned long stim = x.stackedWindows().back().id;
    const unsigned long other = x.mapWindow(x.width() / 4, x.height() / 4, x.width() / 2, x.height() / 2);
    // Raised again within a presentation (one second) on an idle machine; later on a busy one.
    EXPECT_TRUE(waitFor([&] { return stimOnTop(stim); }, kStepTimeoutMs))
        << "the stimulus window has come back on top";
    EXPECT_TRUE(screen.gridShown()) << "and the run goes on";
    snap(x, "window-over-run");
    x.unmap(other);

    x.unmap(stim); // as a window manager's minimise does
    ASSERT_TRUE(waitFor([&] { return !screen.gridShown(); }, 3000)) << "the run ends at once";
    ASSERT_TRUE(waitForKeyboard(x, WindowMatch::titled(QStringLiteral("確認"))))
        << "the notice that says why";
    EXPECT_EQ(x.mappedWindows(), 2) << "the main window and the notice";
    EXPECT_TRUE(program.running());
}

// Result files of a sample record in the folder's MASKDATA, by name; the paths of those written
// (a write that fails is reported and leaves its path out).
QStringList writeSampleResults(const ProgramFolderCopy& folder, std::initializer_list<const char*> names)
{
    QDir().mkpath(folder.path(QStringLiteral("MASKDATA")));
    QStringList files;
    for (const char* name : names) {
        const QString path = folder.path(QStringLiteral("MASKDATA/") + QString::fromLatin1(name));
        const owl::WriteResult written =
            owl::writeResultFile(owl::testing::sampleRecord(40), path.toStdString(), true);
        EXPECT_TRUE(written.ok) << written.message;
        if (written.ok)
            files << path;
    }
    return files;
}

TEST(ProgramE2E, AResultFileOnTheCommandLineIsShownAlsoByTheCopyAlreadyRunning)
{
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder(runSettings(600));
    const QStringList files = writeSampleResults(folder, {"FIRST.OWL", "SECOND.OWL"});
    ASSERT_EQ(files.size(), 2);
    ProgramProcess first(folder, x, {files[0]});
    ASSERT_TRUE(waitFor([&] { return x.showsTitle(QStringLiteral("FIRST.OWL")); }, kStepTimeoutMs))
        << x.windowTitles().join(QLatin1Char('|')).toStdString();
    snap(x, "opened-on-command-line");
    // A double click on another file while the program runs: the running copy shows it.
    ProgramProcess second(folder, x, {files[1]});
    EXPECT_EQ(second.waitForExit(5000), 0) << second.output().toStdString();
    EXPECT_TRUE(waitFor([&] { return x.showsTitle(QStringLiteral("SECOND.OWL")); }, kStepTimeoutMs));
    EXPECT_EQ(x.mappedWindows(), 1);
    // The recent list is saved just after the file is shown.
    const auto recentFirst = [&] {
        const auto ini = parseIni(folder.read(QStringLiteral("COND/OWLSTEST.INI")));
        const auto it = ini.find("RECENT/File1");
        return it != ini.end() && it->second == files[1].toStdString();
    };
    EXPECT_TRUE(waitFor(recentFirst, kStepTimeoutMs));
    const auto ini = parseIni(folder.read(QStringLiteral("COND/OWLSTEST.INI")));
    EXPECT_EQ(ini.at("RECENT/File1"), files[1].toStdString());
    EXPECT_EQ(ini.at("RECENT/File2"), files[0].toStdString());
}

TEST(ProgramE2E, TheKeyboardComesBackToTheMainWindowAfterEachResultDialog)
{
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder(runSettings(600));
    const QStringList files = writeSampleResults(folder, {"LAB1S1-2026-01050900.OWL", "LAB1S1-2026-02050900.OWL"});
    ASSERT_EQ(files.size(), 2);
    ProgramProcess program(folder, x, {files[1]});
    ASSERT_TRUE(waitFor([&] { return x.showsTitle(QStringLiteral("LAB1S1-2026-02050900.OWL")); }, kStepTimeoutMs));
    // Away from every window: a key reaches the program only through the keyboard focus.
    x.movePointer(x.width() - 2, x.height() - 2);
    // Each dialog in turn, closed with Esc; the next is chosen from the menu by keys alone, which
    // opens only once the main window holds the keyboard again.
    for (const auto& [key, title] : {std::pair{XK_l, "前回との比較"}, std::pair{XK_n, "参照群での位置"},
                                     std::pair{XK_l, "前回との比較"}}) {
        SCOPED_TRACE(title);
        ASSERT_TRUE(openMenuItem(x, key));
        const WindowMatch dialog = WindowMatch::titled(QString::fromUtf8(title));
        ASSERT_TRUE(sendKeysTo(x, dialog, {XK_Escape}));
        ASSERT_TRUE(waitFor([&, title = title] { return !x.showsTitle(QString::fromUtf8(title)); }, kStepTimeoutMs));
    }
    EXPECT_TRUE(waitForKeyboard(x, WindowMatch::mainWindow()));
}

TEST(ProgramE2E, AFreeConditionSavedInTheEditorIsTheNextRunsCondition)
{
    XSession x;
    ASSERT_TRUE(x.ok());
    ProgramFolderCopy folder(runSettings(600, 2));
    ProgramProcess program(folder, x);
    ASSERT_TRUE(mainWindowShown(x));
    ASSERT_TRUE(openMenuItem(x, XK_e));
    const WindowMatch editor = WindowMatch::titled(QStringLiteral("自由条件の設定"));
    ASSERT_TRUE(waitForKeyboard(x, editor));
    snap(x, "free-condition-editor");
    // From the first field (the task kind) to the grid size, which takes 1; Enter saves.
    ASSERT_TRUE(sendKeysTo(x, editor, {XK_Tab, XK_1, XK_Return}));
    ASSERT_TRUE(waitFor([&] { return x.mappedWindows() == 1; }, kStepTimeoutMs)) << "the editor closed";
    auto ini = parseIni(folder.read(QStringLiteral("COND/OWLSTEST.INI")));
    EXPECT_EQ(ini.at("OWLSINFO/PositionNum"), "1") << "saved at once";
    EXPECT_EQ(ini.at("OWLSINFO/CondType"), "0");

    ASSERT_TRUE(openMenuItem(x, XK_p));
    Screen screen{x};
    // On one cell the instruction screen draws its figure smaller, under the text (how much smaller
    // follows the font): look for it down the middle of the screen.
    const auto instructionFigure = [&] {
        for (std::uint32_t pixel : x.column(x.width() / 2))
            if (pixel == ProgramFolderCopy::kTarget || pixel == ProgramFolderCopy::kOther)
                return true;
        return false;
    };
    ASSERT_TRUE(waitFor(instructionFigure, kStepTimeoutMs)) << "the instruction screen";
    ASSERT_TRUE(sendKeysTo(x, WindowMatch::fullScreen(), {XK_space}));
    // One cell fills the grid: a figure covers the four quarter points at once; with four cells it
    // would cover one of them.
    int whole = 0, part = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 6000) {
        const int target = screen.colourAtCells(ProgramFolderCopy::kTarget);
        const int other = screen.colourAtCells(ProgramFolderCopy::kOther);
        whole += target == 4 || other == 4 ? 1 : 0;
        part += (target > 0 && target < 4) || (other > 0 && other < 4) ? 1 : 0;
        QThread::msleep(20);
    }
    snap(x, "run-after-editor");
    EXPECT_GT(whole, 10);
    EXPECT_LE(part, 2) << "a figure caught half drawn at most now and then";
    ASSERT_TRUE(sendKeysTo(x, WindowMatch::fullScreen(), {XK_Escape}));
    ASSERT_TRUE(waitFor([&] { return x.mappedWindows() == 1; }, kStepTimeoutMs)) << "the run closed";
    ASSERT_TRUE(openMenuItem(x, XK_x));
    EXPECT_EQ(program.waitForExit(10000), 0);
    ini = parseIni(folder.read(QStringLiteral("COND/OWLSTEST.INI")));
    EXPECT_EQ(ini.at("OWLSINFO/PositionNum"), "1") << "the exit keeps the editor's value";
}

INSTANTIATE_TEST_SUITE_P(ProgramE2E, TimedRun, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "FrameLocked" : "Unsynchronised";
                         });

} // namespace
} // namespace owle2e
