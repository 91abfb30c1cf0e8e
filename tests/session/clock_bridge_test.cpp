#include "session/clock_bridge.h"

#include <gtest/gtest.h>

#include <cmath>

namespace owl {
namespace {

// A source clock that runs fast against the target by ppm and sits offsetMs behind it, as
// CLOCK_MONOTONIC_RAW does against a CLOCK_MONOTONIC that NTP slews.
struct DriftingClocks {
    double targetMs = 1000.0;
    double ppm = 0.0;
    double offsetMs = 0.0;
    double source() const { return (targetMs - offsetMs) * (1.0 + ppm * 1e-6); }
    double sourceAt(double target) const { return (target - offsetMs) * (1.0 + ppm * 1e-6); }
};

TEST(ClockBridge, ReadingKeepsTheNarrowestBracket)
{
    // Reads of the target: the second try is interrupted for 5 ms between its two reads.
    const double reads[] = {0.0, 0.01, 10.0, 15.0, 20.0, 20.002};
    int n = 0;
    double source = 100.0;
    const ClockReading r = readClocks([&source] { return source += 1.0; }, [&] { return reads[n++]; }, 3);
    EXPECT_NEAR(r.spreadMs, 0.002, 1e-9);
    EXPECT_NEAR(r.targetMs, 20.001, 1e-9);
    EXPECT_DOUBLE_EQ(r.sourceMs, 103.0);
}

TEST(ClockBridge, ConvertsWithinATenthOfAMillisecondAtTheSteepestSlew)
{
    for (const double ppm : {-500.0, -20.0, 0.0, 35.0, 500.0}) {
        DriftingClocks clocks;
        clocks.ppm = ppm;
        clocks.offsetMs = -210.0;
        ClockBridge bridge;
        EXPECT_FALSE(bridge.valid());
        // Ten minutes, a reading every frame of 20 ms, each converting a time that lies up to a
        // frame and a half before it (a presentation reported late).
        double worst = 0.0;
        for (double t = 1000.0; t < 601000.0; t += 20.0) {
            clocks.targetMs = t;
            bridge.update({clocks.source(), t, 0.0});
            const double shownAt = t - 30.0;
            ASSERT_TRUE(bridge.freshFor(clocks.sourceAt(shownAt)));
            worst = std::max(worst, std::fabs(bridge.toTargetMs(clocks.sourceAt(shownAt)) - shownAt));
        }
        EXPECT_LE(worst, 0.1) << ppm << " ppm";
        EXPECT_NEAR(bridge.driftMs(), -600000.0 * ppm * 1e-6, 0.05) << ppm << " ppm";
    }
}

TEST(ClockBridge, AnOldReadingIsNotFreshAndIdentityIsAlways)
{
    ClockBridge bridge;
    bridge.update({5000.0, 5210.0, 0.001});
    EXPECT_DOUBLE_EQ(bridge.toTargetMs(5010.0), 5220.0);
    EXPECT_TRUE(bridge.freshFor(5099.0));
    EXPECT_FALSE(bridge.freshFor(5101.0));
    EXPECT_FALSE(bridge.freshFor(4899.0));
    const ClockBridge same = ClockBridge::identity();
    EXPECT_TRUE(same.valid());
    EXPECT_TRUE(same.freshFor(1e9));
    EXPECT_DOUBLE_EQ(same.toTargetMs(123.25), 123.25);
}

TEST(PresentedFrameCounter, CountsBySequenceOrByTime)
{
    struct Case {
        const char* name;
        std::vector<std::pair<double, std::uint64_t>> presented;
        std::vector<std::uint64_t> frames;
    };
    const std::vector<Case> cases = {
        // weston's software back ends: no sequence, frames every 19.6 ms though 60 Hz is announced.
        {"no sequence, slower than announced", {{0, 0}, {19.6, 0}, {39.3, 0}, {58.8, 0}}, {1, 2, 3, 4}},
        {"no sequence, one frame skipped", {{0, 0}, {16.7, 0}, {50.1, 0}, {66.8, 0}}, {1, 2, 4, 5}},
        {"sequence counts", {{0, 500}, {16.7, 501}, {50.0, 503}, {66.7, 504}}, {1, 2, 4, 5}},
        {"the same frame twice", {{0, 0}, {16.7, 0}, {16.7, 0}, {33.4, 0}}, {1, 2, 2, 3}},
        {"a sequence that jumps back is not a count", {{0, 9}, {16.7, 3}, {33.4, 4}}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        PresentedFrameCounter counter(16.67);
        std::vector<std::uint64_t> frames;
        for (const auto& [t, seq] : c.presented)
            frames.push_back(counter.add(t, seq));
        EXPECT_EQ(frames, c.frames) << c.name;
    }
}

TEST(PresentedFrameCounter, MedianInterval)
{
    EXPECT_DOUBLE_EQ(medianIntervalMs({}), 0.0);
    EXPECT_DOUBLE_EQ(medianIntervalMs({5.0}), 0.0);
    EXPECT_NEAR(medianIntervalMs({0.0, 19.6, 39.2, 100.0, 119.6}), 19.6, 1e-9);
}

} // namespace
} // namespace owl
