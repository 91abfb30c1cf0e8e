// The scheduler's presses: which presentation each answers, judged by the press's own time against
// the onsets and erases the screen showed, and what a stall of the program or of the display leaves
// unscored.
#include "session/clock.h"
#include "session/event_sink.h"
#include "session/frame_presenter.h"
#include "session/frame_timing.h"
#include "session/response_scorer.h"
#include "session/scheduler.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace owl {

namespace {

// Whole milliseconds of a difference of two clock readings (as the scheduler counts them).
double wholeMs(double ms)
{
    return std::floor(ms + 1e-6);
}

} // namespace

void Scheduler::holdPress(double pressMs)
{
    if (m_heldCount < kHeldPresses) {
        m_heldPresses[m_heldCount++] = pressMs;
    }
}

void Scheduler::applyHeldPresses(bool setAsideEarlier)
{
    const int held = m_heldCount;
    m_heldCount = 0;
    for (int i = 0; i < held && m_state.Phase == SessionPhase::Running; ++i) {
        const double pressMs = m_heldPresses[i];
        if (setAsideEarlier && pressMs < m_state.OnsetMs) {
            countStallPress(pressMs);
            continue;
        }
        if (m_presenter && madeInStallGap(pressMs)) {
            holdPress(pressMs); // after this one should have ended too: for the next, or a stall's blank
            continue;
        }
        applyPress(pressMs, true);
    }
}

void Scheduler::applyHeldPressesBefore(double onsetMs)
{
    // The presses made before this onset answered the presentation on screen, unless they fell in a
    // stall's blank after it; the others keep waiting for the next presentation.
    const int held = m_heldCount;
    m_heldCount = 0;
    for (int i = 0; i < held; ++i) {
        const double pressMs = m_heldPresses[i];
        if (pressMs < onsetMs && !madeInStallGap(pressMs) && m_state.Phase == SessionPhase::Running) {
            applyPress(pressMs, true);
        } else {
            holdPress(pressMs);
        }
    }
}

bool Scheduler::untimedPress(double pressMs)
{
    if (m_stallUntilMs > 0.0 && pressMs > m_stallFromMs && pressMs <= m_stallUntilMs) {
        ++m_integrity.UntimedPresses;
        markAnswerUnknown();
        return true;
    }
    return false;
}

void Scheduler::markAnswerUnknown()
{
    // The press may have been made at any moment of the stall: a presentation on screen then, if not
    // answered otherwise, can be scored neither as answered nor as not.
    const RunState& s = m_state;
    if (s.Phase != SessionPhase::Running || s.State == TrialState::Idle) {
        return;
    }
    if (s.State == TrialState::Presented && !m_awaitingOnset) {
        m_answerUnknown = true;
    }
    if (m_next.queued && (m_awaitingOnset || (m_next.shown && m_next.shownMs <= m_stallUntilMs))) {
        m_next.answerUnknown = true;
    }
}

void Scheduler::countStallPress(double pressMs)
{
    ++m_integrity.StallPresses;
    m_stallPressesMs[m_stallPressCount++ % kRecentStallPresses] = pressMs;
}

void Scheduler::displayStalled(double lastFrameMs, double resumedMs)
{
    if (!(resumedMs > lastFrameMs) || !std::isfinite(resumedMs)) {
        return;
    }
    m_stallFromMs = lastFrameMs;
    m_stallResumedMs = resumedMs;
    m_stallUntilMs = resumedMs + std::max(kStallBurstMs, 1.5 * m_framePeriodMs);
    RunState& s = m_state;
    if (s.Phase != SessionPhase::Running) {
        return;
    }
    // A press of the burst handled before this news came is taken back, its presentation unanswered.
    if (s.State == TrialState::Answered && m_acceptedPressMs > m_stallFromMs &&
        m_acceptedPressMs <= m_stallUntilMs) {
        ++m_integrity.UntimedPresses;
        s.State = TrialState::Presented;
        s.ReactionTime = 0;
        m_acceptedPressMs = 0.0;
        m_answerUnknown = true;
        m_tickAnswered.store(0, std::memory_order_relaxed);
    }
    // Presses of the burst taken for presses in a blank before this news came: their time is unknown.
    for (double& pressMs : m_stallPressesMs) {
        if (pressMs > m_stallFromMs && pressMs <= m_stallUntilMs && m_integrity.StallPresses > 0) {
            --m_integrity.StallPresses;
            ++m_integrity.UntimedPresses;
            pressMs = 0.0;
        }
    }
    const int held = m_heldCount;
    m_heldCount = 0;
    for (int i = 0; i < held; ++i) {
        if (!untimedPress(m_heldPresses[i])) {
            holdPress(m_heldPresses[i]);
        }
    }
}

