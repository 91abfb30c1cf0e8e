// How runs show their figures under each kind of desktop: with no compositor, with one that steps
// aside for a full-screen window (picom --unredir-if-possible), with one that does not (xcompmgr), and
// in a Wayland session (weston with XWayland). The display check and the run must reach the same
// verdict; where it is not frame-locked the examiner is asked before the subject sees anything.
#include "x_session.h"

#include "results/run_timing_summary.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <sched.h>
#include <string>

namespace owle2e {
namespace {

const char* const kQuestionTitle = "画面のタイミングの確認";
const char* const kSubject = "[BASE]\r\nID=E2E-023\r\nName1=Test\r\nName2=Test\r\nSex=F\r\nSleepTime=480\r\n";

// One cell, diagnostics on so the run's timing audit says how its figures were shown; 122 s, since a
// run is kept from two minutes on.
std::string settings()
{
    return "[INITIAL]\r\nLanguage=1\r\nMeasType=2\r\nSetupBirth0=2000\r\nSetupBirth1=1\r\nSetupBirth2="
           "1\r\nDebug=1\r\n"
           "[SYSTEM]\r\nRefCount=4\r\n"
           "[OWLSINFO]\r\nCondType=0\r\nTaskType=0\r\nPositionNum=1\r\nShowTaskInfoSw=1\r\nAudioIndicateSw="
           "0\r\n"
           "TargetAppear=300\r\nTargetInterval=700\r\nTargetRandom=0\r\nTargetRate=50\r\nTotalTaskTime="
           "122\r\n"
           "ReverseTarget=0\r\nAutoAppearTimeSw=0\r\n";
}

// An X client of the test's own, for what XSession does not ask: the input focus and selections.
class Observer {
public:
    explicit Observer(const QString& display) : m_display(XOpenDisplay(display.toLocal8Bit().constData())) {}
    ~Observer()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool ok() const { return m_display != nullptr; }
    bool compositorRunning()
    {
        const Atom cm = XInternAtom(m_display, "_NET_WM_CM_S0", False);
        return XGetSelectionOwner(m_display, cm) != None;
    }
    // The top-level window holding the input focus (the focus may be on one of its children).
    unsigned long focusedTopLevel()
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        while (focus > PointerRoot && XQueryTree(m_display, focus, &root, &parent, &children, &n)) {
            if (children)
                XFree(children);
            if (parent == root)
                return focus;
            focus = parent;
        }
        return 0;
    }
    // A window's title (_NET_WM_NAME).
    std::string titleOf(unsigned long window)
    {
        if (window == 0)
            return {};
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(m_display, window, XInternAtom(m_display, "_NET_WM_NAME", False), 0, 1024,
                               False, XInternAtom(m_display, "UTF8_STRING", False), &type, &format, &items,
                               &after, &data) == Success &&
            data) {
            title.assign(reinterpret_cast<const char*>(data), items);
            XFree(data);
        }
        return title;
    }
    bool questionHoldsTheKeyboard() { return titleOf(focusedTopLevel()) == kQuestionTitle; }

private:
    Display* m_display;
};

enum class Desktop { NoCompositor, PicomUnredirects, Xcompmgr };

struct DesktopCase {
    const char* name;
    Desktop desktop;
    bool frameLocked;
    const char* reason; // as the audit and the display check say it
    const char* compositor;
};

void PrintTo(const DesktopCase& c, std::ostream* os)
{
    *os << c.name;
}

// A compositing manager on the session's display, up once it owns the compositing selection.
class Compositor {
public:
    Compositor(Desktop desktop, const XSession& x)
    {
        if (desktop == Desktop::NoCompositor)
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x.displayName());
        m_process.setProcessEnvironment(env);
        if (desktop == Desktop::PicomUnredirects)
            m_process.start(QStringLiteral("picom"),
                            {QStringLiteral("--unredir-if-possible"), QStringLiteral("--backend"),
                             QStringLiteral("xrender")});
        else
            m_process.start(QStringLiteral("xcompmgr"), {});
        m_process.waitForStarted(5000);
    }
    ~Compositor()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    bool started() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

// owlwatch-tool display-check --json on the display: its exit code and its report.
struct CheckResult {
    int exitCode = -1;
    QJsonObject report;
    QString errors;
};

