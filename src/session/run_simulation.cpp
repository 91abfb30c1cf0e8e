#include "session/run_simulation.h"

#include "session/manual_clock.h"
#include "session/manual_timer.h"
#include "session/responder.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace owl {

namespace {

// Later than any step, so a due time set to this never fires; each one-shot is reset to it before
// its call, which may schedule anew.
constexpr double kNever = std::numeric_limits<double>::infinity();

// The window as far as a simulated run needs one: it remembers what it was asked to do.
class SimulatedWindow final : public EventSink {
public:
    explicit SimulatedWindow(SimulationResult& result, const ManualClock& clock)
        : m_result(result), m_clock(clock)
    {
    }

    void drawFigure(int, FigureKind) override {}
    void eraseFigure(int) override {}
    void clearGrid() override {}
    void showChangeScreen() override { ++m_result.ChangeScreens; }
    void showResumeScreen() override { ++m_result.ResumeScreens; }
    void scheduleStart(int delayMs) override { startDue = m_clock.monotonicMs() + delayMs; }
    void runEnded(EndReason reason) override
    {
        m_result.Ended = true;
        m_result.Reason = reason;
        m_result.EndMs = m_clock.monotonicMs();
    }
    void beep() override { ++m_result.Beeps; }
    void playCue(int number) override { m_result.Cues.push_back(number); }
    void startCueTimer(int delayMs) override { cueDue = m_clock.monotonicMs() + delayMs; }
    void setStatusText(StatusField field, const std::string& text) override
    {
        switch (field) {
        case StatusField::Score:
            m_result.ScoreText = text;
            break;
        case StatusField::Outcome:
            m_result.OutcomeText = text;
            break;
        case StatusField::ReactionTime:
            m_result.ReactionTimeText = text;
            break;
        case StatusField::BottomLine:
            break;
        }
    }

    double startDue = kNever;
    double cueDue = kNever;

private:
    SimulationResult& m_result;
    const ManualClock& m_clock;
};

// Events are handled as soon as the tick that posted them returns, in posting order.
class QueuedEvents final : public EventPoster {
public:
    // post() is noexcept, so a failed allocation there would terminate; a tick posts at most two
    // events, which fit the reserved space.
    QueuedEvents() { m_events.reserve(8); }
    void post(SchedulerEvent event) noexcept override { m_events.push_back(event); }
    std::vector<SchedulerEvent> take()
    {
        std::vector<SchedulerEvent> out;
        // The caller walks its own list, so a post during handling cannot invalidate the loop.
        out.swap(m_events);
        m_events.reserve(8);
        return out;
    }

private:
    std::vector<SchedulerEvent> m_events;
};

} // namespace

SimulationResult simulateRun(const SimulationOptions& options, SessionRecord* record, Responder& responder)
{
    SimulationResult result;
    ManualClock clock(0.0, options.EpochSecondsAtOpen);
    SimulatedWindow window(result, clock);
    QueuedEvents events;
    ManualTimer timer;
    Scheduler scheduler(clock, window, events, timer);
    scheduler.open(options.Setup, record);

    const TaskConditions& c = options.Setup.Conditions;
    // With TotalTaskTime 600 and ReverseWaitTime 10 the default is (1800 + 3600 + 10) x 1000 =
    // 5,410,000 ms.
    const double limitMs = options.MaxSimulatedMs > 0.0
                               ? options.MaxSimulatedMs
                               : (3.0 * std::max(0, c.TotalTaskTime) + 3600.0 + c.ReverseWaitTime) * 1000.0;
    double startPressDue = options.StartPressAfterMs;
    double endKeyDue = options.EndKeyAfterMs.value_or(kNever);
    double nextSupervise = options.SuperviseOffsetMs;
    std::optional<double> pressAt;
    std::uint32_t seenSerial = scheduler.state().Serial;

    auto noteOnset = [&] {
        const RunState& s = scheduler.state();
        // A changed serial marks a new onset, so this can be called after any step that might have
        // caused one without recording it twice.
        if (s.Serial == seenSerial || s.State == TrialState::Idle) {
            return;
        }
        seenSerial = s.Serial;
        SimulatedOnset onset;
        onset.Serial = s.Serial;
        onset.OnsetMs = s.OnsetMs;
        onset.AppearTime = s.AppearTime;
        onset.Interval = s.NextOnset;
        onset.Kind = s.CurrentKind;
        onset.Position = s.CurrentPosition;
        onset.Elapsed = s.Elapsed;
        onset.Reversed = s.Reversed == 1;
        result.Onsets.push_back(onset);

        PresentationView view;
        view.Serial = static_cast<std::uint32_t>(result.Onsets.size());
        view.TaskType = c.TaskType;
        view.Kind = s.CurrentKind;
        view.Position = s.CurrentPosition;
        view.AppearTime = s.AppearTime;
        view.Interval = s.NextOnset;
        view.Elapsed = s.Elapsed;
        view.Reversed = s.Reversed == 1;
        view.InForce = c.TaskType <= 1 && ((s.CurrentKind == 1) != view.Reversed);
        const std::optional<double> delay = responder.pressDelayMs(view);
        // A press still pending for the previous presentation came too late and is lost.
        pressAt.reset();
        // A negative, infinite or NaN delay counts as no press.
        if (delay && std::isfinite(*delay) && *delay >= 0.0) {
            pressAt = s.OnsetMs + *delay;
        }
    };

    for (double t = 1.0; !result.Ended && t <= limitMs; t += 1.0) {
        // Presses that happened since the last millisecond, at their own times.
        if (pressAt && *pressAt <= t) {
            const double when = *pressAt;
            pressAt.reset();
            // The scheduler caps a press time at the clock's reading, so the clock must reach the
            // press first. An onset at 5000 with a delay of 312.4 is pressed at 5312.4, in the
            // step for 5313. The max keeps the clock from going back when a delay of 0 is handled
            // one step after its onset.
            clock.setMs(std::max(clock.monotonicMs(), when));
            scheduler.press(when);
        }
        clock.setMs(t);
        if (startPressDue <= t) {
            startPressDue = kNever;
            scheduler.press(t);
        }
        if (window.startDue <= t) {
            window.startDue = kNever;
            scheduler.completeStart();
            noteOnset();
        }
        if (window.cueDue <= t) {
            window.cueDue = kNever;
            scheduler.cueTimerFired();
        }
        if (endKeyDue <= t) {
            endKeyDue = kNever;
            scheduler.endRun(EndReason::EndKey);
        }
        if (nextSupervise <= t) {
            // Adding to the due time keeps the phase: 500, 1500, 2500.
            nextSupervise += 1000.0;
            scheduler.supervise();
            // Supervision starts the first presentation after the reverse pause itself, with no
            // event.
            noteOnset();
        }
        if (result.Ended) {
            break;
        }
        // Ticking last lets a press made within this millisecond count before the presentation is
        // closed.
        if (timer.tick()) {
            for (const SchedulerEvent& event : events.take()) {
                scheduler.handleEvent(event);
                noteOnset();
            }
        }
    }
    result.FinalState = scheduler.state();
    return result;
}

} // namespace owl
