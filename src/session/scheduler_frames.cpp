// The scheduler's frame-locked presentation: presentations queued in the display ahead of time and
// timed from the onsets the display reports.
#include "session/clock.h"
#include "session/frame_presenter.h"
#include "session/scheduler.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace owl {

void Scheduler::queueNext(double plannedMs)
{
    const TaskConditions& c = m_setup.Conditions;
    m_next = prepareNext(plannedMs);
    m_next.serial = followingSerial();
    m_next.queued = true;
    QueuedPresentation q;
    q.serial = m_next.serial;
    q.plannedOnsetMs = plannedMs;
    q.exposureMs = m_next.appearTime;
    if (c.TaskType == 0 || c.TaskType == 1) {
        q.position = m_next.position;
        q.kind = (c.TaskType == 1 || m_next.kind == 1) ? FigureKind::Target : FigureKind::Other;
    }
    m_presenter->queue(q);
}

void Scheduler::beginNext()
{
    const TaskConditions& c = m_setup.Conditions;
    RunState& s = m_state;
    const Upcoming n = m_next;
    const bool firstAfterWait = m_awaitingOnset;
    m_next = Upcoming{};
    m_awaitingOnset = false;
    m_confirmedSinceResume = true;
    applyUpcoming(n);
    // Shown far behind its plan (a stall): the rest of the run is planned from where it stands, so
    // the figures that follow keep their intervals instead of catching up in a burst.
    const bool stalled = n.shownMs - n.plannedMs > kIrregularDeviationMs;
    if (stalled) {
        s.Elapsed = static_cast<std::int32_t>(wholeSeconds(n.shownMs) - s.StartTime);
    }
    m_exposureShownMs = n.erasedMs;
    m_shownByDisplay = true;
    m_acceptedPressMs = 0.0;
    m_answerUnknown = n.answerUnknown;
    s.ShownPosition = (c.TaskType == 0 || c.TaskType == 1) ? n.position : -1;
    s.OnsetMs = n.shownMs;
    m_plannedOnsetMs = n.plannedMs;
    const LocalTime now = m_clock.localTime();
    s.OnsetHour = static_cast<std::uint16_t>(now.hour);
    s.OnsetMinute = static_cast<std::uint16_t>(now.minute);
    s.OnsetSecond = static_cast<std::uint16_t>(now.second);
    s.Serial = n.serial;
    // The display erases the figure by itself; the presentation ends when the next one is shown.
    constexpr std::int32_t kNever = std::numeric_limits<std::int32_t>::max();
    arm(s.Serial, s.OnsetMs, kNever, kNever);

    if (s.PracticeRun && s.Elapsed >= kPracticeSeconds) {
        endRun(EndReason::PracticeLimit);
        return;
    }
    // Planned from the plan, not from when this one showed, so the schedule never drifts.
    queueNext((stalled ? n.shownMs : n.plannedMs) + n.nextOnset);
    applyHeldPresses(!firstAfterWait);
}

void Scheduler::setFramePresenter(FramePresenter* presenter)
{
    if (m_state.Phase == SessionPhase::Running || m_state.Starting) {
        return;
    }
    m_presenter = presenter;
    m_framePeriodMs = presenter ? presenter->refreshPeriodMs() : 0.0;
}

void Scheduler::presentationShown(std::uint32_t serial, double onsetMs)
{
    if (!m_presenter || m_state.Phase != SessionPhase::Running || !m_next.queued || m_next.shown ||
        serial != m_next.serial) {
        return;
    }
    m_next.shown = true;
    m_next.shownMs = onsetMs;
    if (m_awaitingOnset) {
        beginNext();
        return;
    }
    // The presentation on screen ends at this onset; it is logged a little later, once presses made
    // before this onset but still on their way have been handled. The wait runs from when we learn
    // of the onset: a report handled late (the program was held up) comes with presses as late.
    const double settleFromMs = std::max(onsetMs, m_clock.monotonicMs());
    const double end = std::ceil(settleFromMs - m_state.OnsetMs) + kSettleMs;
    const auto nextOnset = static_cast<std::int32_t>(std::clamp(end, 0.0, 2.0e9));
    arm(m_state.Serial, m_state.OnsetMs, std::numeric_limits<std::int32_t>::max(), nextOnset);
    applyHeldPressesBefore(onsetMs);
}

