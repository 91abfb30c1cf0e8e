// Scoring through a stall: a press answers the presentation that was on screen at its own time, by
// the onsets and erases the display reported, however late the program handled either; what the
// display did not show as planned, and what it stamped as it came back from its own stall, is set
// aside and counted.
#include "engine_harness.h"

#include "session/frame_presenter.h"
#include "session/response_scorer.h"
#include "session/session_record.h"
#include "session/session_record_ops.h"
#include "settings/presets.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace owl {
namespace {

using test::FakePresenter;
using test::Harness;

constexpr double kFrameMs = 1000.0 / 60.0;

// Every presentation a target: 400 ms up, one every 1000 ms.
TaskConditions allTargets()
{
    TaskConditions c;
    applyPreset(c, 2);
    c.TargetAppear = 400;
    c.TargetInterval = 600;
    c.TargetRandom = 0;
    c.TargetRate = 100;
    c.ResultFeedbackBeep = 0;
    c.CommissionTime = 100;
    return c;
}

struct StallScoring : ::testing::Test {
    Harness h;
    FakePresenter presenter;
    SessionRecord record;

    void open(bool frameLocked)
    {
        const TaskConditions c = allTargets();
        record = SessionRecord{};
        record.Conditions = snapshotConditions(c);
        record.LogCapacity = 2 * c.TotalTaskTime;
        RunSetup setup;
        setup.Conditions = c;
        setup.Seed = 11;
        h.scheduler.open(setup, &record);
        presenter.periodMs = kFrameMs;
        h.scheduler.setFramePresenter(frameLocked ? &presenter : nullptr);
        h.start();
    }
    void runTo(double ms)
    {
        while (h.clock.monotonicMs() + 1.0 <= ms)
            h.run(1);
        h.clock.setMs(ms);
    }
    void settle() { h.run(Scheduler::kSettleMs + 1); }
    // The display shows the latest queued presentation at its plan and erases it 400 ms later, both
    // reported at once; returns its onset.
    double showOnTime()
    {
        const QueuedPresentation p = presenter.queued.back();
        runTo(p.plannedOnsetMs);
        h.scheduler.presentationShown(p.serial, p.plannedOnsetMs);
        return p.plannedOnsetMs;
    }
    void erase(const QueuedPresentation& p, double offsetMs)
    {
        h.scheduler.presentationErased(p.serial, offsetMs);
    }
    // No entry claims an answer that was never made: hits only with the reaction times given.
    void expectHits(const std::vector<int>& reactionTimes)
    {
        ASSERT_EQ(record.logCount(), static_cast<int>(reactionTimes.size()));
        for (std::size_t k = 0; k < reactionTimes.size(); ++k) {
            EXPECT_EQ(record.TrialLog[k].Outcome, kOutcomeCorrect) << "entry " << k;
            EXPECT_EQ(record.TrialLog[k].ReactionTime, reactionTimes[k]) << "entry " << k;
        }
    }
};

// The program stopped for 3.1 s, 150 ms after the onset of A: the display went on, erased A, showed
// B (queued) on time and erased it. The subject answered both 254 and 252 ms after their onsets; the
// presses and the display's reports reach the program after the stop, in any order.
TEST_F(StallScoring, PressesHandledAfterTheProgramsStopAnswerWhatWasOnScreenAtTheirStamps)
{
    using Step = std::function<void()>;
    struct Case {
        const char* name;
        std::vector<int> order; // 0: press for A, 1: press for B, 2: B's onset, 3: the erases
        int bReaction = 252;
    };
    const Case cases[] = {
        {"presses first", {0, 1, 2, 3}},
        {"reports first", {2, 3, 0, 1}},
        {"B's press before its onset's report", {1, 2, 0, 3}},
        {"interleaved", {2, 1, 3, 0}},
        // Made just after B's onset, before the display's report of it was handled: not A's.
        {"a quick press for B before its onset's report", {1, 0, 2, 3}, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.scheduler.endRun(EndReason::EndKey);
        presenter.queued.clear();
        open(true);
        const QueuedPresentation a = presenter.queued.back();
        const double a0 = showOnTime();
        const QueuedPresentation b = presenter.queued.back();
        const double b0 = b.plannedOnsetMs;
        runTo(a0 + 150.0);
        h.clock.setMs(a0 + 3100.0); // stopped: nothing ran
        const Step steps[] = {
            [&] { h.scheduler.press(a0 + 254.5); },
            [&] { h.scheduler.press(b0 + c.bReaction + 0.5); },
            [&] {
                h.scheduler.presentationShown(b.serial, b0);
                h.timer.tick(); // the tick thread runs between whatever the program handles
                h.handlePosted();
            },
            [&] {
                erase(a, a0 + 400.0);
                erase(b, b0 + 400.0);
            },
        };
        for (int step : c.order)
            steps[step]();
        settle();
        ASSERT_EQ(h.scheduler.state().Serial, b.serial) << "B took over";
        // C was due during the stop: the display shows it at the next frame.
        const QueuedPresentation next = presenter.queued.back();
        h.scheduler.presentationShown(next.serial, h.clock.monotonicMs() + 5.0);
        runTo(h.clock.monotonicMs() + 5.0);
        settle();
        expectHits({254, c.bReaction});
        const TimingIntegrity& t = h.scheduler.timingIntegrity();
        EXPECT_EQ(t.StallPresses, 0u);
        EXPECT_EQ(t.UntimedPresses, 0u);
        EXPECT_EQ(t.UnscoredPresentations, 0u);
        EXPECT_GE(t.Irregular, 1u) << "B ended 2 s late";
    }
}

// The display itself stopped for 2.5 s from 600 ms after A's onset: B, due during the stop, was shown
// and erased in the same frame when it went on, and a press made during the stop was stamped then.
TEST_F(StallScoring, AFigureShownForNoFrameAndThePressesOfTheBurstAreSetAside)
{
    struct Case {
        const char* name;
        bool noticeFirst;    // the news of the display's stall comes before the burst's press
        bool laterPressOnB;  // a press 300 ms after the display came back, the screen blank
        bool answerA = true; // A answered before the stall; else the burst's press may have been A's
    };
    const Case cases[] = {
        {"stall told first", true, false},
        {"burst press handled first", false, false},
        {"and a press in B's blank", false, true},
        {"A unanswered but for the burst", true, false, false},
        {"A unanswered, the burst press handled first", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.scheduler.endRun(EndReason::EndKey);
        presenter.queued.clear();
        open(true);
        const QueuedPresentation a = presenter.queued.back();
        const double a0 = showOnTime();
        erase(a, a0 + 400.0);
        const QueuedPresentation b = presenter.queued.back();
        runTo(a0 + 250.0);
        if (c.answerA)
            h.scheduler.press(a0 + 250.5); // before the stall: A's answer
        runTo(a0 + 3100.0);                // the program ran; the display showed nothing
        const double lastFrame = a0 + 600.0;
        const double resumed = a0 + 3100.0;
        if (c.noticeFirst)
            h.scheduler.displayStalled(lastFrame, resumed);
        h.scheduler.press(resumed + 1.0); // queued during the stop, stamped as the display went on
        h.scheduler.presentationShown(b.serial, resumed);
        erase(b, resumed);
        if (!c.noticeFirst)
            h.scheduler.displayStalled(lastFrame, resumed);
        settle();
        ASSERT_EQ(h.scheduler.state().Serial, b.serial);
        if (c.laterPressOnB) {
            runTo(resumed + 300.0);
            h.scheduler.press(resumed + 300.0);
        }
        const QueuedPresentation next = presenter.queued.back();
        runTo(next.plannedOnsetMs);
        h.scheduler.presentationShown(next.serial, next.plannedOnsetMs);
        settle();
        // B is not in the log: neither an omission nor a 1-ms hit; nor is A when its answer is unknown.
        expectHits(c.answerA ? std::vector<int>{250} : std::vector<int>{});
        const TimingIntegrity& t = h.scheduler.timingIntegrity();
        EXPECT_EQ(t.UnscoredPresentations, c.answerA ? 1u : 2u);
        EXPECT_EQ(t.UntimedPresses, 1u);
        EXPECT_EQ(t.StallPresses, c.laterPressOnB ? 1u : 0u);
        EXPECT_EQ(t.Presentations, c.answerA ? 1u : 0u) << "the summary's count is the log's";
        EXPECT_EQ(h.scheduler.state().State, TrialState::Presented) << "nothing answered C";
    }
}

// The display stopped showing frames and the program gave up waiting for the next onset: the
// presentation on screen ends there, scored only if it was answered before the display stopped.
TEST_F(StallScoring, AFallbackWhileTheDisplayIsStoppedScoresOnlyWhatWasAnsweredBefore)
{
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered before the stop" : "unanswered");
        h.scheduler.endRun(EndReason::EndKey);
        presenter.queued.clear();
        open(true);
        const double a0 = showOnTime();
        runTo(a0 + 250.0);
        if (answered)
            h.scheduler.press(a0 + 250.5);
        presenter.lastFrame = a0 + 300.0;
        const QueuedPresentation b = presenter.queued.back();
        while (h.scheduler.frameLocked() && h.clock.monotonicMs() < b.plannedOnsetMs + 3000.0) {
            h.run(250);
            h.scheduler.supervise();
        }
        ASSERT_FALSE(h.scheduler.frameLocked());
        if (answered)
            expectHits({250});
        else
            EXPECT_EQ(record.logCount(), 0) << "neither an omission nor a hit";
        EXPECT_EQ(h.scheduler.timingIntegrity().UnscoredPresentations, answered ? 0u : 1u);
    }
}

// How long a figure was up, by the display's reports, against the 24 frames planned for 400 ms.
TEST_F(StallScoring, AFigureCutMoreThanAFrameShortIsNotScored)
{
    struct Case {
        int shownFrames;
        bool scored;
    };
    const Case cases[] = {{25, true}, {24, true}, {23, true}, {22, false}, {3, false}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.shownFrames) + " frames");
        h.scheduler.endRun(EndReason::EndKey);
        presenter.queued.clear();
        open(true);
        const QueuedPresentation a = presenter.queued.back();
        // Shown late (a display stall), erased at its planned frame.
        const double a0 = a.plannedOnsetMs + (24 - c.shownFrames) * kFrameMs;
        runTo(a0);
        h.scheduler.presentationShown(a.serial, a0);
        runTo(a0 + 200.0);
        h.scheduler.press(a0 + 200.5);
        erase(a, a0 + c.shownFrames * kFrameMs + 0.3);
        const QueuedPresentation b = presenter.queued.back();
        runTo(b.plannedOnsetMs);
        h.scheduler.presentationShown(b.serial, b.plannedOnsetMs);
        settle();
        const TimingIntegrity& t = h.scheduler.timingIntegrity();
        if (c.scored) {
            expectHits({200});
            EXPECT_EQ(t.UnscoredPresentations, 0u);
        } else {
            EXPECT_EQ(record.logCount(), 0);
            EXPECT_EQ(t.UnscoredPresentations, 1u);
            EXPECT_EQ(t.StallPresses, 1u) << "its press answered a figure not shown as planned";
        }
    }
}

