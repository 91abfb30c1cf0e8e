#include "engine_harness.h"

#include "session/response_scorer.h"
#include "session/session_record.h"
#include "session/session_record_ops.h"
#include "settings/presets.h"

#include <gtest/gtest.h>

#include <cmath>

namespace owl {
namespace {

using test::Harness;

// A 2 x 2 figure task of fixed 1000-ms presentations with 400-ms exposure.
TaskConditions steadyTask()
{
    TaskConditions c;
    // The preset has to be applied first, or it could overwrite the values set below.
    applyPreset(c, 2);
    c.TargetAppear = 400;
    c.TargetInterval = 600;
    c.TargetRandom = 0;
    c.ResultFeedbackSw = 1;
    c.ResultFeedbackBeep = 1;
    return c;
}

struct SchedulerTest : ::testing::Test {
    Harness h;
    // The scheduler holds a pointer to this member. It has to outlive the run, and open refills
    // the same object instead of making a new one.
    SessionRecord record;

    void open(const TaskConditions& c, bool practice = false)
    {
        record = SessionRecord{};
        record.Conditions = snapshotConditions(c);
        // Two entries per second of task time, the same first capacity that the simulated runs
        // expect of a new record.
        record.LogCapacity = 2 * c.TotalTaskTime;
        RunSetup setup;
        setup.Conditions = c;
        setup.PracticeRun = practice;
        // A fixed seed keeps the order of kinds and places the same each time the tests run.
        setup.Seed = 42;
        h.scheduler.open(setup, &record);
    }
    // Runs until the presentation on screen is a target (kind 1) or a non-target (kind 0).
    void runToKind(std::uint16_t kind)
    {
        // Nothing runs if the presentation on screen already has the wanted kind, so a test that
        // needs a later one must finish the current one first. The guard gives up after 50
        // presentations, and the ASSERT below then reports the missing kind instead of looping on.
        for (int guard = 0; guard < 50 && h.scheduler.state().CurrentKind != kind; ++guard) {
            finishPresentation();
        }
        ASSERT_EQ(h.scheduler.state().CurrentKind, kind);
    }
    // Runs until the next onset.
    void finishPresentation()
    {
        // The serial changes with each onset. The kind would not do as a mark, since two
        // presentations in a row may share it.
        const std::uint32_t serial = h.scheduler.state().Serial;
        for (int guard = 0; guard < 100000 && h.scheduler.state().Serial == serial; ++guard) {
            h.run(1);
        }
    }
    // Moves the clock to ms after the onset and presses with that timestamp.
    void pressAt(double ms)
    {
        const double when = h.scheduler.state().OnsetMs + ms;
        // The cast drops the fraction, and setMs then adds it: from the onset, 350.4 runs 350 ms
        // and moves the clock on by 0.4. The clock must reach the timestamp before the press,
        // because a stamp later than the clock is taken as the current moment.
        h.run(static_cast<int>(when - h.clock.monotonicMs()));
        h.clock.setMs(when);
        h.scheduler.press(when);
    }
    const TrialEntry& lastEntry() const { return record.TrialLog.back(); }
};

TEST_F(SchedulerTest, StartWaitsOneSecondThenPresentsAndTimesFromTheClock)
{
    open(steadyTask());
    EXPECT_EQ(h.scheduler.state().Phase, SessionPhase::Waiting);
    // The first press only asks for a delayed start. Nothing is drawn until the delay is over and
    // completeStart is called.
    h.scheduler.press(0.0);
    EXPECT_EQ(h.sink.startDelays, std::vector<int>{1000});
    EXPECT_EQ(h.sink.bottom, "終了は、ESCキーを押して下さい.");
    EXPECT_TRUE(h.sink.draws.empty());
    h.clock.advanceMs(1000);
    h.scheduler.completeStart();
    EXPECT_EQ(h.scheduler.state().Phase, SessionPhase::Running);
    ASSERT_EQ(h.sink.draws.size(), 1u);
    EXPECT_TRUE(h.timer.running());
    // Exposure end at 400 ms, next onset at 1000 ms.
    h.run(399);
    EXPECT_TRUE(h.sink.erases.empty());
    h.run(1);
    EXPECT_EQ(h.sink.erases.size(), 1u);
    h.run(599);
    EXPECT_EQ(h.sink.draws.size(), 1u);
    h.run(1);
    EXPECT_EQ(h.sink.draws.size(), 2u);
    // Two figures are drawn by now, but only the first presentation has ended, and an entry is
    // written at the end.
    EXPECT_EQ(record.logCount(), 1);
}

// The journal is kept this way: every entry reaches the listener as it is logged, before the next
// figure is drawn.
TEST_F(SchedulerTest, TheLogListenerGetsEachEntryBeforeTheNextOnset)
{
    open(steadyTask());
    std::vector<std::pair<TrialEntry, std::size_t>> heard; // the entry and the figures drawn by then
    h.scheduler.setLogListener([&](const TrialEntry& e) { heard.emplace_back(e, h.sink.draws.size()); });
    h.start();
    for (int i = 0; i < 5; ++i) {
        finishPresentation();
    }
    ASSERT_EQ(heard.size(), 5u);
    for (std::size_t k = 0; k < heard.size(); ++k) {
        EXPECT_EQ(heard[k].first, record.TrialLog[k]);
        // Entry k is heard with k + 1 figures drawn, the last of them its own. If the listener
        // were called after the next draw, the first entry would already count two.
        EXPECT_EQ(heard[k].second, k + 1) << "entry " << k << " is heard before the next figure";
    }
    h.scheduler.endRun(EndReason::EndKey);
    EXPECT_EQ(heard.size(), 5u) << "the presentation on screen at the end is not logged";
}

TEST_F(SchedulerTest, ALateWakeUpStillEndsThePresentationOnceAndOnTime)
{
    open(steadyTask());
    h.start();
    // One wake-up 1500 ms late: exposure and presentation end fire once each, in order.
    h.clock.advanceMs(1500);
    h.timer.tick();
    ASSERT_EQ(h.poster.events.size(), 2u);
    EXPECT_EQ(h.poster.events[0].code, kEventExposureEnd);
    EXPECT_EQ(h.poster.events[1].code, kEventEndNoGo);
    h.timer.tick();
    EXPECT_EQ(h.poster.events.size(), 2u);
    h.handlePosted();
    // Handled that late, the end waits for presses still on their way, then comes once.
    EXPECT_EQ(record.logCount(), 0);
    h.run(Scheduler::kSettleMs + 1);
    EXPECT_EQ(record.logCount(), 1);
    EXPECT_EQ(h.sink.draws.size(), 2u);
    h.run(100);
    EXPECT_EQ(record.logCount(), 1);
}

TEST_F(SchedulerTest, DueTimesAreOfferedToTheTimerAndTheExposureLeadMovesOnlyTheExposureEnd)
{
    open(steadyTask());
    EXPECT_FALSE(std::isfinite(h.scheduler.nextDueMs())); // nothing is due before the run
    h.start();
    const double onset = h.scheduler.state().OnsetMs;
    EXPECT_DOUBLE_EQ(h.scheduler.nextDueMs(), onset + 400);

    h.scheduler.setExposureLeadMs(0.7);
    EXPECT_DOUBLE_EQ(h.scheduler.nextDueMs(), onset + 400 - 0.7);
    h.clock.setMs(onset + 399.4); // 0.6 ms before the exposure is over: the erase goes out now
    h.timer.tick();
    ASSERT_EQ(h.poster.events.size(), 1u);
    EXPECT_EQ(h.poster.events[0].code, kEventExposureEnd);
    h.handlePosted();
    EXPECT_DOUBLE_EQ(h.scheduler.nextDueMs(), onset + 1000); // the end keeps its own time
    // Also 0.6 ms early. If the lead of 0.7 ms applied to the end of the presentation too, an
    // event would be posted here.
    h.clock.setMs(onset + 999.4);
    h.timer.tick();
    EXPECT_TRUE(h.poster.events.empty());
    h.clock.setMs(onset + 1000.0);
    h.timer.tick();
    ASSERT_EQ(h.poster.events.size(), 1u);
    EXPECT_EQ(h.poster.events[0].code, kEventEndNoGo);

    // A lead outside its range is held at the nearest limit: 50 at kMaxExposureLeadMs and -1 at 0.
    h.scheduler.setExposureLeadMs(50.0);
    EXPECT_DOUBLE_EQ(h.scheduler.exposureLeadMs(), Scheduler::kMaxExposureLeadMs);
    h.scheduler.setExposureLeadMs(-1.0);
    EXPECT_DOUBLE_EQ(h.scheduler.exposureLeadMs(), 0.0);
}

TEST_F(SchedulerTest, ExposureEndingOnTheNextOnsetDoesNotHangTheRun)
{
    TaskConditions c = steadyTask();
    c.TargetInterval = 0; // onset-to-onset equals the exposure
    open(c);
    h.start();
    // The exposure and the presentation now end at the same millisecond. Both have to be dealt
    // with each 400 ms, giving ten entries in 4000 ms.
    h.run(10 * 400);
    EXPECT_EQ(record.logCount(), 10);
}

TEST_F(SchedulerTest, HitOmissionCommissionAndTheirTexts)
{
    open(steadyTask());
    h.start();
    runToKind(1);
    pressAt(350.4);
    EXPECT_EQ(h.sink.beeps, 0);
    finishPresentation();
    EXPECT_EQ(lastEntry().Outcome, kOutcomeCorrect);
    EXPECT_EQ(lastEntry().ReactionTime, 350);
    EXPECT_EQ(h.sink.outcome, "あたり");
    EXPECT_EQ(h.sink.reaction, "350msec");

    // finishPresentation has already brought up the next onset, so this may stop at once if that
    // one is a target.
    runToKind(1);
    finishPresentation();
    EXPECT_EQ(lastEntry().Outcome, kOutcomeError);
    EXPECT_EQ(lastEntry().ErrorKind, kErrorOmission);
    EXPECT_EQ(h.sink.outcome, "はずれ（見逃し）");
    EXPECT_EQ(h.sink.reaction, "   ----   ");

    runToKind(0);
    pressAt(200);
    EXPECT_EQ(h.sink.beeps, 1); // the commission beep, at once
    finishPresentation();
    EXPECT_EQ(lastEntry().ErrorKind, kErrorCommission);
    // The press came at 200 ms, but a commission is logged without a reaction time.
    EXPECT_EQ(lastEntry().ReactionTime, 0);
    EXPECT_EQ(h.sink.outcome, "はずれ（お手つき）");
    const int logged = record.logCount();
    EXPECT_EQ(h.sink.score, scoreText(h.scheduler.state().CorrectCount, logged));
    EXPECT_EQ(h.scheduler.state().HasResult, 1);
}

TEST_F(SchedulerTest, WhatIsDrawnDependsOnTheTaskType)
{
    for (std::uint16_t task : {0, 1, 5}) {
        SCOPED_TRACE(task);
        TaskConditions c = steadyTask();
        c.TaskType = task;
        // The sink is shared by the three rounds, so the draws of the round before must go. The
        // record is reset by open.
        h.sink.draws.clear();
        open(c);
        h.start();
        // 20 s end twenty presentations and leave the 21st on screen, hence 20 entries and 21
        // draws.
        h.run(20 * 1000);
        const Sequence& seq = h.scheduler.sequence();
        ASSERT_EQ(record.logCount(), 20);
        if (task == 5) {
            // Task type 5 draws nothing and yet logs its entries, with no outcome.
            EXPECT_TRUE(h.sink.draws.empty());
        } else {
            ASSERT_EQ(h.sink.draws.size(), 21u);
        }
        for (std::size_t i = 0; i < h.sink.draws.size(); ++i) {
            EXPECT_EQ(h.sink.draws[i].position, seq.Positions[i]);
            // In task type 1 the place decides, not the figure, so the target figure is drawn even
            // where the flag is 0.
            const bool target = task == 1 || seq.TargetFlags[i] == 1;
            EXPECT_EQ(h.sink.draws[i].kind, target ? FigureKind::Target : FigureKind::Other) << i;
        }
        for (const TrialEntry& e : record.TrialLog) {
            // Nobody presses in this test, so targets become omissions and the others are
            // correctly left alone.
            EXPECT_EQ(e.Outcome, task == 5 ? kOutcomeNone : (e.Kind == 1 ? kOutcomeError : kOutcomeCorrect));
        }
        EXPECT_EQ(h.sink.outcome,
                  task == 5 ? "---" : outcomeText(lastEntry().Outcome, lastEntry().ErrorKind));
        // Stops the run before the next round opens the same scheduler again.
        h.scheduler.endRun(EndReason::EndKey);
    }
}

TEST_F(SchedulerTest, WithoutFeedbackOnlyTheScoreIsUpdated)
{
    TaskConditions c = steadyTask();
    c.ResultFeedbackSw = 0;
    open(c);
    h.start();
    runToKind(1);
    pressAt(300);
    finishPresentation();
    // The sink still holds its empty texts, as neither the outcome nor the reaction time was sent
    // to it.
    EXPECT_EQ(h.sink.outcome, "");
    EXPECT_EQ(h.sink.reaction, "");
    EXPECT_EQ(h.sink.score, scoreText(h.scheduler.state().CorrectCount, record.logCount()));
    EXPECT_GE(h.scheduler.state().CorrectCount, 1);
}

TEST_F(SchedulerTest, PressDuringBlankTimeCountsAndSecondPressOnlyBeeps)
{
    TaskConditions c = steadyTask();
    // The beep for a commission is off, so the one beep expected below is that of the second
    // press.
    c.ResultFeedbackBeep = 0;
    open(c);
    h.start();
    runToKind(1);
    const double onset = h.scheduler.state().OnsetMs;
    h.run(700); // exposure over
    // The exposure ended at 400 ms, but the presentation lasts until 1000. This press answers it
    // with 650; the next finds it answered and leaves the time as it is.
    h.scheduler.press(onset + 650);
    h.scheduler.press(onset + 700);
    EXPECT_EQ(h.sink.beeps, 1);
    finishPresentation();
    EXPECT_EQ(lastEntry().Outcome, kOutcomeCorrect);
    EXPECT_EQ(lastEntry().ReactionTime, 650);

    // A timestamp later than the moment the press is handled is taken as that moment.
    runToKind(1);
    h.run(120);
    // The clock stands at 120 ms after the onset, so the stamp of 900 is cut back to 120.
    h.scheduler.press(h.scheduler.state().OnsetMs + 900);
    finishPresentation();
    EXPECT_EQ(lastEntry().ReactionTime, 120);
}

TEST_F(SchedulerTest, PressMadeAfterThePresentationEndedIsNotCountedForIt)
{
    open(steadyTask());
    h.start();
    runToKind(1);
    // A presentation ends when the next one is planned.
    const double end = h.scheduler.plannedOnsetMs() + h.scheduler.state().NextOnset;
    h.clock.setMs(end);
    h.timer.tick(); // the end is posted but not yet handled
    h.clock.setMs(end + 1);
    h.scheduler.press(end + 0.5);
    h.handlePosted();
    EXPECT_EQ(lastEntry().ErrorKind, kErrorOmission);
    // A press made just before the end but handled after the tick posted it still counts.
    runToKind(1);
    const double end2 = h.scheduler.plannedOnsetMs() + h.scheduler.state().NextOnset;
    const double onset2 = h.scheduler.state().OnsetMs;
    h.clock.setMs(end2);
    h.timer.tick();
    h.scheduler.press(end2 - 0.5);
    h.handlePosted();
    EXPECT_EQ(lastEntry().Outcome, kOutcomeCorrect);
    EXPECT_EQ(lastEntry().ReactionTime, static_cast<int>(std::floor(end2 - 0.5 - onset2)));
}

TEST_F(SchedulerTest, PressesDuringTheStartWaitAnswerTheFirstPresentationAsAnticipations)
{
    open(steadyTask());
    h.scheduler.press(0.0);
    h.scheduler.press(300.0);
    h.scheduler.press(600.0);
    EXPECT_EQ(h.sink.startDelays.size(), 1u); // held, not new starts
    h.clock.advanceMs(1000);
    h.scheduler.completeStart();
    EXPECT_EQ(h.scheduler.state().State, TrialState::Answered);
    // The held press is applied at the onset with a time of 1 and not 0, which the status text
    // would show as dashes.
    EXPECT_EQ(h.scheduler.state().ReactionTime, 1);
    // One beep comes from the second held press, which finds the presentation answered. Another is
    // added if the first one fell on a figure that should be left alone.
    EXPECT_EQ(h.sink.beeps, 1 + (isCommissionPress(0, h.scheduler.state().CurrentKind, false) ? 1 : 0));
}

TEST_F(SchedulerTest, EscBeforeTheStartLogsNothing)
{
    open(steadyTask());
    h.scheduler.endRun(EndReason::EndKey);
    EXPECT_EQ(h.sink.endings, std::vector<EndReason>{EndReason::EndKey});
    EXPECT_EQ(h.scheduler.state().Phase, SessionPhase::None);
    h.scheduler.completeStart(); // the pending start must not revive it
    EXPECT_TRUE(h.sink.draws.empty());
    EXPECT_EQ(record.logCount(), 0);
    // Ending a run that is already over must not report a second ending.
    h.scheduler.endRun(EndReason::EndKey);
    EXPECT_EQ(h.sink.endings.size(), 1u);
}

TEST_F(SchedulerTest, EscDuringTheStartWaitCancelsTheStart)
{
    open(steadyTask());
    h.scheduler.press(0.0);
    h.scheduler.endRun(EndReason::EndKey);
    h.clock.advanceMs(1000);
    // The delay was already under way and still runs out after the cancel, so completeStart has to
    // do nothing by then.
    h.scheduler.completeStart();
    EXPECT_TRUE(h.sink.draws.empty());
    EXPECT_FALSE(h.timer.running());
}

TEST_F(SchedulerTest, TimerThatCannotStartLeavesTheWindowWaiting)
{
    open(steadyTask());
    h.timer.failNextStart();
    h.start();
    EXPECT_EQ(h.scheduler.state().Phase, SessionPhase::Waiting);
    EXPECT_EQ(h.sink.draws.size(), 1u); // the first figure stays on screen
    // With no timer running, time passes without ending the presentation, and nothing is logged.
    h.run(2000);
    EXPECT_EQ(record.logCount(), 0);
    // The window went back to waiting, so a new press asks for a new delay and the second attempt
    // succeeds.
    h.start();
    EXPECT_EQ(h.scheduler.state().Phase, SessionPhase::Running);
    EXPECT_EQ(h.sink.startDelays.size(), 2u);
}

TEST_F(SchedulerTest, EndingTheRunStopsTheTimerAndIgnoresEventsStillQueued)
{
    open(steadyTask());
    h.start();
    h.clock.advanceMs(1000);
    // At 1000 ms the tick posts the end of the presentation, but the event is left unhandled so
    // that it is still queued when the run ends.
    h.timer.tick();
    ASSERT_FALSE(h.poster.events.empty());
    h.scheduler.endRun(EndReason::EndKey);
    EXPECT_FALSE(h.timer.running());
    h.handlePosted();
    EXPECT_EQ(record.logCount(), 0); // the presentation on screen at the stop is not logged
    EXPECT_EQ(h.sink.draws.size(), 1u);
}

TEST_F(SchedulerTest, ReversePauseDropsThePresentationAndReversesTheRule)
{
    TaskConditions c = steadyTask();
    c.TotalTaskTime = 20;
    c.ReverseTarget = 1;
    c.ReverseWaitTime = 3;
    open(c);
    h.start();
    const std::int64_t start = h.scheduler.state().StartTime;
    // The pause is due at half of the task time, here 10 s after the start. The loop moves in
    // steps of 100 ms and calls supervise once a second, at 300 ms past it, so the last call comes
    // just after the pause is due.
    while (h.clock.monotonicMs() < 1000.0 * (start + 10) + 300) {
        h.run(100);
        if (static_cast<long long>(h.clock.monotonicMs()) % 1000 == 300) {
            h.scheduler.supervise();
        }
    }
    ASSERT_EQ(h.sink.changeScreens, 1);
    const int logged = record.logCount();
    const std::uint32_t droppedSerial = h.scheduler.state().Serial;
    // A press in the pause beeps and scores nothing; the dropped presentation's end is ignored.
    const int beeps = h.sink.beeps;
    h.scheduler.press(h.clock.monotonicMs());
    EXPECT_EQ(h.sink.beeps, beeps + 1);
    // Delivered by hand, as an end event queued just before the pause would be. Its serial is
    // still the current one, so the pause itself must make the scheduler ignore it.
    h.scheduler.handleEvent({kEventEndGo, droppedSerial});
    h.run(2000);
    EXPECT_EQ(record.logCount(), logged);
    // The wait of 3 s is counted by supervise calls, and the third one brings the resume screen.
    for (int s = 1; s <= 3; ++s) {
        h.clock.advanceMs(1000);
        h.scheduler.supervise();
        EXPECT_EQ(h.sink.resumeScreens, s == 3 ? 1 : 0) << s;
    }
    EXPECT_EQ(h.scheduler.state().Reversed, 1);
    // Moving the start on by the pause is what keeps the pause out of Elapsed: 15 s have passed
    // since the old start, and 15 - 3 = 12.
    EXPECT_EQ(h.scheduler.state().StartTime, start + 3);
    EXPECT_EQ(h.scheduler.state().Elapsed, 10 + 2); // paused 3 s of the 5 s that passed
    // Reversed rule: a press on the other figure is the hit.
    runToKind(0);
    pressAt(300);
    finishPresentation();
    EXPECT_EQ(lastEntry().Outcome, kOutcomeCorrect);
    EXPECT_EQ(lastEntry().ReactionTime, 300);
}

TEST_F(SchedulerTest, ReleasedRecordIsNoLongerWritten)
{
    open(steadyTask());
    h.start();
    h.run(1000);
    ASSERT_EQ(record.logCount(), 1);
    h.scheduler.releaseRecord();
    EXPECT_EQ(h.scheduler.state().HasResult, 0);
    // Three more presentations end in this time, so a count that stays at 1 shows that the record
    // is left alone.
    h.run(3000);
    EXPECT_EQ(record.logCount(), 1);
}

TEST_F(SchedulerTest, SoundCuesDrawFromTheSequenceGenerator)
{
    TaskConditions c = steadyTask();
    c.TargetSelectSw = 1;
    open(c);
    // Copied after open, when the sequence is built, and before start, which draws the first
    // delay. From here the copy must be advanced in step with the scheduler to predict its values.
    RandomGenerator copy = h.scheduler.generator();
    h.start();
    ASSERT_EQ(h.sink.cueDelays.size(), 1u);
    EXPECT_TRUE(h.sink.cues.empty()); // the first cue is only scheduled
    const int r0 = copy.next();
    // Scales the draw to 0..8000 and cuts the top: 32767 would give 8000, is held to 7999 and
    // makes the longest delay 15999 ms.
    EXPECT_EQ(h.sink.cueDelays[0], 8000 + std::min(7999, r0 * 8000 / 32767));
    h.scheduler.cueTimerFired();
    // A firing takes two values in this order, the cue number and then the next delay. Swapping
    // them would change both.
    const int r1 = copy.next();
    const int r2 = copy.next();
    ASSERT_EQ(h.sink.cues.size(), 1u);
    // Cue numbers run from 1 to 10. A draw of 32767 gives 10 + 1 = 11, which the limit brings back
    // to 10.
    EXPECT_EQ(h.sink.cues[0], std::min(10, r1 * 10 / 32767 + 1));
    EXPECT_EQ(h.sink.cueDelays[1], 8000 + std::min(7999, r2 * 8000 / 32767));
    for (int i = 0; i < 200; ++i) {
        h.scheduler.cueTimerFired();
    }
    for (int n : h.sink.cues) {
        EXPECT_TRUE(n >= 1 && n <= 10);
    }
    for (int d : h.sink.cueDelays) {
        EXPECT_TRUE(d >= 8000 && d <= 15999);
    }
}

// Each figure takes 2.3 ms to reach the screen: the next onset is planned from the plan, so that time
// never adds up over the run.
TEST_F(SchedulerTest, ADrawnRunPlansEachOnsetFromThePlanSoTheDrawingTimeDoesNotAddUp)
{
    open(steadyTask());
    h.sink.onDraw = [this] { h.clock.advanceMs(2.3); };
    h.start();
    const double first = h.scheduler.state().OnsetMs;
    for (int k = 1; k <= 50; ++k) {
        finishPresentation();
        ASSERT_NEAR(h.scheduler.state().OnsetMs - first, 1000.0 * k, 1.5) << "onset " << k;
    }
    EXPECT_EQ(h.scheduler.timingIntegrity().Irregular, 0u);
    EXPECT_EQ(record.logCount(), 50);
}

// The program stopped for 3 s, 100 ms after an onset: nothing ticked and nothing was drawn.
TEST_F(SchedulerTest, AStallOfADrawnRunIsCountedAndAPressInItsBlankAnswersNothing)
{
    open(steadyTask());
    h.start();
    for (int i = 0; i < 5; ++i) {
        finishPresentation();
    }
    const TimingIntegrity& t = h.scheduler.timingIntegrity();
    EXPECT_EQ(t.Presentations, 5u);
    EXPECT_EQ(t.Irregular, 0u) << "a quiet run";
    EXPECT_LT(std::fabs(t.WorstDeviationMs), 2.0);

    h.run(100);
    const double onset = h.scheduler.state().OnsetMs;
    h.clock.advanceMs(3000);
    h.scheduler.press(onset + 1500.0); // the figure should have been gone and the next one up
    h.run(Scheduler::kSettleMs + 1);
    ASSERT_EQ(record.logCount(), 6);
    EXPECT_EQ(record.TrialLog[5].ReactionTime, 0);
    EXPECT_NE(record.TrialLog[5].ErrorKind, kErrorCommission) << "the press answered nothing";
    EXPECT_EQ(h.sink.beeps, 0);
    EXPECT_EQ(t.StallPresses, 1u);
    EXPECT_EQ(t.Irregular, 1u);
    EXPECT_EQ(t.WorstTrialNo, 6);
    EXPECT_EQ(t.WorstPoint, TimingPoint::ExposureEnd) << "erased 2.7 s late, ended 2.1 s late";
    EXPECT_NEAR(t.WorstDeviationMs, 2701.0, 1.5);
    for (int i = 0; i < 3; ++i) {
        finishPresentation();
    }
    EXPECT_EQ(t.Irregular, 1u) << "the next one started as soon as it could: on its own plan";
}

} // namespace
} // namespace owl
