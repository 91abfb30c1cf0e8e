#include "session/sequence_builder.h"

#include <algorithm>
#include <utility>

namespace owl {

namespace {

constexpr int kShuffles = 10000;

int drawIndex(RandomGenerator& generator)
{
    return sequenceIndex(generator.next());
}

template <typename Table> void shuffle(Table& table, RandomGenerator& generator)
{
    std::swap(table[0], table[drawIndex(generator)]);
    for (int n = 0; n < kShuffles; ++n) {
        const int a = drawIndex(generator);
        const int b = drawIndex(generator);
        std::swap(table[a], table[b]);
    }
}

} // namespace

int sequenceIndex(int r)
{
    // r x 500 stays below 2^24, so 32-bit arithmetic is exact here.
    return std::min(kSequenceLength - 1, r * kSequenceLength / RandomGenerator::kMax);
}

std::uint32_t sequenceSeed(std::int64_t wallClockSeconds)
{
    const std::int64_t m = wallClockSeconds % RandomGenerator::kMax;
    return static_cast<std::uint32_t>(m < 0 ? m + RandomGenerator::kMax : m);
}

Sequence buildSequence(const TaskConditions& c, std::uint32_t seed, RandomGenerator& generator)
{
    Sequence s;
    generator.seed(seed);
    generator.next();
    generator.next();

    // Target flags: exactly TargetRate x 5 of the 500 entries.
    const int rate = std::clamp<int>(c.TargetRate, 0, 100);
    const int targets = rate * kSequenceLength / 100;
    for (int i = 0; i < targets; ++i) {
        s.TargetFlags[i] = 1;
    }

    // Random-exposure list: steps of 20 ms down from TargetAppear, never TargetAppear itself.
    if (c.RandomAppearSw != 0) {
        std::int32_t v = c.TargetAppear;
        for (int i = 0; i < kSequenceLength; ++i) {
            s.AppearTimes[i] = (v == c.TargetAppear) ? c.TargetAppear - 1 : v;
            v -= 20;
            if (v < c.AutoAppearEndTime) {
                v = c.TargetAppear;
            }
        }
    }

    shuffle(s.TargetFlags, generator);
    if (c.RandomAppearSw != 0) {
        // Only the exchanges: the list is not first exchanged with a random entry.
        for (int n = 0; n < kShuffles; ++n) {
            const int a = drawIndex(generator);
            const int b = drawIndex(generator);
            std::swap(s.AppearTimes[a], s.AppearTimes[b]);
        }
    }

    const int n = std::clamp<int>(c.PositionNum, 1, 5);
    const int cells = n * n;
    int d = cells;
    for (int draws = 0; draws < 100 && !(d >= 0 && d < cells); ++draws) {
        d = static_cast<int>(static_cast<long long>(generator.next()) * cells / RandomGenerator::kMax);
    }
    s.TargetPosition = (d >= 0 && d < cells) ? d : 0;

    if (c.TaskType == 0) {
        for (int i = 0; i < kSequenceLength; ++i) {
            s.Positions[i] = i % cells;
        }
    } else if (c.TaskType == 1) {
        // Non-targets cycle through the other positions; with one cell there is no other.
        int p = 0;
        for (int i = 0; i < kSequenceLength; ++i) {
            if (cells > 1 && p == s.TargetPosition) {
                p = (p + 1) % cells;
            }
            s.Positions[i] = p;
            p = (p + 1) % cells;
        }
        for (int i = 0; i < kSequenceLength; ++i) {
            if (s.TargetFlags[i] == 1) {
                s.Positions[i] = s.TargetPosition;
            }
        }
    }

    // Positions and flags are exchanged together, so each presentation keeps its flag and place.
    {
        auto exchange = [&s](int a, int b) {
            std::swap(s.Positions[a], s.Positions[b]);
            std::swap(s.TargetFlags[a], s.TargetFlags[b]);
        };
        exchange(0, drawIndex(generator));
        for (int k = 0; k < kShuffles; ++k) {
            const int a = drawIndex(generator);
            const int b = drawIndex(generator);
            exchange(a, b);
        }
    }

    const long long jitter = static_cast<long long>(c.TargetRandom) * c.TargetInterval / 100;
    for (int i = 0; i < kSequenceLength; ++i) {
        const long long r = generator.next();
        // C++ division truncates toward zero, as the jitter formula wants.
        s.Intervals[i] = static_cast<std::int32_t>(static_cast<long long>(c.TargetAppear) + c.TargetInterval +
                                                   (r - 16383) * jitter / RandomGenerator::kMax);
    }
    shuffle(s.Intervals, generator);
    return s;
}

} // namespace owl