// Drawn (unsynchronised), the program stopped for 3 s while the figure was up: on going on, the tick
// posts the erase and the end at once; the press, stamped 254 ms after the onset, may be handled
// before or after them.
TEST_F(StallScoring, ADrawnRunsEndHandledLateWaitsForThePressOnItsWay)
{
    for (const bool pressFirst : {true, false}) {
        SCOPED_TRACE(pressFirst ? "press handled first" : "the tick's events handled first");
        h.scheduler.endRun(EndReason::EndKey);
        open(false);
        const std::size_t drawn = h.sink.draws.size();
        const double a0 = h.scheduler.state().OnsetMs;
        h.run(150);
        h.clock.advanceMs(3000.0);
        h.timer.tick();
        if (pressFirst)
            h.scheduler.press(a0 + 254.5);
        h.handlePosted();
        EXPECT_EQ(record.logCount(), 0) << "the end waits for presses on their way";
        if (!pressFirst)
            h.scheduler.press(a0 + 254.5);
        settle();
        expectHits({254});
        EXPECT_EQ(h.sink.draws.size(), drawn + 1) << "the next figure, once";
        h.run(1100);
        ASSERT_EQ(record.logCount(), 2);
        EXPECT_EQ(record.TrialLog[1].ErrorKind, kErrorOmission) << "the next one was not answered";
        EXPECT_EQ(h.scheduler.timingIntegrity().StallPresses, 0u);
    }
}

