#include "session/frame_timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace owl {
namespace {

// A 60-Hz display whose frame 100 began at 1000 ms.
const FrameReference k60{100, 1000.0, 1000.0 / 60.0};

TEST(FrameTiming, FirstFrameAtOrAfterAPlannedTime)
{
    struct Case {
        const char* name;
        double plannedMs;
        std::uint64_t frame;
    };
    const double p = k60.periodMs;
    const std::vector<Case> cases = {
        {"exactly on a frame start", 1000.0 + 3 * p, 103},
        {"a microsecond after a frame start", 1000.0 + 3 * p + 0.002, 104},
        {"just before a frame start", 1000.0 + 3 * p - 0.01, 103},
        {"before the reference frame", 1000.0 - p + 0.5, 100},
    };
    for (const Case& c : cases) {
        const std::uint64_t frame = k60.firstFrameAtOrAfter(c.plannedMs);
        EXPECT_EQ(frame, c.frame) << c.name;
        EXPECT_GE(k60.frameStartMs(frame), c.plannedMs - 1e-3) << c.name << ": never before the plan";
        EXPECT_LT(k60.frameStartMs(frame) - c.plannedMs, p) << c.name << ": the first such frame";
    }
}

TEST(FrameTiming, ExposureIsTheNearestWholeNumberOfFramesAndAtLeastOne)
{
    struct Case {
        double exposureMs, periodMs;
        int frames;
    };
    for (const Case& c : std::vector<Case>{{500, 1000.0 / 60, 30},
                                           {300, 1000.0 / 60, 18},
                                           {100, 1000.0 / 60, 6},
                                           {24, 1000.0 / 60, 1}, // 1.44 frames
                                           {26, 1000.0 / 60, 2}, // 1.56 frames
                                           {5, 1000.0 / 60, 1},  // shorter than a frame still shows
                                           {0, 1000.0 / 60, 1},
                                           {100, 1000.0 / 144, 14},
                                           {100, 1000.0 / 75, 8}}) // 7.5 frames rounds up
        EXPECT_EQ(exposureFrames(c.exposureMs, c.periodMs), c.frames)
            << c.exposureMs << " ms at " << c.periodMs << " ms per frame";
}

TEST(FrameTiming, PlanKeepsTheScheduleAndShowsALateQueueAtTheNextFrame)
{
    const double p = k60.periodMs;
    // Queued a second ahead: on plan, 18 frames of exposure.
    FramePlan onTime = planPresentation(k60, 2000.0, 300, 1000.0);
    EXPECT_EQ(onTime.onsetFrame, k60.firstFrameAtOrAfter(2000.0));
    EXPECT_EQ(onTime.exposureFrames, 18);
    EXPECT_EQ(onTime.eraseFrame, onTime.onsetFrame + 18);
    EXPECT_FALSE(onTime.lateQueue);

    // Queued while the frame before the planned one is on screen: still in time.
    const double planned = k60.frameStartMs(110);
    FramePlan justInTime = planPresentation(k60, planned, 300, planned - p + 0.1);
    EXPECT_EQ(justInTime.onsetFrame, 110u);
    EXPECT_FALSE(justInTime.lateQueue);

    // Queued 40 ms after the planned frame began: shown at the next frame, flagged.
    FramePlan late = planPresentation(k60, planned, 300, planned + 40.0);
    EXPECT_TRUE(late.lateQueue);
    EXPECT_EQ(late.onsetFrame, k60.frameAt(planned + 40.0) + 1);
    EXPECT_EQ(late.onsetFrame, 113u);
    EXPECT_EQ(late.eraseFrame, 113u + 18);

    // Queued in the very frame it was planned for: that frame has begun, so it is late too.
    EXPECT_TRUE(planPresentation(k60, planned, 300, planned + 0.5).lateQueue);
}

TEST(FrameTiming, PlannedTimesOneIntervalApartNeverDrift)
{
    // 1000 onsets 1013 ms apart: each lands in the first frame at or after its own planned time,
    // so the error stays within one frame however long the run.
    double planned = 1100.0;
    for (int k = 0; k < 1000; ++k, planned += 1013.0) {
        const FramePlan plan = planPresentation(k60, planned, 300, planned - 900.0);
        const double lag = k60.frameStartMs(plan.onsetFrame) - planned;
        ASSERT_GE(lag, -1e-3) << k;
        ASSERT_LT(lag, k60.periodMs) << k;
    }
}

TEST(FrameTiming, FitsThePeriodFromServerPairs)
{
    // Jittery 60-Hz stamps (as a simulated vertical blank gives them) fit to the true period.
    std::vector<FrameSample> samples;
    const double jitter[] = {0.05, -0.04, 0.02, 0.0, -0.05, 0.03, 0.01, -0.02, 0.04, -0.01, 0.0, 0.02};
    for (int i = 0; i < 12; ++i)
        samples.push_back({static_cast<std::uint64_t>(500 + i), 2000.0 + i * (1000.0 / 60) + jitter[i]});
    const FrameReference ref = fitFrameReference(samples.data(), static_cast<int>(samples.size()));
    ASSERT_TRUE(ref.valid());
    EXPECT_NEAR(ref.periodMs, 1000.0 / 60, 0.01);
    EXPECT_EQ(ref.msc, 511u);

    // A server that fell behind answers for a frame again, later: its first answer is kept.
    std::vector<FrameSample> behind;
    for (const FrameSample& f : samples) {
        behind.push_back(f);
        if (f.msc == 503 || f.msc == 504)
            behind.push_back({f.msc, f.ustMs + 9.0});
    }
    const FrameReference caughtUp = fitFrameReference(behind.data(), static_cast<int>(behind.size()));
    ASSERT_TRUE(caughtUp.valid());
    EXPECT_NEAR(caughtUp.periodMs, ref.periodMs, 1e-9);
    EXPECT_EQ(caughtUp.msc, 511u);

    // Too few frames, a counter that goes back, a period no display has: no reference.
    EXPECT_FALSE(fitFrameReference(samples.data(), 1).valid());
    std::vector<FrameSample> once = {{5, 0.0}, {5, 16.0}};
    EXPECT_FALSE(fitFrameReference(once.data(), 2).valid());
    std::vector<FrameSample> back = {{5, 0.0}, {6, 16.0}, {4, 33.0}};
    EXPECT_FALSE(fitFrameReference(back.data(), 3).valid());
    std::vector<FrameSample> tooFast = {{1, 0.0}, {2, 0.1}, {3, 0.2}};
    EXPECT_FALSE(fitFrameReference(tooFast.data(), 3).valid());
}

TEST(FrameTiming, TrackerTakesFrameStartsFromTheEarliestReportsAndThePeriodFromTheRun)
{
    // A simulated 60-Hz blank: frame m starts at m * 16.666 ms; each report comes 0 to 3 ms late, and
    // one in 16 on time.
    const double nominal = 16.666;
    std::uint32_t lcg = 12345;
    auto lateness = [&] {
        lcg = lcg * 1103515245u + 12345u;
        return 3.0 * static_cast<double>((lcg >> 8) % 1000) / 1000.0;
    };
    std::vector<FrameSample> start;
    for (std::uint64_t m = 1000; m < 1060; ++m)
        start.push_back({m, static_cast<double>(m) * nominal + lateness()});
    // The run's start: the period fitted to a second of reports, which then seed the tracker.
    FrameClockTracker tracker(fitFrameReference(start.data(), static_cast<int>(start.size())));
    for (const FrameSample& s : start)
        tracker.add(s.msc, s.ustMs);
    for (std::uint64_t m = 1060; m < 3000; ++m) {
        tracker.add(m, static_cast<double>(m) * nominal + (m % 16 == 0 ? 0.0 : lateness()));
        tracker.add(m, static_cast<double>(m) * nominal + 5.0); // a second report of the same frame
        const FrameReference ref = tracker.reference();
        // The frame starts it predicts a second ahead are close to the true ones from the start, and,
        // once the run spans a few seconds, never after them by more than the least late report.
        const double error = ref.frameStartMs(m + 60) - static_cast<double>(m + 60) * nominal;
        if (m < 1200) {
            ASSERT_LT(std::abs(error), 1.0) << m;
        } else {
            ASSERT_LE(error, 0.05) << m;
            ASSERT_GT(error, -0.3) << m;
        }
    }
    EXPECT_NEAR(tracker.reference().periodMs, nominal, 0.005);
}

// The blank's lateness wanders: on time for seconds, then 8 ms late for seconds. The frame starts
// follow within half a second, so a plan 4 ms after the on-time grid is given the frame that then
// begins 8 ms after it, the first frame at or after the plan, not the one after.
TEST(FrameTiming, TrackerFollowsAWanderingLatenessWithinHalfASecond)
{
    const double nominal = 16.666;
    auto ust = [&](std::uint64_t m) {
        const double wander = m >= 1500 ? 8.0 : 0.0;
        return static_cast<double>(m) * nominal + wander + 0.3 * static_cast<double>(m % 3) / 2.0;
    };
    std::vector<FrameSample> start;
    for (std::uint64_t m = 1000; m < 1060; ++m)
        start.push_back({m, ust(m)});
    FrameClockTracker tracker(fitFrameReference(start.data(), static_cast<int>(start.size())));
    for (std::uint64_t m = 1060; m < 1560; ++m) {
        tracker.add(m, ust(m));
        const double error = tracker.reference().frameStartMs(m + 60) - ust(m + 60);
        // Frames predicted before the change are 8 ms off, as nothing could know; the period fitted
        // over the run bends a little with the step.
        if (m + 60 < 1500 || m >= 1500 + 31) {
            ASSERT_LE(error, m < 1500 ? 0.05 : 1.0) << m;
            ASSERT_GT(error, -1.0) << m;
        }
    }
    const FrameReference ref = tracker.reference();
    const double plan = 1620 * nominal + 4.0;
    EXPECT_EQ(planPresentation(ref, plan, 300, 1560 * nominal).onsetFrame, 1620u);
}

} // namespace
} // namespace owl
