#pragma once

#include "session/event_sink.h"
#include "session/frame_presenter.h"
#include "session/manual_clock.h"
#include "session/manual_timer.h"
#include "session/scheduler.h"
#include "session/scheduler_event.h"

#include <functional>
#include <string>
#include <vector>

namespace owl::test {

// A window that writes down what the scheduler asked of it.
class RecordingSink final : public EventSink {
public:
    struct Draw {
        int position;
        FigureKind kind;
    };
    void drawFigure(int position, FigureKind kind) override
    {
        draws.push_back({position, kind});
        if (onDraw)
            onDraw(); // the time a figure takes to reach the screen
    }
    void eraseFigure(int position) override { erases.push_back(position); }
    void clearGrid() override { ++clears; }
    void showChangeScreen() override { ++changeScreens; }
    void showResumeScreen() override { ++resumeScreens; }
    void scheduleStart(int delayMs) override { startDelays.push_back(delayMs); }
    void runEnded(EndReason reason) override { endings.push_back(reason); }
    void beep() override { ++beeps; }
    void playCue(int number) override { cues.push_back(number); }
    void startCueTimer(int delayMs) override { cueDelays.push_back(delayMs); }
    void setStatusText(StatusField field, const std::string& text) override
    {
        switch (field) {
        case StatusField::Score:
            score = text;
            break;
        case StatusField::Outcome:
            outcome = text;
            break;
        case StatusField::BottomLine:
            bottom = text;
            break;
        case StatusField::ReactionTime:
            reaction = text;
            break;
        }
    }

    std::function<void()> onDraw;
    std::vector<Draw> draws;
    std::vector<int> erases;
    int clears = 0;
    int changeScreens = 0;
    int resumeScreens = 0;
    std::vector<int> startDelays;
    std::vector<EndReason> endings;
    int beeps = 0;
    std::vector<int> cues;
    std::vector<int> cueDelays;
    std::string score, outcome, bottom, reaction;
};

class QueuePoster final : public EventPoster {
public:
    void post(SchedulerEvent event) noexcept override { events.push_back(event); }
    std::vector<SchedulerEvent> events;
};

// A scheduler on a manual clock and timer; step() moves the clock, ticks and handles the events.
// A frame presenter that keeps what the scheduler queued and counts what it took back; the display's
// last frame and refresh are the test's to set.
class FakePresenter final : public FramePresenter {
public:
    void queue(const QueuedPresentation& p) override { queued.push_back(p); }
    void cancelPending() override { ++cancels; }
    double refreshPeriodMs() const override { return periodMs; }
    double lastFrameMs() const override { return lastFrame; }
    std::vector<QueuedPresentation> queued;
    int cancels = 0;
    double lastFrame = 0.0;
    double periodMs = 0.0; // 0: not measured
};

// A scheduler on a manual clock and timer; step() moves the clock, ticks and handles the events.
struct Harness {
    ManualClock clock{0.0};
    RecordingSink sink;
    QueuePoster poster;
    ManualTimer timer;
    // Declared last because members are initialised in declaration order and the scheduler is
    // built from the four above.
    Scheduler scheduler{clock, sink, poster, timer};

    void handlePosted()
    {
        std::vector<SchedulerEvent> events;
        // Empties the queue before handling, so an event posted by a handler waits for the next
        // call instead of growing the vector being iterated.
        events.swap(poster.events);
        for (const SchedulerEvent& e : events) {
            scheduler.handleEvent(e);
        }
    }
    // Advances the clock by ms, one tick per millisecond.
    void run(int ms)
    {
        for (int i = 0; i < ms; ++i) {
            // The clock moves before the tick, so whatever the tick triggers reads the new time.
            clock.advanceMs(1.0);
            timer.tick();
            handlePosted();
        }
    }
    // Press at time now, then start: the one-second wait passes and the run begins.
    void start()
    {
        scheduler.press(clock.monotonicMs());
        // Skips the wait in one jump, with no ticks or event handling, so completeStart is called
        // by hand and the delay recorded by scheduleStart is not used.
        clock.advanceMs(Scheduler::kStartDelayMs);
        scheduler.completeStart();
    }
};

} // namespace owl::test
