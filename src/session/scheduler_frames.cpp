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
    m_next = Upcoming{};
    m_awaitingOnset = false;
    applyUpcoming(n);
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
    queueNext(n.plannedMs + n.nextOnset);
    applyHeldPresses();
}

void Scheduler::setFramePresenter(FramePresenter* presenter)
{
    if (m_state.Phase == SessionPhase::Running || m_state.Starting) {
        return;
    }
    m_presenter = presenter;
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
    // before this onset but still on their way have been handled.
    const double end = std::ceil(onsetMs - m_state.OnsetMs) + kSettleMs;
    const auto nextOnset = static_cast<std::int32_t>(std::clamp(end, 0.0, 2.0e9));
    arm(m_state.Serial, m_state.OnsetMs, std::numeric_limits<std::int32_t>::max(), nextOnset);
}

void Scheduler::presenterFailed()
{
    if (!m_presenter) {
        return;
    }
    m_presenter->cancelPending();
    m_presenter = nullptr;
    m_sink.presentationUnsynchronised();
    const bool running = m_state.Phase == SessionPhase::Running && m_state.State != TrialState::Idle;
    const bool hadCurrent = !m_awaitingOnset;
    if (m_next.queued) {
        m_state.SeqIndex = m_next.seqIndex; // what was queued is presented again, drawn this time
    }
    m_next = Upcoming{};
    m_awaitingOnset = false;
    if (!running) {
        return;
    }
    if (hadCurrent) {
        logEnded();
        eraseShown();
    }
    onset();
    applyHeldPresses();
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
