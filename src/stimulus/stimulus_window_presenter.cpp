// The stimulus window's frame-locked presentation: the X presenter is made at the instruction screen,
// and its reports of what the display showed drive the scheduler, our picture of the screen and the audit.
#include "session/scheduler.h"
#include "stimulus/run_guard.h"
#include "stimulus/stimulus_window.h"
#include "stimulus/tick_event_queue.h"
#include "stimulus/wayland_presenter.h"
#include "stimulus/x11_presenter.h"

#include "stimulus/x11_blitter.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>

namespace owl {

void StimulusWindow::preparePresenter()
{
    if (m_presenterTried || !isVisible())
        return;
    m_presenterTried = true;
    m_presenterSize = size();
    flushCanvas();
    std::vector<QRect> cells;
    const int n = m_canvas.geometry().n();
    for (int p = 0; p < n * n; ++p)
        cells.push_back(m_canvas.geometry().cell(p));
    const std::array<QImage, X11Presenter::kLayers> layers = {m_canvas.layer(StimulusCanvas::kBlankSlot),
                                                              m_canvas.layer(StimulusCanvas::kOtherSlot),
                                                              m_canvas.layer(StimulusCanvas::kTargetSlot)};
    if (WaylandPresenter::wanted() && prepareWaylandPresenter(cells, layers))
        return;
    // A compositor that does not answer leaves the X display to decide (XWayland says so itself).
    if (WaylandPresenter::wanted() && m_verdict.block != PresentationVerdict::NoWayland) {
        noteUnsynchronised(m_verdict.reason());
        return;
    }
    m_presenter = X11Presenter::create(*this, cells, layers, *m_reports, m_verdict);
    if (!m_presenter) {
        noteUnsynchronised(m_verdict.reason());
        return;
    }
    TimingAudit::Presentation p;
    p.synchronised = true;
    p.refreshPeriodMs = m_presenter->refreshPeriodMs();
    m_audit.setPresentation(p);
    m_scheduler->setFramePresenter(m_presenter.get());
}

bool StimulusWindow::prepareWaylandPresenter(const std::vector<QRect>& cells,
                                             const std::array<QImage, 3>& layers)
{
    m_wayland = WaylandPresenter::create(*this, cells, layers, *m_reports, m_verdict);
    if (!m_wayland)
        return false;
    // Every figure after a fallback is drawn on the Qt window and brought onto the run's surface
    // with the rest of the picture: nothing goes around it.
    m_blitter.reset();
    mirrorToWayland();
    TimingAudit::Presentation p;
    p.synchronised = true;
    p.refreshPeriodMs = m_wayland->refreshPeriodMs();
    m_audit.setPresentation(p);
    m_scheduler->setFramePresenter(m_wayland.get());
    return true;
}

void StimulusWindow::mirrorToWayland()
{
    if (m_wayland && isVisible())
        m_wayland->showFrame(grab().toImage().convertToFormat(QImage::Format_RGB32));
}

void StimulusWindow::handleWaylandInput(const SchedulerEvent& report)
{
    if (report.code == WaylandPresenter::kLost) {
        // The run guard decides as it does for the X window's own losses.
        RunGuard* guard = findChild<RunGuard*>();
        if (!guard)
            return;
        switch (report.serial) {
        case WaylandPresenter::kClosed:
            guard->closeRequested();
            break;
        case WaylandPresenter::kFullScreenLeft:
            guard->hidden();
            break;
        case WaylandPresenter::kKeyboardLeft:
            guard->setObscured(true);
            break;
        case WaylandPresenter::kKeyboardBack:
            guard->setObscured(false);
            break;
        default:
            break;
        }
        return;
    }
    if (report.code == WaylandPresenter::kButton) {
        if (m_setup.Conditions.MouseKeySw == 0)
            return;
        m_waylandPressMs = report.timeMs;
        press(static_cast<std::uint64_t>(report.timeMs));
        m_waylandPressMs = 0.0;
        return;
    }
    // A key of the run's surface goes where a key of the X window goes: the application's
    // accelerators first, then this window.
    QKeyEvent key(QEvent::KeyPress, static_cast<int>(report.serial),
                  Qt::KeyboardModifiers(static_cast<int>(report.frame)), QString(), false, 1);
    key.setTimestamp(static_cast<quint64>(report.timeMs));
    m_waylandPressMs = report.timeMs;
    QCoreApplication::sendEvent(this, &key);
    m_waylandPressMs = 0.0;
}

void StimulusWindow::noteUnsynchronised(const QString& reason)
{
    TimingAudit::Presentation p;
    p.reason = reason;
    m_audit.setPresentation(p);
    Q_EMIT unsynchronised(reason);
}

namespace {

QString redirectedReason(std::int32_t fromTrial)
{
    return QStringLiteral("a compositing manager began redirecting the window, from presentation %1")
        .arg(fromTrial);
}

} // namespace

void StimulusWindow::recheckRedirection()
{
    // As at the start: a window drawn off screen first is shown when the compositor gets round to it,
    // not at the frame the display reports.
    if (!m_presenter || m_redirectedFromTrial != 0 || !m_presenter->redirected())
        return;
    m_redirectedFromTrial = m_scheduler->state().TrialCount + 1;
    const bool frameLocked = m_scheduler->frameLocked();
    m_scheduler->abandonFramePresenter();
    if (!frameLocked)
        noteUnsynchronised(redirectedReason(m_redirectedFromTrial)); // already drawn: only the reason changes
}

void StimulusWindow::presentationUnsynchronised()
{
    // The scheduler gave up on the presenter during the run; it stays for the reports in flight, and
    // to be taken up again when the display confirms frames once more.
    if (m_redirectedFromTrial != 0) {
        noteUnsynchronised(redirectedReason(m_redirectedFromTrial));
        return;
    }
    noteUnsynchronised(QStringLiteral("the display stopped confirming frames, from presentation %1")
                           .arg(m_scheduler->timingIntegrity().FirstFallbackTrialNo));
}

void StimulusWindow::presentationSynchronisedAgain()
{
    TimingAudit::Presentation p = m_audit.presentation();
    p.synchronised = true;
    p.reason.clear();
    m_audit.setPresentation(p);
    Q_EMIT synchronisedAgain(m_scheduler->timingIntegrity().LastResumedTrialNo);
}

RunTimingSummary StimulusWindow::timingSummary() const
{
    RunTimingSummary s;
    s.Integrity = m_scheduler->timingIntegrity();
    const TimingIntegrity& t = s.Integrity;
    // A fallback taken back leaves the run frame-locked, its unsynchronised stretch counted.
    const bool presenter = m_presenter || m_wayland;
    const bool frameLocked = presenter && t.Fallbacks == t.Resumptions && m_redirectedFromTrial == 0;
    s.Presentation = frameLocked ? kFrameLocked : kUnsynchronised;
    if (!presenter)
        s.Reason = m_verdict.reason().toStdString();
    else if (m_redirectedFromTrial != 0)
        s.Reason = redirectedReason(m_redirectedFromTrial).toStdString();
    else if (!frameLocked)
        s.Reason = "the display stopped confirming frames";
    s.RefreshPeriodMs = m_presenter ? m_presenter->refreshPeriodMs()
                        : m_wayland ? m_wayland->refreshPeriodMs()
                                    : 0.0;
    s.Session = sessionName(m_verdict.facts).toLower().toStdString();
    if (m_wayland) {
        const FeedbackFlags f = m_wayland->onsetFlags();
        s.Feedback = RunTimingSummary::PresentationFeedback{f.vsync,
                                                            f.hwClock,
                                                            f.hwCompletion,
                                                            f.zeroCopy,
                                                            m_wayland->clockName().toStdString(),
                                                            m_wayland->discarded(),
                                                            m_wayland->clockDriftMs()};
        // A figure the compositor discarded reached the screen a frame late or not at all.
        s.Integrity.Irregular =
            std::min(s.Integrity.Presentations, s.Integrity.Irregular + m_wayland->discarded());
    }
    return s;
}

void StimulusWindow::handlePresenterReport(SchedulerEvent report)
{
    if (m_wayland && (report.code == WaylandPresenter::kKey || report.code == WaylandPresenter::kButton ||
                      report.code == WaylandPresenter::kLost)) {
        handleWaylandInput(report);
        return;
    }
    if (!m_presenter && !m_wayland)
        return;
    if (m_presenter && report.code == X11Presenter::kDisplayResumed) {
        m_scheduler->displayStalled(report.sinceMs, report.timeMs);
        return;
    }
    const X11Presenter::Plan* plan =
        m_presenter ? m_presenter->plan(report.serial) : m_wayland->plan(report.serial);
    if (!plan)
        return;
    const StimulusCanvas::Figure figure =
        plan->kind == FigureKind::Target ? StimulusCanvas::Figure::Target : StimulusCanvas::Figure::Other;
    // Our own picture of the screen follows what the display showed, for any repaint.
    if (report.code == X11Presenter::kOnsetShown) {
        if (plan->position >= 0)
            m_canvas.drawFigure(figure, plan->position);
    } else if (report.code == X11Presenter::kOffsetShown) {
        if (plan->position >= 0)
            m_canvas.eraseFigure(plan->position);
        m_scheduler->presentationErased(report.serial, report.timeMs);
    }
    if (m_setup.Audit) {
        TimingAudit::Row& row = m_audit.row(report.serial);
        if (report.code == X11Presenter::kOnsetShown) {
            row.position = plan->position;
            row.plannedOnsetMs = plan->plannedOnsetMs;
            row.scheduledOnsetMs = plan->plannedOnsetMs;
            row.targetFrame = plan->frames.onsetFrame;
            row.requestedFrames = plan->frames.exposureFrames;
            row.lateQueue = plan->frames.lateQueue;
            row.expectedOnsetMs = plan->frames.expectedOnsetMs;
            row.setExposureMs = plan->exposureMs;
            row.shownFrame = report.frame;
            row.trueOnsetMs = report.timeMs;
            row.flushedMs = report.timeMs;
        } else if (report.code == X11Presenter::kOffsetShown) {
            row.trueOffsetMs = report.timeMs;
            row.exposureEndMs = report.timeMs;
            if (row.shownFrame > 0 && report.frame > row.shownFrame)
                row.shownFrames = static_cast<int>(report.frame - row.shownFrame);
        }
    }
    if (report.code == X11Presenter::kOnsetShown) {
        m_scheduler->presentationShown(report.serial, report.timeMs);
        auditCurrent();
    }
}

void StimulusWindow::auditCurrent()
{
    // Frame-locked, a presentation takes over when the display has shown it; its row learns then
    // what it was.
    const RunState& s = m_scheduler->state();
    if (!m_setup.Audit || (!m_presenter && !m_wayland) || s.Phase != SessionPhase::Running ||
        s.State == TrialState::Idle)
        return;
    const TimingAudit::Row* known = m_audit.find(s.Serial);
    if (!known || known->trueOnsetMs == 0 || known->kind >= 0)
        return;
    TimingAudit::Row& row = m_audit.row(s.Serial);
    row.kind = s.CurrentKind;
    row.intervalMs = s.NextOnset;
    row.setExposureMs = s.AppearTime;
}

} // namespace owl
