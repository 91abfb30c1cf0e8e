/*
 * Checks the random generator, the mapping of draws and seeds, and the sequences that
 * buildSequence makes from conditions and a seed. The build seeds the generator it is given and
 * leaves it advanced, so equal seeds give equal sequences and also the same starting point for
 * whatever draws next. The tests count flags, places and exposures over the 500 entries, and then
 * try conditions outside their limits.
 */
#include "session/sequence_builder.h"
#include "settings/presets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

namespace owl {
namespace {

TaskConditions preset(int id)
{
    TaskConditions c;
    applyPreset(c, id);
    return c;
}

int targetCount(const Sequence& s)
{
    // The flags are 0 or 1, so their sum is the number of targets.
    return std::accumulate(s.TargetFlags.begin(), s.TargetFlags.end(), 0);
}

TEST(RandomGenerator, KnownOutputsOfTheLinearCongruentialFormula)
{
    RandomGenerator g(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724};
    for (int value : expected) {
        EXPECT_EQ(g.next(), value);
    }
    // The largest 32-bit seed: the state may wrap around, but the outputs must stay within
    // 0..kMax.
    RandomGenerator big(0xFFFFFFFFu);
    for (int i = 0; i < 100000; ++i) {
        const int r = big.next();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, RandomGenerator::kMax);
    }
}

TEST(SequenceIndex, MapsTheFullRangeOntoTheTable)
{
    EXPECT_EQ(sequenceIndex(0), 0);
    // 66 x 500 / 32767 is just over 1, so 66 is the first draw to reach entry 1; 65 still gives 0.
    EXPECT_EQ(sequenceIndex(66), 1);
    EXPECT_EQ(sequenceIndex(32766), 499);
    EXPECT_EQ(sequenceIndex(32767), 499); // 500 would overrun
    // The seed is the remainder by 32767, brought into the range from 0 up: 3 x 32767 + 5 leaves
    // 5, and -1 becomes 32766.
    EXPECT_EQ(sequenceSeed(32767 * 3 + 5), 5u);
    EXPECT_EQ(sequenceSeed(-1), 32766u);
}

TEST(BuildSequence, TargetRateGivesExactlyFiveTimesItsValueTargets)
{
    // One percent of 500 entries is 5 targets. Rates outside 0..100 count as the nearest limit, so
    // 150 gives 500 and -5 gives 0.
    const struct {
        int rate;
        int targets;
    } cases[] = {{0, 0}, {1, 5}, {25, 125}, {50, 250}, {99, 495}, {100, 500}, {150, 500}, {-5, 0}};
    for (const auto& tc : cases) {
        for (std::uint32_t seed : {0u, 7u, 32766u}) {
            TaskConditions c = preset(2);
            c.TargetRate = tc.rate;
            RandomGenerator g;
            EXPECT_EQ(targetCount(buildSequence(c, seed, g)), tc.targets)
                << "rate " << tc.rate << " seed " << seed;
        }
    }
}

TEST(BuildSequence, SameSeedSameSequenceAndTheGeneratorContinues)
{
    const TaskConditions c = preset(12);
    RandomGenerator a, b;
    const Sequence first = buildSequence(c, 1234, a);
    const Sequence second = buildSequence(c, 1234, b);
    EXPECT_EQ(first, second);
    EXPECT_EQ(a.state(), b.state());
    RandomGenerator other;
    EXPECT_NE(buildSequence(c, 1235, other).TargetFlags, first.TargetFlags);
    // The build draws a fixed number of values, so cues that follow it start from a fixed point:
    // 2 discarded, 1 + 2x10000 flags, at most 100 for the place, 1 + 2x10000 positions,
    // 500 intervals and 1 + 2x10000 interval exchanges.
    RandomGenerator count(1234);
    // 60507 draws in all. The single 1 between the larger terms is the place, which takes one draw
    // here because the grid has one cell.
    for (int i = 0; i < 2 + 20001 + 1 + 20001 + 500 + 20001; ++i) {
        count.next();
    }
    RandomGenerator fresh;
    TaskConditions oneCell = c;
    oneCell.PositionNum = 1; // d = r x 1 / 32767 is 0 at the first draw unless r is 32767
    buildSequence(oneCell, 1234, fresh);
    // Comparing states catches a draw too many or too few anywhere in the build. Such a change
    // would shift the sound cues that draw from the same generator afterwards.
    EXPECT_EQ(fresh.state(), count.state());
}

TEST(BuildSequence, Preset12IntervalsStayWithin1500Plus325Minus325)
{
    RandomGenerator g;
    const Sequence s = buildSequence(preset(12), 99, g);
    const auto [lo, hi] = std::minmax_element(s.Intervals.begin(), s.Intervals.end());
    EXPECT_GE(*lo, 1500 - 325);
    EXPECT_LE(*hi, 1500 + 325);
    EXPECT_LT(*lo, 1500 - 250); // the jitter is really spread over the range
    EXPECT_GT(*hi, 1500 + 250);
    RandomGenerator g25;
    const Sequence s25 = buildSequence(preset(25), 99, g25);
    const auto [lo25, hi25] = std::minmax_element(s25.Intervals.begin(), s25.Intervals.end());
    EXPECT_GE(*lo25, 1000 - 125);
    EXPECT_LE(*hi25, 1000 + 125);
}

TEST(BuildSequence, Preset26ExposureListCycles599DownTo200)
{
    RandomGenerator g;
    const Sequence s = buildSequence(preset(26), 5, g);
    std::map<int, int> counts;
    for (int v : s.AppearTimes) {
        ++counts[v];
    }
    std::set<int> expected{599};
    for (int v = 580; v >= 200; v -= 20) {
        expected.insert(v);
    }
    ASSERT_EQ(expected.size(), 21u);
    std::set<int> seen;
    for (const auto& [v, n] : counts) {
        seen.insert(v);
    }
    EXPECT_EQ(seen, expected);
    // 500 entries over a 21-value cycle: every value 23 or 24 times.
    for (const auto& [v, n] : counts) {
        // 500 = 23 x 21 + 17, so 17 of the values appear 24 times and the other 4 appear 23 times.
        EXPECT_TRUE(n == 23 || n == 24) << v << " appears " << n;
    }
    EXPECT_FALSE(std::is_sorted(s.AppearTimes.rbegin(), s.AppearTimes.rend())); // shuffled
    RandomGenerator off;
    const Sequence none = buildSequence(preset(2), 5, off);
    // Without random exposure the list is filled with 0.
    EXPECT_TRUE(std::all_of(none.AppearTimes.begin(), none.AppearTimes.end(), [](int v) { return v == 0; }));
}

TEST(BuildSequence, FigureTaskUsesEveryCellInTurn)
{
    TaskConditions c = preset(4); // 4 x 4
    RandomGenerator g;
    const Sequence s = buildSequence(c, 3, g);
    std::map<int, int> perCell;
    for (int p : s.Positions) {
        ++perCell[p];
    }
    // A cell that is never used has no key in the map, so the size has to be checked before the
    // counts.
    ASSERT_EQ(perCell.size(), 16u);
    for (const auto& [p, n] : perCell) {
        // 500 = 31 x 16 + 4: four cells are used 32 times and the other twelve 31 times.
        EXPECT_TRUE(n == 31 || n == 32) << p;
    }
}

TEST(BuildSequence, PlaceTaskPutsTargetsAndOnlyTargetsAtTheTargetPosition)
{
    for (int n = 1; n <= 5; ++n) {
        TaskConditions c = preset(2);
        c.TaskType = 1;
        c.PositionNum = static_cast<std::uint16_t>(n);
        RandomGenerator g;
        const Sequence s = buildSequence(c, 11, g);
        ASSERT_GE(s.TargetPosition, 0);
        ASSERT_LT(s.TargetPosition, n * n);
        for (int i = 0; i < kSequenceLength; ++i) {
            // With a single cell the non-targets have to share the target's place, so the rule
            // tested in the other branch cannot hold.
            if (n == 1) {
                EXPECT_EQ(s.Positions[i], 0);
            } else {
                EXPECT_EQ(s.Positions[i] == s.TargetPosition, s.TargetFlags[i] == 1)
                    << "N " << n << " entry " << i;
                EXPECT_LT(s.Positions[i], n * n);
            }
        }
    }
}

TEST(BuildSequence, ConditionsOutsideTheirLimitsDoNotBreakTheBuild)
{
    // Grid sizes below and above the usual 1 to 5, combined with a task type that is neither
    // figure nor place.
    for (int n : {0, 6, 65535}) {
        for (std::uint16_t task : {0, 1, 7}) {
            TaskConditions c = preset(2);
            c.PositionNum = static_cast<std::uint16_t>(n);
            c.TaskType = task;
            c.TargetRandom = 400;
            RandomGenerator g;
            const Sequence s = buildSequence(c, 1, g);
            for (int p : s.Positions) {
                ASSERT_GE(p, 0);
                // The largest grid is 5 x 5, so a place of 25 or more would lie outside it,
                // whatever size was asked for.
                ASSERT_LT(p, 25);
            }
        }
    }
}

} // namespace
} // namespace owl