// A press of the display's burst, handled before the news of that stall came, was taken for a press
// in a blank; the news makes it what it was: a press of unknown time.
TEST_F(StallScoring, ABurstPressTakenForABlanksPressIsCountedAsUntimedOnceTheStallIsKnown)
{
    open(false);
    const double a0 = h.scheduler.state().OnsetMs;
    h.clock.advanceMs(2500.0); // drawn, and held up: the next figure is drawn late
    h.timer.tick();
    h.handlePosted();
    h.run(Scheduler::kSettleMs + 1);
    ASSERT_EQ(record.logCount(), 1);
    const double b0 = h.scheduler.state().OnsetMs;
    h.scheduler.press(b0 - 10.0); // before B, long after A's end
    EXPECT_EQ(h.scheduler.timingIntegrity().StallPresses, 1u);
    h.scheduler.displayStalled(a0 + 300.0, b0 - 12.0);
    const TimingIntegrity& t = h.scheduler.timingIntegrity();
    EXPECT_EQ(t.StallPresses, 0u);
    EXPECT_EQ(t.UntimedPresses, 1u);
    h.scheduler.press(b0 + 1.0); // still in the burst
    EXPECT_EQ(t.UntimedPresses, 2u);
    EXPECT_EQ(h.scheduler.state().State, TrialState::Presented);
    runTo(b0 + 300.0);
    h.scheduler.press(b0 + 300.0); // after it: an answer like any other
    EXPECT_EQ(h.scheduler.state().State, TrialState::Answered);
    EXPECT_EQ(h.scheduler.state().ReactionTime, 300);
}