CheckResult displayCheck(const QProcessEnvironment& env)
{
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(OWLWATCH_PROGRAM_DIR "/owlwatch-tool"),
               {QStringLiteral("display-check"), QStringLiteral("--json")});
    CheckResult result;
    if (!tool.waitForFinished(30000)) {
        tool.kill();
        tool.waitForFinished(2000);
        return result;
    }
    result.exitCode = tool.exitCode();
    result.report = QJsonDocument::fromJson(tool.readAllStandardOutput()).object();
    result.errors = QString::fromUtf8(tool.readAllStandardError());
    return result;
}

QProcessEnvironment displayEnvironment(const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("OWLWATCH_UNSYNCHRONISED"));
    return env;
}

bool questionShown(XSession& x)
{
    return x.windowTitles().contains(QString::fromUtf8(kQuestionTitle));
}

bool stimulusColour(std::uint32_t p)
{
    return p == ProgramFolderCopy::kBlank || p == ProgramFolderCopy::kTarget ||
           p == ProgramFolderCopy::kOther;
}

// The run's window shows the grid's one cell: the instruction screen (a figure in the cell) is up.
bool instructionShown(XSession& x)
{
    const std::uint32_t p = x.pixel(x.width() / 2, x.height() / 2);
    return p == ProgramFolderCopy::kTarget || p == ProgramFolderCopy::kOther;
}

// From the main window: the subject dialog opened and its start pressed.
void openSubjectDialogAndStart(XSession& x)
{
    ASSERT_TRUE(openMenuItem(x, XK_s));
    ASSERT_TRUE(pressSubjectDialogStart(x)) << "the subject dialog";
}

// Started from the instruction screen, the run is watched showing figures and left to end by itself;
// returns the timing audit written beside its result file.
QString runToItsEnd(XSession& x, const ProgramFolderCopy& folder)
{
    if (!sendKeysTo(x, WindowMatch::fullScreen(), {XK_space}))
        return QString();
    const int cx = x.width() / 2, cy = x.height() / 2;
    int changes = 0;
    std::uint32_t last = x.pixel(cx, cy);
    waitFor(
        [&] {
            const std::uint32_t p = x.pixel(cx, cy);
            if (stimulusColour(p) && p != last) {
                ++changes;
                last = p;
            }
            return changes >= 6;
        },
        20000, 5);
    EXPECT_GE(changes, 6) << "figures came and went";
    QString auditPath;
    waitFor(
        [&] {
            const QStringList results = folder.resultFiles();
            if (results.isEmpty())
                return false;
            auditPath = results.first();
            auditPath.replace(QStringLiteral(".OWL"), QStringLiteral(".timing.csv"), Qt::CaseInsensitive);
            return QFile::exists(auditPath);
        },
        170000);
    QFile audit(auditPath);
    if (!audit.open(QIODevice::ReadOnly)) {
        ADD_FAILURE()
            << "no timing audit; files: "
            << QDir(folder.root()).entryList(QDir::AllEntries | QDir::Hidden).join(u' ').toStdString()
            << " / MASKDATA: "
            << QDir(folder.path(QStringLiteral("MASKDATA")))
                   .entryList(QDir::AllEntries | QDir::Hidden)
                   .join(u' ')
                   .toStdString();
        return QString();
    }
    return QString::fromUtf8(audit.readAll());
}

class DesktopTiming : public ::testing::TestWithParam<DesktopCase> {};