bool Scheduler::madeInStallGap(double pressMs) const
{
    const RunState& s = m_state;
    return s.State != TrialState::Idle && !m_awaitingOnset &&
           pressMs > s.OnsetMs + s.NextOnset + kIrregularDeviationMs;
}

bool Scheduler::displayQuiet() const
{
    if (!m_fallenBack) {
        return false;
    }
    const double lastFrameMs = m_fallenBack->lastFrameMs();
    return lastFrameMs > 0.0 && m_clock.monotonicMs() - lastFrameMs > kIrregularDeviationMs;
}

void Scheduler::holdEnd(double waitMs)
{
    // Drawn, the end waits: handled long after it was due (the program was held up), presses made
    // before it may still be on their way and are given the settling time a frame-locked end has; or
    // the display shows nothing for now. Timed afresh under a new serial, as the tick posts each event
    // once per serial.
    RunState& s = m_state;
    s.Serial = followingSerial();
    const double since = m_clock.monotonicMs() - s.OnsetMs;
    const auto end = static_cast<std::int32_t>(std::clamp(std::ceil(since) + waitMs, 0.0, 2.0e9));
    constexpr std::int32_t kNever = std::numeric_limits<std::int32_t>::max();
    arm(s.Serial, s.OnsetMs, s.ShownPosition >= 0 ? s.AppearTime : kNever, end);
    m_tickAnswered.store(s.State == TrialState::Answered ? 1 : 0, std::memory_order_relaxed);
}

void Scheduler::applyPress(double pressMs, bool held)
{
    RunState& s = m_state;
    // A key cannot go down after it is handled: a timestamp from the future is taken as now.
    const double sinceOnset = std::min(pressMs, m_clock.monotonicMs()) - s.OnsetMs;
    if (!held && sinceOnset < 0.0 && s.State != TrialState::Idle) {
        // Made before this presentation was on screen: it answered the one before, logged already,
        // unless that one had long ended and the screen showed nothing.
        if (m_endedDueMs > 0.0 && pressMs > m_endedDueMs + kIrregularDeviationMs) {
            countStallPress(pressMs);
        }
        return;
    }
    if (!m_presenter && s.State != TrialState::Idle && sinceOnset >= s.NextOnset + kIrregularDeviationMs) {
        countStallPress(pressMs); // the presentation should have ended long before: nothing was on screen
        return;
    }
    if (s.State != TrialState::Presented) {
        m_sink.beep(); // already answered, or nothing pending
        return;
    }
    // Frame-locked, a presentation lasts until the next one is on screen, which may be a frame after
    // its planned time; presses made after that were held for the next one.
    if (!m_presenter && sinceOnset >= m_tickNextOnset.load(std::memory_order_relaxed)) {
        return; // made after this presentation ended; it belonged to no presentation
    }
    // A hit's reaction time is at least 1 ms: 0 in the log means "no press", and a press made
    // before the figure appeared (during the start's wait, say) is an anticipation.
    s.ReactionTime = std::max(1, static_cast<int>(wholeMs(sinceOnset)));
    s.State = TrialState::Answered;
    m_acceptedPressMs = pressMs;
    m_tickAnswered.store(1, std::memory_order_relaxed);
    if (m_setup.Conditions.ResultFeedbackBeep != 0 &&
        isCommissionPress(m_setup.Conditions.TaskType, s.CurrentKind, s.Reversed == 1)) {
        m_sink.beep();
    }
}

bool Scheduler::shownAsPlanned() const
{
    const RunState& s = m_state;
    if (!m_shownByDisplay) {
        // Drawn while the display itself was stopped: it reached the screen only when the display
        // went on, for what was left of its exposure.
        if (m_stallResumedMs > 0.0 && s.OnsetMs > m_stallFromMs && s.OnsetMs < m_stallResumedMs) {
            const double frameMs = m_framePeriodMs > 0.0 ? m_framePeriodMs : 1000.0 / 60.0;
            const double erasedMs = m_exposureShownMs > 0.0 ? m_exposureShownMs : m_clock.monotonicMs();
            return erasedMs - m_stallResumedMs >= s.AppearTime - 1.5 * frameMs;
        }
        return true;
    }
    // Only the display's own reports say for how many frames a figure was up.
    if (m_exposureShownMs <= 0.0 || m_framePeriodMs <= 0.0) {
        return true;
    }
    const double shownMs = m_exposureShownMs - s.OnsetMs;
    const int planned = exposureFrames(s.AppearTime, m_framePeriodMs);
    // Halfway between whole frames, so a frame time off by a little counts as the frame it was.
    return shownMs >= 0.5 * m_framePeriodMs && shownMs >= (planned - 1.5) * m_framePeriodMs;
}

} // namespace owl
