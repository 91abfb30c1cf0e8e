// The scheduler driving a display that shows figures at its frames: presentations are queued ahead
// from the plan, timed from the onsets the display reports, and a presentation lasts until the next
// one is on screen.
#include "engine_harness.h"

#include "results/session_record.h"
#include "results/session_record_ops.h"
#include "session/frame_presenter.h"
#include "session/response_scorer.h"
#include "settings/presets.h"

#include <gtest/gtest.h>

namespace owl {
namespace {

using test::Harness;

// What the scheduler queued and took back.
class FakePresenter final : public FramePresenter {
public:
    void queue(const QueuedPresentation& p) override { queued.push_back(p); }
    void cancelPending() override { ++cancels; }
    std::vector<QueuedPresentation> queued;
    int cancels = 0;
};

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
    runTo(nextOnset + Scheduler::kSettleMs + 1);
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

} // namespace
} // namespace owl