// The program fell back to drawing while the display was stopped (the take-back of what was queued
// gave up waiting for it): the figure drawn meanwhile reaches the screen only when the display goes
// on. Its end waits for that; then it is set aside, since it was erased before it could be seen.
TEST_F(StallScoring, AFigureDrawnWhileTheDisplayIsStoppedIsJudgedWhenItGoesOn)
{
    open(true);
    const double a0 = showOnTime();
    runTo(a0 + 250.0);
    h.scheduler.press(a0 + 250.5);
    presenter.lastFrame = a0 + 100.0; // the display's last frame
    while (h.scheduler.frameLocked() && h.clock.monotonicMs() < a0 + 4000.0) {
        h.run(250);
        h.scheduler.supervise();
    }
    ASSERT_FALSE(h.scheduler.frameLocked());
    expectHits({250});
    ASSERT_EQ(h.sink.draws.size(), 1u);
    const double drawnAt = h.scheduler.state().OnsetMs;
    h.run(1500); // past its end: the display still shows nothing
    EXPECT_EQ(record.logCount(), 1) << "its end waits for the display";
    EXPECT_EQ(h.sink.draws.size(), 1u) << "and nothing more is drawn meanwhile";

    const double resumed = h.clock.monotonicMs();
    auto frames = [&](int ms) {
        for (int i = 0; i < ms; ++i) {
            presenter.lastFrame = h.clock.monotonicMs();
            h.run(1);
        }
    };
    h.scheduler.displayStalled(a0 + 100.0, resumed);
    h.scheduler.press(resumed + 1.0); // made while it was stopped
    frames(static_cast<int>(Scheduler::kQuietHoldStepMs) + Scheduler::kSettleMs + 1);
    const TimingIntegrity& t = h.scheduler.timingIntegrity();
    EXPECT_EQ(t.UnscoredPresentations, 1u) << "drawn at " << drawnAt << ", never seen";
    EXPECT_EQ(t.UntimedPresses, 1u);
    ASSERT_EQ(h.sink.draws.size(), 2u) << "the next is drawn";
    const double c0 = h.scheduler.state().OnsetMs;
    frames(250);
    h.scheduler.press(c0 + 250.5);
    frames(1100);
    if (h.scheduler.frameLocked()) { // taken up again at its erase: the next is the display's
        const QueuedPresentation next = presenter.queued.back();
        h.scheduler.presentationShown(next.serial, next.plannedOnsetMs);
        frames(Scheduler::kSettleMs + 1);
    }
    expectHits({250, 250});
}

} // namespace
} // namespace owl
