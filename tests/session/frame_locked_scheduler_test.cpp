// The scheduler driving a display that shows figures at its frames: presentations are queued ahead
// from the plan, timed from the onsets the display reports, and a presentation lasts until the next
// one is on screen.
#include "engine_harness.h"

#include "session/clock.h"
#include "session/frame_presenter.h"
#include "session/response_scorer.h"
#include "session/session_record.h"
#include "session/session_record_ops.h"
#include "settings/presets.h"

#include <gtest/gtest.h>

namespace owl {
namespace {

using test::FakePresenter;
using test::Harness;

// Fixed 1000-ms presentations with 400-ms exposure, every one a target.
TaskConditions allTargets()
{
    TaskConditions c;
    applyPreset(c, 2);
    c.TargetAppear = 400;
    c.TargetInterval = 600;
    c.TargetRandom = 0;
    c.TargetRate = 100;
    c.ResultFeedbackSw = 1;
    c.ResultFeedbackBeep = 0;
    return c;
}

struct FrameLockedTest : ::testing::Test {
    Harness h;
    FakePresenter presenter;
    SessionRecord record;

    void open(const TaskConditions& c)
    {
        record = SessionRecord{};
        record.Conditions = snapshotConditions(c);
        record.LogCapacity = 2 * c.TotalTaskTime;
        RunSetup setup;
        setup.Conditions = c;
        setup.Seed = 7;
        h.scheduler.open(setup, &record);
        h.scheduler.setFramePresenter(&presenter);
    }
    // The display shows the latest queued presentation `lag` ms after its planned time.
    void show(double lagMs)
    {
        const QueuedPresentation& p = presenter.queued.back();
        runTo(p.plannedOnsetMs + lagMs);
        h.scheduler.presentationShown(p.serial, p.plannedOnsetMs + lagMs);
    }
    void runTo(double ms)
    {
        while (h.clock.monotonicMs() + 1.0 <= ms)
            h.run(1);
        h.clock.setMs(ms);
    }
};

TEST_F(FrameLockedTest, PresentationsAreQueuedFromThePlanAndTimedFromTheDisplaysOnsets)
{
    open(allTargets());
    h.start();
    EXPECT_EQ(h.scheduler.state().Phase, SessionPhase::Running);
    ASSERT_EQ(presenter.queued.size(), 1u);
    const QueuedPresentation first = presenter.queued[0];
    EXPECT_DOUBLE_EQ(first.plannedOnsetMs, h.clock.monotonicMs() + Scheduler::kFirstOnsetLeadMs);
    EXPECT_EQ(first.exposureMs, 400);
    EXPECT_EQ(first.kind, FigureKind::Target);
    EXPECT_EQ(first.position, h.scheduler.sequence().Positions[0]);

    // Shown 7 ms after the plan (the next frame): the onset is the display's, and only now is the
    // next presentation queued, planned one interval after the first one's plan, not its onset.
    show(7.0);
    EXPECT_DOUBLE_EQ(h.scheduler.state().OnsetMs, first.plannedOnsetMs + 7.0);
    EXPECT_EQ(h.scheduler.state().Serial, first.serial);
    ASSERT_EQ(presenter.queued.size(), 2u);
    EXPECT_DOUBLE_EQ(presenter.queued[1].plannedOnsetMs, first.plannedOnsetMs + 1000.0);
    EXPECT_EQ(presenter.queued[1].serial, first.serial + 1);
    EXPECT_TRUE(h.sink.draws.empty() && h.sink.erases.empty()) << "the display draws, not the window";

    // The reaction time runs from the onset the display reported.
    runTo(h.scheduler.state().OnsetMs + 350.4);
    h.scheduler.press(h.clock.monotonicMs());
    EXPECT_EQ(h.scheduler.state().ReactionTime, 350);

    // The presentation lasts until the next one is on screen, even past its planned end.
    runTo(first.plannedOnsetMs + 1000.0 + 12.0);
    EXPECT_EQ(record.logCount(), 0);
    show(12.0);
    runTo(h.clock.monotonicMs() + Scheduler::kSettleMs + 1);
    ASSERT_EQ(record.logCount(), 1);
    EXPECT_EQ(record.TrialLog.back().ReactionTime, 350);
    EXPECT_EQ(h.scheduler.state().Serial, first.serial + 1);
    EXPECT_DOUBLE_EQ(h.scheduler.state().OnsetMs, presenter.queued[1].plannedOnsetMs + 12.0);
    // The third is planned two intervals after the first plan: a late frame does not push it.
    EXPECT_DOUBLE_EQ(presenter.queued[2].plannedOnsetMs, first.plannedOnsetMs + 2000.0);
}

TEST_F(FrameLockedTest, PressMadeBeforeTheNextOnsetCountsForThePresentationOnScreen)
{
    open(allTargets());
    h.start();
    show(0.0);
    // The next onset is on screen at T; a press made 1 ms before T reaches the program only after
    // the display reported T, and another made 2 ms after T arrives before the handover.
    runTo(presenter.queued.back().plannedOnsetMs + 3.0);
    const double nextOnset = h.clock.monotonicMs() - 3.0;
    h.scheduler.presentationShown(presenter.queued.back().serial, nextOnset);
    const double onScreenOnset = h.scheduler.state().OnsetMs;
    h.scheduler.press(nextOnset - 1.0);
    h.scheduler.press(nextOnset + 2.0);
    // Logged once presses on their way have had the settling time from when the onset was learnt.
    runTo(nextOnset + 3.0 + Scheduler::kSettleMs + 1);
    ASSERT_EQ(record.logCount(), 1);
    EXPECT_EQ(record.TrialLog[0].Outcome, kOutcomeCorrect) << "the early press answered the first";
    EXPECT_EQ(record.TrialLog[0].ReactionTime, static_cast<int>(nextOnset - 1.0 - onScreenOnset));
    EXPECT_EQ(h.scheduler.state().State, TrialState::Answered) << "the later press answered the second";
    EXPECT_EQ(h.scheduler.state().ReactionTime, 2);
    EXPECT_EQ(h.sink.beeps, 0);

    // A press from before the second onset that turns up only after the handover belongs to the
    // first, which is logged: it is not taken as an answer to the second.
    show(0.0);
    runTo(h.clock.monotonicMs() + Scheduler::kSettleMs + 1);
    const double third = h.scheduler.state().OnsetMs;
    h.scheduler.press(third - 0.5);
    EXPECT_EQ(h.scheduler.state().State, TrialState::Presented);
}

TEST_F(FrameLockedTest, PressesBeforeTheFirstOnsetAreHeldForIt)
{
    open(allTargets());
    h.scheduler.press(h.clock.monotonicMs()); // the start
    h.clock.advanceMs(500);
    h.scheduler.press(h.clock.monotonicMs()); // during the one-second wait
    h.clock.advanceMs(500);
    h.scheduler.completeStart();
    h.scheduler.press(h.clock.monotonicMs() + 5.0); // queued, not yet shown
    EXPECT_EQ(h.sink.beeps, 0);
    show(0.0);
    EXPECT_EQ(h.scheduler.state().State, TrialState::Answered);
    EXPECT_EQ(h.scheduler.state().ReactionTime, 1) << "an anticipation, as in the wait";
    EXPECT_EQ(h.sink.beeps, 1) << "the second held press found it answered";
}

TEST_F(FrameLockedTest, ThePauseAndTheEndTakeBackWhatIsQueued)
{
    TaskConditions c = allTargets();
    c.TotalTaskTime = 20;
    c.ReverseTarget = 1;
    c.ReverseWaitTime = 1;
    open(c);
    h.start();
    const std::int64_t start = h.scheduler.state().StartTime;
    while (h.sink.changeScreens == 0) {
        show(0.0);
        runTo(h.clock.monotonicMs() + Scheduler::kSettleMs + 1);
        if (h.clock.monotonicMs() >= 1000.0 * (start + 10))
            h.scheduler.supervise();
    }
    EXPECT_EQ(presenter.cancels, 1);
    const std::size_t queued = presenter.queued.size();
    const int logged = record.logCount();
    // The taken-back presentation's report, should it still come, changes nothing.
    h.scheduler.presentationShown(presenter.queued.back().serial, h.clock.monotonicMs());
    EXPECT_EQ(presenter.queued.size(), queued);
    h.clock.advanceMs(1000);
    h.scheduler.supervise(); // the pause is over: a new first onset is queued
    ASSERT_EQ(presenter.queued.size(), queued + 1);
    EXPECT_NE(h.scheduler.state().State, TrialState::Idle);
    h.clock.advanceMs(1000);
    h.scheduler.supervise();
    EXPECT_EQ(h.sink.resumeScreens, 1) << "waiting for the onset is not another pause";
    show(0.0);
    EXPECT_EQ(record.logCount(), logged);
    h.scheduler.endRun(EndReason::EndKey);
    EXPECT_EQ(presenter.cancels, 2);
}

TEST_F(FrameLockedTest, AnOnsetNeverConfirmedFallsBackToDrawing)
{
    open(allTargets());
    h.start();
    show(0.0);
    const std::uint32_t unconfirmed = presenter.queued.back().serial;
    runTo(presenter.queued.back().plannedOnsetMs + Scheduler::kConfirmTimeoutMs + 1.0);
    h.scheduler.supervise();
    EXPECT_FALSE(h.scheduler.frameLocked());
    EXPECT_EQ(presenter.cancels, 1);
    EXPECT_EQ(record.logCount(), 1) << "the presentation on screen ends";
    ASSERT_EQ(h.sink.draws.size(), 1u) << "the one never confirmed is drawn instead";
    EXPECT_EQ(h.sink.draws[0].position, h.scheduler.sequence().Positions[1]);
    EXPECT_EQ(h.scheduler.state().Serial, unconfirmed);
    h.run(1000);
    EXPECT_EQ(record.logCount(), 2);
    EXPECT_EQ(h.sink.draws.size(), 2u);
}

// A compositing manager took the window over 300 ms into a presentation: the rest of the run is drawn,
// on its plan from the first drawn onset, and frame-locking is never taken up again however the
// display goes on confirming frames.
TEST_F(FrameLockedTest, AbandonedFrameLockingIsDrawnOnPlanForTheRestOfTheRun)
{
    open(allTargets());
    h.start();
    for (int i = 0; i < 3; ++i)
        show(0.5);
    runTo(h.scheduler.state().OnsetMs + 300.0);
    h.scheduler.abandonFramePresenter();
    EXPECT_FALSE(h.scheduler.frameLocked());
    ASSERT_EQ(h.sink.draws.size(), 1u) << "the next presentation is drawn";
    const double firstDrawn = h.scheduler.state().OnsetMs;
    for (int k = 1; k <= 10; ++k) {
        presenter.lastFrame = h.clock.monotonicMs() + 1000.0; // frames keep coming
        h.run(1000);
        h.scheduler.supervise();
        EXPECT_FALSE(h.scheduler.frameLocked()) << k;
        EXPECT_NEAR(h.scheduler.state().OnsetMs - firstDrawn, 1000.0 * k, 1.5) << k;
    }
    const TimingIntegrity& t = h.scheduler.timingIntegrity();
    EXPECT_EQ(t.Fallbacks, 1u);
    EXPECT_EQ(t.Resumptions, 0u);
    EXPECT_EQ(t.Irregular, 1u) << "only the presentation cut short";
}

// The program stopped for 3 s (SIGSTOP) while the display went on: the display showed what was
// queued, then nothing until the program ran again and queued the next.
TEST_F(FrameLockedTest, AStallOfTheProgramIsCountedAndFrameLockedPresentationGoesOn)
{
    for (const bool pressFirst : {false, true}) {
        SCOPED_TRACE(pressFirst ? "the press is handled before the display's reports"
                                : "the display's reports are handled first");
        h.scheduler.endRun(EndReason::EndKey);
        presenter.queued.clear();
        open(allTargets());
        h.start();
        show(0.0);
        show(0.0);
        runTo(h.clock.monotonicMs() + Scheduler::kSettleMs + 1);
        h.scheduler.supervise();
        const QueuedPresentation third = presenter.queued.back();
        // Stopped from here; the display shows the third at its plan and erases it 400 ms later.
        const double resumed = third.plannedOnsetMs + 2200.0;
        h.clock.setMs(resumed);
        const double gapPress = third.plannedOnsetMs + 1500.0; // after its end: the screen was blank
        auto reports = [&] {
            h.scheduler.presentationShown(third.serial, third.plannedOnsetMs);
            h.scheduler.presentationErased(third.serial, third.plannedOnsetMs + 400.0);
        };
        if (pressFirst)
            h.scheduler.press(gapPress);
        h.scheduler.supervise(); // late itself: proves nothing about the display
        if (!pressFirst) {
            reports();
            h.run(1);
            h.scheduler.press(gapPress);
        } else {
            reports();
            h.run(1);
        }
        h.run(Scheduler::kSettleMs);
        EXPECT_TRUE(h.scheduler.frameLocked());
        EXPECT_EQ(record.logCount(), 2);
        // The fourth was due long ago: shown at the next frame, and what follows keeps its interval.
        const QueuedPresentation fourth = presenter.queued.back();
        EXPECT_DOUBLE_EQ(fourth.plannedOnsetMs, third.plannedOnsetMs + 1000.0);
        h.scheduler.presentationShown(fourth.serial, resumed + 10.0);
        runTo(h.clock.monotonicMs() + Scheduler::kSettleMs + 1);
        EXPECT_DOUBLE_EQ(presenter.queued.back().plannedOnsetMs, resumed + 10.0 + 1000.0);
        ASSERT_EQ(record.logCount(), 3);
        EXPECT_EQ(record.TrialLog[2].Outcome, kOutcomeError) << "the blank's press answered nothing";
        EXPECT_EQ(record.TrialLog[2].ErrorKind, kErrorOmission);
        EXPECT_EQ(h.scheduler.state().State, TrialState::Presented) << "nor the presentation after it";
        const TimingIntegrity& t = h.scheduler.timingIntegrity();
        EXPECT_EQ(t.StallPresses, 1u);
        EXPECT_EQ(t.Presentations, 3u);
        EXPECT_EQ(t.Irregular, 1u) << "the third ended 1.2 s late; the fourth is measured when it ends";
        EXPECT_EQ(t.WorstTrialNo, 3);
        EXPECT_EQ(t.WorstPoint, TimingPoint::End);
        EXPECT_NEAR(t.WorstDeviationMs, 1210.0, 0.5);
        EXPECT_EQ(t.Fallbacks, 0u);
        show(0.0);
        runTo(h.clock.monotonicMs() + Scheduler::kSettleMs + 1);
        EXPECT_EQ(h.scheduler.timingIntegrity().Irregular, 2u) << "the fourth came 1.2 s after its plan";
        EXPECT_EQ(record.TrialLog[3].Elapsed,
                  static_cast<int>(wholeSeconds(resumed + 10.0) - h.scheduler.state().StartTime))
            << "seconds at its true onset, not at its plan";
    }
}

TEST_F(FrameLockedTest, AStalledDisplayFallsBackAndIsTakenUpAgainWhenItConfirmsFrames)
{
    open(allTargets());
    h.start();
    show(0.0);
    show(0.0);
    runTo(h.clock.monotonicMs() + Scheduler::kSettleMs + 1);
    h.scheduler.press(h.clock.monotonicMs()); // answered before the display stopped: it is scored
    const QueuedPresentation third = presenter.queued.back();
    presenter.lastFrame = third.plannedOnsetMs - 10.0;
    // The display shows nothing more; the program goes on and checks every second.
    while (h.scheduler.frameLocked() && h.clock.monotonicMs() < third.plannedOnsetMs + 3000.0) {
        h.run(250);
        h.scheduler.supervise();
    }
    ASSERT_FALSE(h.scheduler.frameLocked());
    const TimingIntegrity& t = h.scheduler.timingIntegrity();
    EXPECT_EQ(t.Fallbacks, 1u);
    EXPECT_EQ(t.FirstFallbackTrialNo, 3) << "the third is the first drawn";
    ASSERT_EQ(h.sink.draws.size(), 1u);
    const double drawnOnset = h.scheduler.state().OnsetMs;

    // Its frames come again: as soon as the drawn figure is gone, the next presentation is queued
    // for the drawn one's end.
    presenter.lastFrame = h.clock.monotonicMs() + 1.0;
    h.run(399);
    EXPECT_FALSE(h.scheduler.frameLocked()) << "not while the drawn figure is up";
    h.run(1);
    ASSERT_TRUE(h.scheduler.frameLocked());
    EXPECT_EQ(t.Resumptions, 1u);
    EXPECT_EQ(t.LastResumedTrialNo, 4);
    EXPECT_DOUBLE_EQ(presenter.queued.back().plannedOnsetMs, drawnOnset + 1000.0);
    runTo(drawnOnset + 1000.0);
    EXPECT_EQ(record.logCount(), 2) << "the drawn one lasts until the display shows the next";
    show(3.0);
    runTo(h.clock.monotonicMs() + Scheduler::kSettleMs + 1);
    ASSERT_EQ(record.logCount(), 3);
    EXPECT_EQ(t.UnsynchronisedPresentations, 1u);
    EXPECT_EQ(t.Irregular, 2u) << "the second ended and the third began a second late";
    EXPECT_EQ(h.sink.draws.size(), 1u);

    // A display that stops again and is taken back without confirming a single onset is given up.
    for (int round = 0; round < 2; ++round) {
        const double since = h.clock.monotonicMs();
        while (h.scheduler.frameLocked() && h.clock.monotonicMs() < since + 3000.0) {
            h.run(250);
            h.scheduler.supervise();
        }
        ASSERT_FALSE(h.scheduler.frameLocked());
        for (int s = 0; s < 6 && !h.scheduler.frameLocked(); ++s) {
            h.run(500);
            presenter.lastFrame = h.clock.monotonicMs();
            h.scheduler.supervise();
        }
        EXPECT_EQ(h.scheduler.frameLocked(), round == 0) << "round " << round;
    }
    EXPECT_EQ(t.Fallbacks, 3u);
    EXPECT_EQ(t.Resumptions, 2u);
    EXPECT_EQ(t.FirstFallbackTrialNo, 3);
}

} // namespace
} // namespace owl