void Scheduler::presentationErased(std::uint32_t serial, double offsetMs)
{
    if (!m_presenter || m_state.Phase != SessionPhase::Running) {
        return;
    }
    if (m_next.queued && serial == m_next.serial) {
        m_next.erasedMs = offsetMs; // reported before the presentation took over
    } else if (serial == m_state.Serial && !m_awaitingOnset) {
        m_exposureShownMs = offsetMs;
    }
}

void Scheduler::presenterFailed()
{
    if (!m_presenter) {
        return;
    }
    // A display showing no frames now is stopped: a press made meanwhile will be stamped when it goes
    // on, so whether the presentation on screen was answered is not known until then.
    const double lastFrameMs = m_presenter->lastFrameMs();
    const bool displayStopped =
        lastFrameMs > 0.0 && m_clock.monotonicMs() - lastFrameMs > kIrregularDeviationMs;
    m_presenter->cancelPending();
    // A display that was taken back and never confirmed a single onset is not tried again.
    if (m_integrity.Resumptions > 0 && !m_confirmedSinceResume) {
        m_resumeRefused = true;
    }
    m_fallenBack = m_presenter;
    m_presenter = nullptr;
    m_fallbackMs = m_clock.monotonicMs();
    ++m_integrity.Fallbacks;
    const bool running = m_state.Phase == SessionPhase::Running && m_state.State != TrialState::Idle;
    const bool hadCurrent = !m_awaitingOnset;
    double dueMs = -1.0;
    if (m_next.queued) {
        m_state.SeqIndex = m_next.seqIndex; // what was queued is presented again, drawn this time
        dueMs = m_next.plannedMs;
    }
    m_next = Upcoming{};
    m_awaitingOnset = false;
    if (running && hadCurrent) {
        m_answerUnknown = m_answerUnknown || (displayStopped && m_state.State != TrialState::Answered);
        logEnded();
        eraseShown();
    }
    if (m_integrity.FirstFallbackTrialNo == 0) {
        m_integrity.FirstFallbackTrialNo = m_state.TrialCount + 1;
    }
    m_sink.presentationUnsynchronised();
    if (!running) {
        return;
    }
    onset(dueMs);
    applyHeldPresses(true);
}

void Scheduler::abandonFramePresenter()
{
    m_resumeRefused = true;
    if (m_presenter) {
        presenterFailed();
    }
}

void Scheduler::resumeFrameLocking()
{
    RunState& s = m_state;
    // Taken up at a presentation whose figure is gone and whose end is still ahead: the next one is
    // queued for that end, as if the display had never stopped.
    if (m_resumeRefused || s.Phase != SessionPhase::Running || s.State == TrialState::Idle ||
        s.ShownPosition >= 0 || !(m_fallenBack->lastFrameMs() > m_fallbackMs)) {
        return;
    }
    const double dueEndMs = s.OnsetMs + s.NextOnset;
    if (dueEndMs < m_clock.monotonicMs() + kFirstOnsetLeadMs) {
        return; // too close to its end: at the next second
    }
    m_presenter = m_fallenBack;
    m_fallenBack = nullptr;
    ++m_integrity.Resumptions;
    m_integrity.LastResumedTrialNo = s.TrialCount + 2;
    m_confirmedSinceResume = false;
    constexpr std::int32_t kNever = std::numeric_limits<std::int32_t>::max();
    arm(s.Serial, s.OnsetMs, kNever, kNever);
    queueNext(dueEndMs);
    m_sink.presentationSynchronisedAgain();
}

void Scheduler::dropQueued()
{
    if (m_presenter && m_next.queued) {
        m_presenter->cancelPending();
    }
    m_next = Upcoming{};
    m_awaitingOnset = false;
}

} // namespace owl