TEST_P(DesktopTiming, DisplayCheckAndRunReachTheSameVerdict)
{
    const DesktopCase& c = GetParam();
    XSession x(1280, 720);
    ASSERT_TRUE(x.ok());
    Observer observer(x.displayName());
    ASSERT_TRUE(observer.ok());
    Compositor compositor(c.desktop, x);
    if (c.desktop != Desktop::NoCompositor) {
        ASSERT_TRUE(compositor.started()) << "install picom and xcompmgr (scripts/install-deps.sh)";
        ASSERT_TRUE(waitFor([&] { return observer.compositorRunning(); }, 10000)) << "the compositor is up";
    }

    const CheckResult check = displayCheck(displayEnvironment(x.displayName()));
    SCOPED_TRACE(QJsonDocument(check.report).toJson().toStdString());
    ASSERT_EQ(check.exitCode, c.frameLocked ? 0 : 1) << check.errors.toStdString();
    EXPECT_EQ(check.report.value(QStringLiteral("Presentation")).toString(),
              QString::fromUtf8(c.frameLocked ? "frame-locked" : "unsynchronised"));
    if (c.frameLocked)
        EXPECT_TRUE(check.report.value(QStringLiteral("Reason")).isNull());
    else
        EXPECT_EQ(check.report.value(QStringLiteral("Reason")).toString(), QString::fromUtf8(c.reason));
    EXPECT_EQ(check.report.value(QStringLiteral("Session")).toString(), QStringLiteral("X11"));
    EXPECT_EQ(
        check.report.value(QStringLiteral("FrameClock")).toObject().value(QStringLiteral("Clock")).toString(),
        QStringLiteral("CLOCK_MONOTONIC"));
    EXPECT_NEAR(check.report.value(QStringLiteral("RefreshPeriodMs")).toDouble(), 1000.0 / 60.0, 0.5)
        << "Xvfb's simulated 60 Hz";
    const QJsonObject seen = check.report.value(QStringLiteral("Compositor")).toObject();
    EXPECT_EQ(seen.value(QStringLiteral("Running")).toBool(), c.desktop != Desktop::NoCompositor);
    if (c.desktop != Desktop::NoCompositor) {
        EXPECT_EQ(seen.value(QStringLiteral("Name")).toString(), QString::fromUtf8(c.compositor));
        EXPECT_EQ(seen.value(QStringLiteral("SteppedAside")).toBool(), c.frameLocked);
    }
    if (!c.frameLocked) {
        EXPECT_FALSE(check.report.value(QStringLiteral("Advice")).toArray().isEmpty())
            << "the lab is told what to do";
    }

    ProgramFolderCopy folder(settings());
    ASSERT_TRUE(folder.write(QStringLiteral("COND/PATIENT.INF"), kSubject));
    ProgramProcess program(folder, x);
    ASSERT_TRUE(mainWindowShown(x));
    ASSERT_NO_FATAL_FAILURE(openSubjectDialogAndStart(x));
    if (!c.frameLocked) {
        // Asked before the instruction screen, with the keyboard on the question.
        ASSERT_TRUE(waitFor([&] { return questionShown(x); }, 15000)) << "the examiner is asked";
        ASSERT_TRUE(waitFor([&] { return observer.questionHoldsTheKeyboard(); }, 5000))
            << "the question holds the keyboard";
        EXPECT_FALSE(instructionShown(x)) << "the subject has not been shown the task yet";
        x.key(XK_Return);
        ASSERT_TRUE(waitFor([&] { return !questionShown(x); }, 5000));
    }
    ASSERT_TRUE(waitFor([&] { return instructionShown(x); }, 15000)) << "the instruction screen";
    EXPECT_FALSE(questionShown(x));
    const QString audit = runToItsEnd(x, folder);
    const QString expected =
        c.frameLocked
            ? QStringLiteral("# presentation=frame-locked refresh_period_ms=")
            : QStringLiteral("# presentation=unsynchronised reason=%1").arg(QString::fromUtf8(c.reason));
    EXPECT_TRUE(audit.contains(expected)) << audit.left(300).toStdString();
    if (c.frameLocked) {
        // The period as the program measured it, near Xvfb's 60 Hz whatever the load.
        const qsizetype at = audit.indexOf(expected) + expected.size();
        const double periodMs =
            audit.mid(at, audit.indexOf(QLatin1Char('\n'), at) - at).section(' ', 0, 0).toDouble();
        EXPECT_NEAR(periodMs, 1000.0 / 60, 0.5) << audit.left(300).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, DesktopTiming,
    ::testing::Values(DesktopCase{"NoCompositor", Desktop::NoCompositor, true, "", ""},
                      DesktopCase{"PicomUnredirectsFullScreen", Desktop::PicomUnredirects, true, "", "picom"},
                      DesktopCase{"XcompmgrRedirects", Desktop::Xcompmgr, false,
                                  "compositing manager redirects the window", "xcompmgr"}),
    [](const ::testing::TestParamInfo<DesktopCase>& info) { return std::string(info.param.name); });

// On a single CPU (taskset, a one-core virtual machine) the check still finds frame-locked presentation,
// but promises no exact timing: the X server reads the keys only when the run leaves it the CPU.
TEST(DesktopTiming, TheDisplayCheckOnOneCpuSaysSoAndPromisesNoExactTiming)
{
    XSession x(1280, 720);
    ASSERT_TRUE(x.ok());
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const CheckResult check = displayCheck(displayEnvironment(x.displayName())); // started on that CPU
    sched_setaffinity(0, sizeof saved, &saved);
    SCOPED_TRACE(QJsonDocument(check.report).toJson().toStdString());
    EXPECT_EQ(check.exitCode, 0) << check.errors.toStdString();
    EXPECT_EQ(check.report.value(QStringLiteral("Cpus")).toInt(), 1);
    const QJsonArray advice = check.report.value(QStringLiteral("Advice")).toArray();
    EXPECT_TRUE(std::any_of(advice.begin(), advice.end(), [](const QJsonValue& a) {
        return a.toString().contains(QStringLiteral("CPU は 1 つだけ"));
    }));
}

// Declining the question ends the run before it starts: nothing is saved and the main window is back.
TEST(DesktopTiming, DecliningTheQuestionEndsTheRunUnsaved)
{
    XSession x(1280, 720);
    ASSERT_TRUE(x.ok());
    Observer observer(x.displayName());
    ASSERT_TRUE(observer.ok());
    Compositor compositor(Desktop::Xcompmgr, x);
    ASSERT_TRUE(compositor.started());
    ASSERT_TRUE(waitFor([&] { return observer.compositorRunning(); }, 10000));
    ProgramFolderCopy folder(settings());
    ASSERT_TRUE(folder.write(QStringLiteral("COND/PATIENT.INF"), kSubject));
    ProgramProcess program(folder, x);
    ASSERT_TRUE(mainWindowShown(x));
    ASSERT_NO_FATAL_FAILURE(openSubjectDialogAndStart(x));
    ASSERT_TRUE(waitFor([&] { return questionShown(x); }, 15000));
    ASSERT_TRUE(waitFor([&] { return observer.questionHoldsTheKeyboard(); }, 5000));
    x.key(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return x.mappedWindows() == 1; }, 10000)) << "only the main window is left";
    EXPECT_FALSE(instructionShown(x));
    EXPECT_TRUE(folder.resultFiles().isEmpty());
    EXPECT_TRUE(program.running());
}

