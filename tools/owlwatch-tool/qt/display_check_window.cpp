// The display check's window: a blank full-screen window, up for as long as a run's window is before
// its instruction screen, on which the run's own presenter decides whether figures can be shown at
// the display's frames.
#include "display_check.h"

#include "app/platform_choice.h"
#include "stimulus/display_probe.h"
#include "stimulus/x11_presenter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <array>
#include <functional>
#include <memory>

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

void waitWhileProcessing(int ms, const std::function<bool()>& done = {})
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && !(done && done()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

bool checkDisplay(DisplayReport& report, std::string& error)
{
    owl::chooseX11UnderWayland();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        error = "確認する画面がありません（DISPLAY も WAYLAND_DISPLAY も設定されていません）";
        return false;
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
    const QRect cell(screen.width() / 2 - kCellSide / 2, screen.height() / 2 - kCellSide / 2, kCellSide, kCellSide);
    DiscardReports reports;
    owl::PresentationVerdict verdict;
    const std::unique_ptr<owl::X11Presenter> presenter =
        owl::X11Presenter::create(window, {cell}, layers, reports, verdict);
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
