#include "session/scheduler.h"

#include "session/clock.h"
#include "session/frame_presenter.h"
#include "session/frame_timing.h"
#include "session/periodic_timer.h"
#include "session/response_scorer.h"
#include "session/sequence_builder.h"
#include "session/session_record_ops.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sys/mman.h>

namespace owl {

namespace {

constexpr char kEndHint[] = "終了は、ESCキーを押して下さい.";
constexpr char kEndHintKana[] = "おわるには. ESCキーをおしてください.";

// The tick thread must never take a lock, so neither may the atomics it shares.
static_assert(std::atomic<double>::is_always_lock_free);
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(std::atomic<std::int32_t>::is_always_lock_free);
static_assert(std::atomic<std::int16_t>::is_always_lock_free);

// Whole milliseconds of a difference of two clock readings. The readings are doubles of a
// nanosecond clock; the allowance keeps a rounding error from losing a whole millisecond.
double wholeMs(double ms)
{
    return std::floor(ms + 1e-6);
}

} // namespace

Scheduler::Scheduler(Clock& clock, EventSink& sink, EventPoster& poster, PeriodicTimer& timer)
    : m_clock(clock), m_sink(sink), m_poster(poster), m_timer(timer)
{
    // The tick thread reads this object every millisecond: keep it out of swap. Refusal is harmless.
    m_locked = mlock(this, sizeof *this) == 0;
}

Scheduler::~Scheduler()
{
    stopTimer();
    if (m_locked) {
        munlock(this, sizeof *this);
    }
}

void Scheduler::open(const RunSetup& setup, SessionRecord* record)
{
    stopTimer();
    disarm();
    const std::uint32_t serial = m_state.Serial; // serials keep counting, so old events stay stale
    m_setup = setup;
    m_record = record;
    m_state = RunState{};
    m_state.Serial = serial;
    m_state.Phase = SessionPhase::Waiting;
    m_state.PracticeRun = setup.PracticeRun;
    m_heldCount = 0;
    m_next = Upcoming{};
    m_awaitingOnset = false;
    m_plannedOnsetMs = 0.0;
    m_exposureShownMs = 0.0;
    m_endedDueMs = 0.0;
    m_acceptedPressMs = 0.0;
    m_shownByDisplay = false;
    m_endSettled = false;
    m_answerUnknown = false;
    m_stallFromMs = 0.0;
    m_stallUntilMs = 0.0;
    m_stallResumedMs = 0.0;
    m_stallPressesMs.fill(0.0);
    m_stallPressCount = 0;
    m_nextDueMs = 0.0;
    m_integrity = TimingIntegrity{};
    m_fallenBack = nullptr;
    m_fallbackMs = 0.0;
    m_confirmedSinceResume = true;
    m_resumeRefused = false;
    m_lastSuperviseMs = 0.0;
    m_sequence = buildSequence(m_setup.Conditions, setup.Seed, m_generator);
}

void Scheduler::releaseRecord()
{
    m_record = nullptr;
    m_state.HasResult = 0;
    m_state.TrialCount = 0;
    m_state.CorrectCount = 0;
    m_state.ShownPosition = -1;
    m_state.State = TrialState::Idle;
    m_state.CurrentKind = 0;
    m_state.CurrentPosition = 0;
    m_state.SeqIndex = 0;
    m_state.NextOnset = 0;
    disarm();
}

void Scheduler::press(double pressMs)
{
    switch (m_state.Phase) {
    case SessionPhase::Waiting:
        if (m_state.Starting) {
            holdPress(pressMs);
            return;
        }
        clearGrid();
        m_sink.setStatusText(StatusField::BottomLine, m_setup.KanaMode ? kEndHintKana : kEndHint);
        m_state.TrialCount = 0;
        m_state.CorrectCount = 0;
        m_state.Starting = true;
        m_heldCount = 0;
        m_sink.scheduleStart(kStartDelayMs);
        return;
    case SessionPhase::Running: {
        if (untimedPress(pressMs)) {
            return;
        }
        // Frame-locked, a press made once the next onset is on screen (or before the first one has
        // come, or long after the one on screen should have ended) waits for that presentation to
        // take over. One made after the planned end, while the display has not yet told when the next
        // one showed, waits to learn which presentation was on screen at its time.
        const RunState& s = m_state;
        const bool endUnknown = s.State != TrialState::Idle && m_next.queued && !m_next.shown &&
                                pressMs >= s.OnsetMs + s.NextOnset;
        if (m_presenter && (m_awaitingOnset || (m_next.shown && pressMs >= m_next.shownMs) || endUnknown ||
                            madeInStallGap(pressMs))) {
            holdPress(pressMs);
            return;
        }
        applyPress(pressMs, false);
        return;
    }
    case SessionPhase::None:
        return;
    }
}

void Scheduler::completeStart()
{
    if (m_state.Phase != SessionPhase::Waiting || !m_state.Starting) {
        return; // the run was ended during the wait
    }
    m_state.Starting = false;
    m_state.StartTime = nowSeconds();
    m_state.AppearTime = m_setup.Conditions.TargetAppear;
    m_state.NextOnset = 0;
    m_state.Reversed = 0;
    onset();
    if (m_state.Phase != SessionPhase::Waiting) {
        return;
    }
    if (!m_timer.start(*this)) {
        // The figure stays on screen with no clock; the next start command starts over.
        disarm();
        dropQueued();
        m_heldCount = 0;
        return;
    }
    m_state.Phase = SessionPhase::Running;
    if (m_setup.Conditions.TargetSelectSw != 0) {
        scheduleCue(false);
    }
    if (!m_awaitingOnset) {
        applyHeldPresses();
    }
}

Scheduler::Upcoming Scheduler::prepareNext(double onsetMs)
{
    const TaskConditions& c = m_setup.Conditions;
    RunState& s = m_state;
    Upcoming n;
    const int i = s.SeqIndex;
    n.seqIndex = i;
    n.kind = m_sequence.TargetFlags[i];
    n.position = static_cast<std::int16_t>(m_sequence.Positions[i]);
    n.nextOnset = m_sequence.Intervals[i];
    n.appearTime = s.AppearTime;
    n.loggedAppearTime = 0;
    if (c.RandomAppearSw != 0) {
        n.appearTime = m_sequence.AppearTimes[i];
        n.loggedAppearTime = n.appearTime;
    }
    s.SeqIndex = (i + 1) % kSequenceLength;
    n.elapsed = static_cast<std::int32_t>(wholeSeconds(onsetMs) - s.StartTime);

    if (c.AutoAppearTimeSw != 0) {
        const long long minute = n.elapsed / 60;
        long long k = minute - c.AutoAppearStart + 1;
        const long long steps = static_cast<long long>(c.TotalTaskTime / 60) - c.AutoAppearStart;
        if (k > 0 && steps > 0) {
            // An onset in the run's last second must not step below the shortest exposure.
            k = std::min(k, steps);
            n.appearTime = static_cast<std::int32_t>(
                c.TargetAppear - static_cast<long long>(c.TargetAppear - c.AutoAppearEndTime) * k / steps);
        }
    }
    n.plannedMs = onsetMs;
    return n;
}

void Scheduler::applyUpcoming(const Upcoming& n)
{
    RunState& s = m_state;
    s.State = TrialState::Presented;
    s.CurrentKind = n.kind;
    s.CurrentPosition = n.position;
    s.NextOnset = n.nextOnset;
    s.AppearTime = n.appearTime;
    s.LoggedAppearTime = n.loggedAppearTime;
    s.Elapsed = n.elapsed;
}

std::uint32_t Scheduler::followingSerial() const
{
    const std::uint32_t next = m_state.Serial + 1;
    return next == 0 ? 1 : next; // 0 means "nothing armed"
}

void Scheduler::onset(double dueMs)
{
    const TaskConditions& c = m_setup.Conditions;
    RunState& s = m_state;
    m_exposureShownMs = 0.0;
    if (m_presenter) {
        // Nothing is on screen yet: the presentation is queued a little ahead and takes over when
        // the display shows it.
        s.State = TrialState::Presented;
        m_awaitingOnset = true;
        queueNext(m_clock.monotonicMs() + kFirstOnsetLeadMs);
        return;
    }
    const double requestedMs = m_clock.monotonicMs();
    applyUpcoming(prepareNext(requestedMs));
    m_shownByDisplay = false;
    m_endSettled = false;
    m_answerUnknown = false;
    m_acceptedPressMs = 0.0;
    if (m_fallenBack) {
        ++m_integrity.UnsynchronisedPresentations;
    }

    if (c.TaskType == 0 || c.TaskType == 1) {
        const FigureKind kind =
            (c.TaskType == 1 || s.CurrentKind == 1) ? FigureKind::Target : FigureKind::Other;
        m_sink.drawFigure(s.CurrentPosition, kind);
        s.ShownPosition = s.CurrentPosition;
    }
    // The presentation is timed from when its figure has reached the screen.
    s.OnsetMs = m_clock.monotonicMs();
    // Never planned ahead of now: one drawn early (frame-locking given up mid-presentation) starts
    // the plan anew from its own onset.
    m_plannedOnsetMs = dueMs >= 0.0 ? std::min(dueMs, requestedMs) : requestedMs;
    const LocalTime now = m_clock.localTime();
    s.OnsetHour = static_cast<std::uint16_t>(now.hour);
    s.OnsetMinute = static_cast<std::uint16_t>(now.minute);
    s.OnsetSecond = static_cast<std::uint16_t>(now.second);
    s.Serial = followingSerial();
    // The next onset is planned from this one's plan, so the time a figure takes to reach the screen
    // never adds up over the run; after a stall, from where the run stands.
    const double basisMs =
        s.OnsetMs - m_plannedOnsetMs > kIrregularDeviationMs ? s.OnsetMs : m_plannedOnsetMs;
    m_nextDueMs = basisMs + s.NextOnset;
    const double endMs =
        std::clamp(std::ceil(m_nextDueMs - s.OnsetMs - 1e-6), 0.0, static_cast<double>(s.NextOnset));
    arm(s.Serial, s.OnsetMs, s.AppearTime, static_cast<std::int32_t>(endMs));

    if (s.PracticeRun && s.Elapsed >= kPracticeSeconds) {
        endRun(EndReason::PracticeLimit);
    }
}

void Scheduler::arm(std::uint32_t serial, double onsetMs, int appearTime, int nextOnset)
{
    // Sequentially consistent throughout: a tick that reads any field written after the serial
    // was cleared must then read a serial other than the one it started with.
    m_armedSerial.store(0);
    m_tickOnsetMs.store(onsetMs);
    m_tickAppearTime.store(appearTime);
    m_tickNextOnset.store(nextOnset);
    m_tickAnswered.store(0);
    m_tickReversed.store(m_state.Reversed);
    m_armedSerial.store(serial);
}

void Scheduler::disarm()
{
    m_armedSerial.store(0);
}

void Scheduler::onTick() noexcept
{
    const std::uint32_t serial = m_armedSerial.load();
    if (serial == 0) {
        return;
    }
    const double onsetMs = m_tickOnsetMs.load();
    const std::int32_t appearTime = m_tickAppearTime.load();
    const std::int32_t nextOnset = m_tickNextOnset.load();
    const std::int16_t reversed = m_tickReversed.load();
    if (m_armedSerial.load() != serial) {
        return; // a new presentation was being published; the next tick sees it whole
    }
    // The count is taken from the clock, not from callbacks, so a late wake-up cannot slow it.
    const double sinceOnset = m_clock.monotonicMs() - onsetMs;
    if (sinceOnset < 0.0) {
        return;
    }
    const double tick = wholeMs(sinceOnset);
    const double exposureTick = wholeMs(sinceOnset + m_exposureLeadMs.load(std::memory_order_relaxed));
    // Reaching or passing a due time fires it once; equality alone misses a due time that falls
    // on a tick already used by the other one, or on a tick skipped by a late wake-up.
    if (m_exposurePostedFor.load(std::memory_order_relaxed) != serial && exposureTick >= appearTime) {
        m_exposurePostedFor.store(serial, std::memory_order_relaxed);
        m_poster.post({kEventExposureEnd, serial});
    }
    if (m_endPostedFor.load(std::memory_order_relaxed) != serial && tick >= nextOnset) {
        m_endPostedFor.store(serial, std::memory_order_relaxed);
        const bool answered = m_tickAnswered.load(std::memory_order_relaxed) != 0;
        m_poster.post({answered != (reversed == 1) ? kEventEndGo : kEventEndNoGo, serial});
    }
}

double Scheduler::nextDueMs() const noexcept
{
    double due = std::numeric_limits<double>::infinity();
    const std::uint32_t serial = m_armedSerial.load();
    if (serial == 0) {
        return due;
    }
    const double onsetMs = m_tickOnsetMs.load();
    const std::int32_t appearTime = m_tickAppearTime.load();
    const std::int32_t nextOnset = m_tickNextOnset.load();
    if (m_armedSerial.load() != serial) {
        return due;
    }
    if (m_exposurePostedFor.load(std::memory_order_relaxed) != serial) {
        due = std::min(due, onsetMs + appearTime - m_exposureLeadMs.load(std::memory_order_relaxed));
    }
    if (m_endPostedFor.load(std::memory_order_relaxed) != serial) {
        due = std::min(due, onsetMs + nextOnset);
    }
    return due;
}

void Scheduler::setExposureLeadMs(double leadMs) noexcept
{
    m_exposureLeadMs.store(std::isfinite(leadMs) ? std::clamp(leadMs, 0.0, kMaxExposureLeadMs) : 0.0,
                           std::memory_order_relaxed);
}

void Scheduler::handleEvent(SchedulerEvent event)
{
    if (event.code == kEventStopTimer) {
        stopTimer();
        return;
    }
    // Events of a presentation that was dropped (reverse pause) or of an ended run are stale.
    if (m_state.Phase != SessionPhase::Running || m_state.State == TrialState::Idle ||
        event.serial != m_state.Serial) {
        return;
    }
    switch (event.code) {
    case kEventEndGo:
    case kEventEndNoGo:
        if (!m_presenter && displayQuiet() &&
            m_clock.monotonicMs() < m_state.OnsetMs + m_state.NextOnset + kMaxQuietHoldMs) {
            // The display shows no frames: nothing drawn now reaches the screen, so the schedule
            // waits for the display to go on, when what was drawn meanwhile is judged.
            holdEnd(kQuietHoldStepMs);
            return;
        }
        if (!m_presenter && !m_endSettled &&
            m_clock.monotonicMs() > m_state.OnsetMs + m_state.NextOnset + kIrregularDeviationMs) {
            m_endSettled = true;
            holdEnd(kSettleMs);
            return;
        }
        // Classified from the UI thread's own state: a press handled after the tick posted the
        // event but made before the presentation ended still counts.
        logEnded();
        eraseShown();
        if (m_presenter && m_next.shown) {
            beginNext();
        } else {
            // On its plan, unless the run stalled past it: then as soon as it can.
            const bool onPlan =
                m_nextDueMs > 0.0 && m_clock.monotonicMs() - m_nextDueMs <= kIrregularDeviationMs;
            onset(onPlan ? m_nextDueMs : -1.0);
        }
        return;
    case kEventExposureEnd:
        eraseShown();
        if (!m_presenter) {
            m_exposureShownMs = m_clock.monotonicMs();
        }
        // Tried at every erase, not only at supervise(), whose second can keep falling on exposures.
        if (m_fallenBack) {
            resumeFrameLocking();
        }
        return;
    default:
        return;
    }
}

void Scheduler::measureEnded()
{
    const RunState& s = m_state;
    PresentationTiming t;
    t.trialNo = s.TrialCount + 1;
    t.elapsedS = s.Elapsed;
    t.plannedOnsetMs = m_plannedOnsetMs;
    t.onsetMs = s.OnsetMs;
    t.exposureEndMs = m_exposureShownMs;
    t.exposureMs = s.AppearTime;
    // Frame-locked, a presentation ends when the next one is on screen; drawn, when it is logged.
    t.endMs = m_presenter && m_next.shown ? m_next.shownMs : m_clock.monotonicMs();
    t.intervalMs = s.NextOnset;
    m_integrity.add(t);
    m_endedDueMs = s.OnsetMs + s.NextOnset;
}

void Scheduler::logEnded()
{
    RunState& s = m_state;
    if (!shownAsPlanned() || (m_answerUnknown && s.State != TrialState::Answered)) {
        // Shown for no frame, or cut short by a stall of the display: the subject was not shown what
        // the plan asked, so it is neither an omission, a hit nor an anticipation. Nor is one whose
        // answer, if any, came in a stall of the display and has no known time. It is left out of
        // the log (and the score), and counted apart; a press it took answered nothing on screen.
        ++m_integrity.UnscoredPresentations;
        if (s.State == TrialState::Answered) {
            countStallPress(m_acceptedPressMs);
        }
        m_endedDueMs = s.OnsetMs + s.NextOnset;
        return;
    }
    measureEnded();
    if (m_record != nullptr) {
        EndedPresentation p;
        p.Kind = s.CurrentKind;
        p.Position = static_cast<std::uint16_t>(s.CurrentPosition);
        p.Hour = s.OnsetHour;
        p.Minute = s.OnsetMinute;
        p.Second = s.OnsetSecond;
        p.Elapsed = s.Elapsed;
        p.AppearTime = m_setup.Conditions.RandomAppearSw != 0 ? s.LoggedAppearTime : 0;
        p.TaskType = m_setup.Conditions.TaskType;
        p.answered = s.State == TrialState::Answered;
        p.reversed = s.Reversed == 1;
        p.ReactionTime = s.ReactionTime;
        const TrialEntry entry = scorePresentation(p, s.TrialCount);
        if (entry.Outcome == kOutcomeCorrect) {
            ++s.CorrectCount;
        }
        if (m_setup.Conditions.ResultFeedbackSw != 0) {
            m_sink.setStatusText(StatusField::Outcome, outcomeText(entry.Outcome, entry.ErrorKind));
            m_sink.setStatusText(StatusField::ReactionTime, reactionTimeText(entry.ReactionTime));
        }
        if (appendEntry(*m_record, entry)) {
            s.HasResult = 1;
            if (m_logListener) {
                m_logListener(entry);
            }
        }
        m_sink.setStatusText(StatusField::Score, scoreText(s.CorrectCount, s.TrialCount + 1));
    }
    ++s.TrialCount;
}

void Scheduler::supervise()
{
    RunState& s = m_state;
    if (s.Phase != SessionPhase::Running) {
        return;
    }
    const TaskConditions& c = m_setup.Conditions;
    const std::int64_t now = nowSeconds();
    const double nowMs = m_clock.monotonicMs();
    const bool ownStall = m_lastSuperviseMs > 0.0 && nowMs - m_lastSuperviseMs > kOwnStallMs;
    m_lastSuperviseMs = nowMs;
    if (m_presenter && m_next.queued && !m_next.shown && nowMs > m_next.plannedMs + kConfirmTimeoutMs &&
        !ownStall) {
        presenterFailed();
    } else if (m_fallenBack) {
        resumeFrameLocking();
    }
    if (s.State != TrialState::Idle) {
        if (c.ReverseTarget != 0 && c.TaskType == 0 && s.Reversed == 0 &&
            now >= s.StartTime + c.TotalTaskTime / 2) {
            // The presentation on screen is dropped and never logged.
            s.State = TrialState::Idle;
            m_endedDueMs = 0.0; // a press in the pause is no press in a stall's blank
            disarm();
            dropQueued();
            m_heldCount = 0;
            s.PauseSeconds = 0;
            m_sink.showChangeScreen();
            s.ShownPosition = -1;
        }
        if (now >= s.StartTime + c.TotalTaskTime) {
            endRun(EndReason::TimeLimit);
        }
        return;
    }
    ++s.PauseSeconds;
    if (s.PauseSeconds >= c.ReverseWaitTime) {
        s.Reversed = 1;
        s.NextOnset = 0;
        m_sink.showResumeScreen();
        s.ShownPosition = -1;
        // Moved before the onset, so the first presentation after the pause gets the right Elapsed.
        s.StartTime += s.PauseSeconds;
        onset();
    }
}

void Scheduler::endRun(EndReason reason)
{
    if (m_state.Phase == SessionPhase::None) {
        return;
    }
    m_state.Phase = SessionPhase::None;
    m_state.Starting = false;
    m_heldCount = 0;
    disarm();
    dropQueued();
    stopTimer();
    m_sink.runEnded(reason);
}

void Scheduler::scheduleCue(bool withSound)
{
    if (withSound) {
        const long long r = m_generator.next();
        m_sink.playCue(static_cast<int>(std::min<long long>(10, r * 10 / RandomGenerator::kMax + 1)));
    }
    const long long r = m_generator.next();
    m_sink.startCueTimer(8000 +
                         static_cast<int>(std::min<long long>(7999, r * 8000 / RandomGenerator::kMax)));
}

int Scheduler::tickCount() const
{
    if (m_state.Phase != SessionPhase::Running || m_state.State == TrialState::Idle || m_awaitingOnset) {
        return 0;
    }
    return std::max(0, static_cast<int>(wholeMs(m_clock.monotonicMs() - m_state.OnsetMs)));
}

void Scheduler::clearGrid()
{
    dropQueued();
    m_sink.clearGrid();
    m_state.State = TrialState::Idle;
    m_state.NextOnset = 0;
    m_state.ShownPosition = -1;
    disarm();
}

void Scheduler::eraseShown()
{
    if (m_presenter) {
        m_state.ShownPosition = -1; // the display erased it at its frame
        return;
    }
    if (m_state.ShownPosition >= 0) {
        m_sink.eraseFigure(m_state.ShownPosition);
        m_state.ShownPosition = -1;
    }
}

void Scheduler::stopTimer()
{
    if (m_timer.running()) {
        m_timer.stop();
    }
}

std::int64_t Scheduler::nowSeconds() const
{
    return wholeSeconds(m_clock.monotonicMs());
}

} // namespace owl