// A compositing manager that starts drawing every window (xcompmgr) 8 s into a frame-locked run: the
// run notices within its next seconds, draws the rest of its figures itself, and its timing summary
// and audit say why.
TEST(DesktopTiming, ACompositorStartedDuringARunIsNoticedAndTheRunFallsBack)
{
    XSession x(1280, 720);
    ASSERT_TRUE(x.ok());
    Observer observer(x.displayName());
    ASSERT_TRUE(observer.ok());
    ProgramFolderCopy folder(settings());
    ASSERT_TRUE(folder.write(QStringLiteral("COND/PATIENT.INF"), kSubject));
    ProgramProcess program(folder, x);
    ASSERT_TRUE(mainWindowShown(x));
    ASSERT_NO_FATAL_FAILURE(openSubjectDialogAndStart(x));
    ASSERT_TRUE(waitFor([&] { return instructionShown(x); }, 15000)) << "frame-locked: no question";
    ASSERT_TRUE(sendKeysTo(x, WindowMatch::fullScreen(), {XK_space}));
    int onsets = 0;
    bool shown = false;
    waitFor(
        [&] {
            const bool now = instructionShown(x);
            onsets += now && !shown ? 1 : 0;
            shown = now;
            return onsets >= 8;
        },
        30000, 2);
    ASSERT_GE(onsets, 8);
    Compositor compositor(Desktop::Xcompmgr, x);
    ASSERT_TRUE(compositor.started()) << "install xcompmgr (scripts/install-deps.sh)";
    ASSERT_TRUE(waitFor([&] { return observer.compositorRunning(); }, 10000));

    QString summaryPath, auditPath;
    ASSERT_TRUE(waitFor(
        [&] {
            const QStringList results = folder.resultFiles();
            if (results.isEmpty())
                return false;
            summaryPath = QString::fromStdString(owl::timingSummaryPathFor(results[0].toStdString()));
            auditPath = results[0];
            auditPath.replace(QStringLiteral(".OWL"), QStringLiteral(".timing.csv"), Qt::CaseInsensitive);
            return QFile::exists(summaryPath) && QFile::exists(auditPath);
        },
        170000))
        << "the run is saved with its timing summary and audit";
    QFile file(summaryPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject t = QJsonDocument::fromJson(file.readAll()).object();
    SCOPED_TRACE(QJsonDocument(t).toJson().toStdString());
    EXPECT_EQ(t.value(QStringLiteral("Presentation")).toString(), QStringLiteral("unsynchronised"));
    const QString reason = t.value(QStringLiteral("Reason")).toString();
    EXPECT_TRUE(reason.startsWith(
        QStringLiteral("a compositing manager began redirecting the window, from presentation ")))
        << reason.toStdString();
    // The instruction screen's figure was counted too.
    const int from = reason.section(QLatin1Char(' '), -1).toInt();
    EXPECT_GE(from, 7);
    EXPECT_LE(from, 13) << "noticed within a few seconds";
    EXPECT_LE(t.value(QStringLiteral("IrregularPresentations")).toInt(), 1)
        << "only the presentation cut short when frame-locking was given up";
    EXPECT_GE(t.value(QStringLiteral("Fallbacks")).toInt(), 1);
    EXPECT_EQ(t.value(QStringLiteral("Resumptions")).toInt(-1), 0) << "never frame-locked again";
    EXPECT_GE(t.value(QStringLiteral("Presentations")).toInt(), 115) << "the run went on";
    QFile audit(auditPath);
    ASSERT_TRUE(audit.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        QString::fromUtf8(audit.readAll())
            .contains(QStringLiteral("# presentation=unsynchronised reason=a compositing manager began")));
}

// weston's headless back end with XWayland: a Wayland session whose compositor offers no keyboard.
// The display check tries the run's native Wayland window, which needs one, and falls back naming it.
TEST(DesktopTiming, AWaylandCompositorWithoutAKeyboardFallsBackWithTheReasonNamed)
{
    const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
    ASSERT_FALSE(weston.isEmpty()) << "install weston and xwayland (scripts/install-deps.sh)";
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString log = runtime.filePath(QStringLiteral("weston.log"));
    QProcess compositor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    compositor.setProcessEnvironment(env);
    compositor.start(weston, {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--xwayland"),
                              QStringLiteral("--socket=owlwatch-e2e"), QStringLiteral("--width=1280"),
                              QStringLiteral("--height=720"), QStringLiteral("--log=") + log});
    ASSERT_TRUE(compositor.waitForStarted(5000));
    // weston says which X display its XWayland listens on; XWayland itself starts with the first client.
    QString display;
    ASSERT_TRUE(waitFor(
        [&] {
            QFile file(log);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QString text = QString::fromUtf8(file.readAll());
            const int at = text.indexOf(QStringLiteral("xserver listening on display "));
            if (at < 0)
                return false;
            display = text.mid(at + 29).section(QLatin1Char('\n'), 0, 0).trimmed();
            return !display.isEmpty();
        },
        10000))
        << "weston with XWayland";
    QProcessEnvironment session = displayEnvironment(display);
    session.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    session.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("owlwatch-e2e"));
    const CheckResult check = displayCheck(session);
    compositor.terminate();
    compositor.waitForFinished(5000);
    SCOPED_TRACE(QJsonDocument(check.report).toJson().toStdString());
    ASSERT_EQ(check.exitCode, 1) << check.errors.toStdString();
    EXPECT_EQ(check.report.value(QStringLiteral("Presentation")).toString(), QStringLiteral("unsynchronised"));
    EXPECT_EQ(check.report.value(QStringLiteral("Session")).toString(), QStringLiteral("Wayland"));
    EXPECT_EQ(check.report.value(QStringLiteral("Reason")).toString(),
              QStringLiteral("the Wayland compositor lacks wl_keyboard"));
    const QJsonObject wayland = check.report.value(QStringLiteral("Wayland")).toObject();
    EXPECT_TRUE(wayland.value(QStringLiteral("Protocols")).toString().contains(QStringLiteral("wp_presentation")));
    EXPECT_FALSE(check.report.value(QStringLiteral("Advice")).toArray().isEmpty());
}

} // namespace
} // namespace owle2e
