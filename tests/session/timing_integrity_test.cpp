/*
 * Checks how the onset, erase and end of a presentation are judged against their planned times,
 * and how a run adds these judgements up. The tests take one on-plan timing, shift its moments and
 * hand it to largestDeviation, which picks the worst moment, or to TimingIntegrity::add, which
 * counts irregular presentations and remembers the worst.
 */
#include "session/timing_integrity.h"

#include <gtest/gtest.h>

namespace owl {
namespace {

// A presentation planned at 1000 ms with 500-ms exposure and 1500 ms to the next onset.
PresentationTiming onPlan()
{
    PresentationTiming t;
    t.trialNo = 7;
    t.elapsedS = 12;
    t.plannedOnsetMs = 1000.0;
    t.onsetMs = 1000.0;
    t.exposureEndMs = 1500.0;
    t.exposureMs = 500;
    t.endMs = 2500.0;
    t.intervalMs = 1500;
    return t;
}

TEST(TimingIntegrity, EachMomentIsMeasuredAgainstItsOwnPlanAndOnlyBeyond50MsIsIrregular)
{
    struct Case {
        const char* name;
        double onsetLate, exposureEndLate, endLate;
        bool irregular;
        TimingPoint worst;
        double worstMs;
    };
    // The 50 ms limit is exclusive and looks at the size of the deviation: 1050 against 1000 stays
    // regular, 50.1 counts, and so does the early erase, whose -60 keeps its sign.
    const Case cases[] = {
        {"on plan", 0, 0, 0, false, TimingPoint::Onset, 0},
        {"a frame late at onset, the rest follows", 16.7, 16.7, 16.7, false, TimingPoint::Onset, 16.7},
        {"onset exactly 50 ms late", 50, 50, 50, false, TimingPoint::Onset, 50},
        {"onset 50.1 ms late", 50.1, 50.1, 50.1, true, TimingPoint::Onset, 50.1},
        {"erased 3 s late", 0, 3000, 3000, true, TimingPoint::ExposureEnd, 3000},
        {"erased early", 0, -60, 0, true, TimingPoint::ExposureEnd, -60},
        {"ended 1.2 s late", 0, 0, 1200, true, TimingPoint::End, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresentationTiming t = onPlan();
        t.onsetMs += c.onsetLate;
        t.exposureEndMs += c.exposureEndLate;
        t.endMs += c.endLate;
        const TimingDeviation d = largestDeviation(t);
        EXPECT_EQ(d.point, c.worst);
        EXPECT_NEAR(d.ms, c.worstMs, 1e-9);
        TimingIntegrity run;
        run.add(t);
        EXPECT_EQ(run.Irregular, c.irregular ? 1u : 0u);
    }
}

TEST(TimingIntegrity, AnEraseNeverSeenIsNotTakenForAnEarlyOne)
{
    PresentationTiming t = onPlan();
    // Zero stands for no erase seen. Taken as a time it would give 0 - 1500 = -1500 ms and make
    // the presentation irregular.
    t.exposureEndMs = 0.0;
    EXPECT_EQ(largestDeviation(t).ms, 0.0);
}

TEST(TimingIntegrity, TheWorstPresentationKeepsItsNumberAndTime)
{
    TimingIntegrity run;
    PresentationTiming t = onPlan();
    run.add(t);
    t.trialNo = 8;
    t.elapsedS = 14;
    t.endMs += 3400.0;
    run.add(t);
    t.trialNo = 9;
    t.endMs = 2500.0 + 80.0;
    // 80 ms late is irregular too, but less than 3400, so trial 8 stays the worst.
    run.add(t);
    EXPECT_EQ(run.Presentations, 3u);
    EXPECT_EQ(run.Irregular, 2u);
    EXPECT_EQ(run.WorstTrialNo, 8);
    EXPECT_EQ(run.WorstElapsedS, 14);
    EXPECT_DOUBLE_EQ(run.WorstDeviationMs, 3400.0);
}

} // namespace
} // namespace owl
