// The display check's window: a blank full-screen window, up for as long as a run's window is before
// its instruction screen, on which the run's own presenter decides whether figures can be shown at
// the display's frames.
#include "display_check.h"

#include "app/display_connection.h"
#include "app/platform_choice.h"
#include "qt/display_watch.h"
#include "stimulus/display_probe.h"
#include "stimulus/wayland_presenter.h"
#include "stimulus/x11_presenter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <sched.h>

namespace owltool {

namespace {

// As long as the run's window is up before its instruction screen asks for a verdict.
constexpr int kSettleMs = 1000;
constexpr int kExposeTimeoutMs = 5000;
constexpr int kCellSide = 64;

class DiscardReports final : public owl::EventPoster {
public:
    void post(owl::SchedulerEvent) noexcept override {}
};

DisplayFailure failureOf(const owl::DisplayProblem& problem)
{
    return {problem.code(), problem.text, problem.display};
}

void waitWhileProcessing(int ms, const std::function<bool()>& done = {})
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && !(done && done()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

bool checkDisplay(DisplayReport& report, DisplayFailure& failure, const DisplayLost& lost)
{
    owl::chooseX11UnderWayland();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        failure = {"display-unset",
                   "確認する画面がありません（DISPLAY も WAYLAND_DISPLAY も設定されていません）",
                   {}};
        return false;
    }
    // Qt's xcb platform aborts on a display it cannot open; one that stops answering, or goes away,
    // while the window is up is reported through lost.
    std::optional<DisplayWatch> watch;
    if (owl::qtWillUseX11()) {
        const std::string display = qgetenv("DISPLAY").toStdString();
        const owl::X11Connection connection = owl::connectX11Display(display);
        if (!connection.connection) {
            failure = failureOf(connection.problem);
            return false;
        }
        watch.emplace(connection.connection, display,
                      [&lost](const owl::DisplayProblem& problem) { lost(failureOf(problem)); });
    }
    static int argc = 1;
    static char name[] = "owlwatch-tool";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setWindowTitle(QStringLiteral("owlwatch 画面の確認"));
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::black);
    window.setPalette(palette);
    window.setCursor(Qt::BlankCursor);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Without a window manager a full-screen request keeps the default size: give the size first.
    window.setGeometry(screen);
    owl::DisplayProbe::askToBypassCompositor(window);
    window.showFullScreen();
    window.raise();
    window.activateWindow();
    waitWhileProcessing(kExposeTimeoutMs,
                        [&window] { return window.windowHandle() && window.windowHandle()->isExposed(); });
    waitWhileProcessing(kSettleMs);

    QImage blank(screen.size(), QImage::Format_RGB32);
    blank.fill(Qt::black);
    const std::array<QImage, owl::X11Presenter::kLayers> layers = {blank, blank, blank};
    const QRect cell(screen.width() / 2 - kCellSide / 2, screen.height() / 2 - kCellSide / 2, kCellSide,
                     kCellSide);
    DiscardReports reports;
    owl::PresentationVerdict verdict;
    // The run's own path: in a Wayland session its native window, else (or when no compositor
    // answers) X Present on the X display.
    std::unique_ptr<owl::WaylandPresenter> wayland;
    if (owl::WaylandPresenter::wanted())
        wayland = owl::WaylandPresenter::create(window, {cell}, layers, reports, verdict);
    std::unique_ptr<owl::X11Presenter> presenter;
    if (!owl::WaylandPresenter::wanted() || verdict.block == owl::PresentationVerdict::NoWayland)
        presenter = owl::X11Presenter::create(window, {cell}, layers, reports, verdict);
    wayland.reset();
    window.hide();

    report.frameLocked = verdict.frameLocked();
    report.mode = verdict.mode().toStdString();
    report.reason = verdict.reason().toStdString();
    report.reasonText = verdict.reasonText().toStdString();
    report.refreshPeriodMs = verdict.refreshPeriodMs;
    report.frameClock = verdict.frameClock.toStdString();
    report.frameClockOffsetMs = verdict.frameClockOffsetMs;
    report.session = owl::sessionName(verdict.facts).toStdString();
    report.compositorRunning = verdict.facts.compositorPresent;
    report.compositorName = verdict.facts.compositorName.toStdString();
    if (verdict.facts.compositorPresent && verdict.facts.redirectionKnown)
        report.steppedAside = !verdict.facts.redirected;
    report.windowManager = verdict.facts.windowManagerName.toStdString();
    report.waylandProtocols = verdict.facts.waylandProtocols.toStdString();
    report.feedbackFlags = verdict.facts.feedbackFlags.toStdString();
    report.announcedPeriodMs = verdict.facts.announcedPeriodMs;
    report.clockOffsetMs = verdict.facts.clockOffsetMs;
    report.realtime = owl::DisplayProbe::realtimeGranted();
    report.cpus = owl::DisplayProbe::usableCpus();
    if (const QString remedy = verdict.remedy(); !remedy.isEmpty())
        report.advice.push_back(remedy.toStdString());
    if (!report.realtime)
        report.advice.push_back(owl::realtimeRemedy().toStdString());
    // One CPU for the program and its X server: a run still ends properly, but the server reads the keys
    // only when the run's threads leave it the CPU, so exact timing is not promised.
    if (report.cpus == 1)
        report.advice.push_back(owl::DisplayProbe::singleCpuRemedy().toStdString());
    return true;
}

} // namespace owltool
