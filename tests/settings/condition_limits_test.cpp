/*
 * Checks how clampConditions brings task conditions within their limits and reports what it
 * changed. Single values are first moved to the nearest end of their range; then TargetInterval is
 * raised if the shortest time from one onset to the next, as given by shortestOnsetToOnset, would
 * fall below 500 ms. The result holds a corrected copy and an ordered list of changes, from which
 * messages() makes the Japanese texts. The tests also hold that clamping twice changes nothing
 * more and that presets and defaults pass unchanged.
 */
#include "settings/condition_limits.h"

#include "settings/presets.h"

#include <gtest/gtest.h>

namespace owl {
namespace {

TEST(ConditionLimits, ValuesOutsideTheLimitsGoToTheNearestSafeValue)
{
    // Captureless lambdas convert to these plain function pointers, so one table can set and check
    // a different field in each row.
    struct Case {
        const char* name;
        void (*set)(TaskConditions&);
        bool (*check)(const TaskConditions&);
        const char* message;
    };
    const Case cases[] = {
        {"PositionNum 0", [](TaskConditions& c) { c.PositionNum = 0; },
         [](const TaskConditions& c) { return c.PositionNum == 1; },
         "PositionNum=0 は範囲外のため 1 にしました"},
        {"PositionNum 7", [](TaskConditions& c) { c.PositionNum = 7; },
         [](const TaskConditions& c) { return c.PositionNum == 5; },
         "PositionNum=7 は範囲外のため 5 にしました"},
        {"TargetRate 150", [](TaskConditions& c) { c.TargetRate = 150; },
         [](const TaskConditions& c) { return c.TargetRate == 100; },
         "TargetRate=150 は範囲外のため 100 にしました"},
        {"TargetRate -5", [](TaskConditions& c) { c.TargetRate = -5; },
         [](const TaskConditions& c) { return c.TargetRate == 0; },
         "TargetRate=-5 は範囲外のため 0 にしました"},
        {"TargetRandom 250", [](TaskConditions& c) { c.TargetRandom = 250; },
         [](const TaskConditions& c) { return c.TargetRandom == 199; },
         "TargetRandom=250 は範囲外のため 199 にしました"},
        {"TotalTaskTime -600", [](TaskConditions& c) { c.TotalTaskTime = -600; },
         [](const TaskConditions& c) { return c.TotalTaskTime == 1; },
         "TotalTaskTime=-600 は範囲外のため 1 にしました"},
        {"TotalTaskTime 2 h", [](TaskConditions& c) { c.TotalTaskTime = 7200; },
         [](const TaskConditions& c) { return c.TotalTaskTime == 3600; },
         "TotalTaskTime=7200 は範囲外のため 3600 にしました"},
        {"TargetAppear 0",
         [](TaskConditions& c) {
             c.TargetAppear = 0;
             // With the end time at 1 as well, the exposure's step from 0 to 1 is the only change,
             // as the loop below demands exactly one message.
             c.AutoAppearEndTime = 1;
         },
         [](const TaskConditions& c) { return c.TargetAppear == 1; },
         "TargetAppear=0 は範囲外のため 1 にしました"},
        {"AutoAppearEndTime 0", [](TaskConditions& c) { c.AutoAppearEndTime = 0; },
         [](const TaskConditions& c) { return c.AutoAppearEndTime == 1; },
         "AutoAppearEndTime=0 は範囲外のため 1 にしました"},
        {"AutoAppearStart -1", [](TaskConditions& c) { c.AutoAppearStart = -1; },
         [](const TaskConditions& c) { return c.AutoAppearStart == 0; },
         "AutoAppearStart=-1 は範囲外のため 0 にしました"},
        // Stored in the result file as signed 32-bit numbers, which its reader takes only from 0.
        {"CommissionTime 2^32-1", [](TaskConditions& c) { c.CommissionTime = 4294967295u; },
         [](const TaskConditions& c) { return c.CommissionTime == 2147483647u; },
         "CommissionTime=4294967295 は範囲外のため 2147483647 にしました"},
        {"AreaStartTime 2^31", [](TaskConditions& c) { c.AreaStartTime = 2147483648u; },
         [](const TaskConditions& c) { return c.AreaStartTime == 2147483647u; },
         "AreaStartTime=2147483648 は範囲外のため 2147483647 にしました"},
        {"AreaStopTime 2^32-1", [](TaskConditions& c) { c.AreaStopTime = 4294967295u; },
         [](const TaskConditions& c) { return c.AreaStopTime == 2147483647u; },
         "AreaStopTime=4294967295 は範囲外のため 2147483647 にしました"},
        {"MonitorSize 2^32-1", [](TaskConditions& c) { c.MonitorSize = 4294967295u; },
         [](const TaskConditions& c) { return c.MonitorSize == 2147483647u; },
         "MonitorSize=4294967295 は範囲外のため 2147483647 にしました"},
        {"ReptCalcSession 2^32-1", [](TaskConditions& c) { c.ReptCalcSession = 4294967295u; },
         [](const TaskConditions& c) { return c.ReptCalcSession == 60; },
         "ReptCalcSession=4294967295 は範囲外のため 60 にしました"},
    };
    for (const Case& k : cases) {
        // These defaults leave room for the onset rule, so a row yields just its own message. Even
        // with TargetRandom cut to 199 the shortest onset is 1500 + 4000 − 4000 × 199 / 200 = 1520
        // ms, well above 500.
        TaskConditions c; // defaults: 1500 ms exposure, 4000 ms interval, 25 % jitter
        k.set(c);
        const ClampedConditions clamped = clampConditions(c);
        c = clamped.conditions;
        const auto messages = clamped.messages();
        EXPECT_TRUE(k.check(c)) << k.name;
        // An ASSERT, because messages[0] is read next and an empty list would make that access
        // invalid.
        ASSERT_EQ(messages.size(), 1u) << k.name << ": " << (messages.empty() ? "" : messages.back());
        EXPECT_EQ(messages[0], k.message) << k.name;
        EXPECT_TRUE(clampConditions(c).changes.empty()) << k.name << ": a second clamp changes nothing";
    }
}

TEST(ConditionLimits, ZeroIntervalIsRaisedToKeepTheShortestOnsetAt500ms)
{
    TaskConditions c;
    c.TargetAppear = 200;
    c.TargetInterval = 0;
    c.TargetRandom = 50;
    const ClampedConditions clamped = clampConditions(c);
    c = clamped.conditions;
    const auto messages = clamped.messages();
    ASSERT_EQ(messages.size(), 2u);
    // Changes are recorded step by step: the range step turns 0 into 1 and the onset step starts
    // from that 1, so the old value here is 1 and not the caller's 0.
    EXPECT_EQ(clamped.changes[1], (ConditionChange{"TargetInterval", 1, 400, true}));
    EXPECT_EQ(messages[0], "TargetInterval=0 は範囲外のため 1 にしました");
    // 200 + I × (1 − 0.25) ≥ 500 → I = 400.
    EXPECT_EQ(c.TargetInterval, 400);
    EXPECT_EQ(messages[1], "TargetInterval=1 は最短の提示間隔が 500ms 未満になるため 400 にしました");
    EXPECT_EQ(shortestOnsetToOnset(c), 500);
}

TEST(ConditionLimits, ShortestOnsetRuleFindsTheLeastInterval)
{
    struct Case {
        std::int32_t appear, interval, random, expected;
    };
    // TargetRandom counts in 200ths of the interval, and the part that may vanish is rounded up.
    // For the last row an interval of 1 gives 499 + 1 − ceil(0.5) = 499, just too short, so 2 is
    // needed.
    const Case cases[] = {
        {100, 100, 0, 400},  // no jitter: 100 + 400
        {1, 10, 199, 99800}, // almost all of the interval may vanish: 1 + 99800 / 200 = 500
        {300, 100, 50, 267}, // 300 + 267 − ceil(267 × 50 / 200) = 300 + 267 − 67 = 500
        {499, 1, 100, 2},    // 499 + 2 − 1
    };
    for (const Case& k : cases) {
        TaskConditions c;
        c.TargetAppear = k.appear;
        c.AutoAppearEndTime = 1;
        c.TargetInterval = k.interval;
        c.TargetRandom = k.random;
        c = clampConditions(c).conditions;
        EXPECT_EQ(c.TargetInterval, k.expected) << k.appear << "/" << k.interval << "/" << k.random;
        EXPECT_GE(shortestOnsetToOnset(c), 500);
        // One step down is enough to prove the minimum: with TargetRandom below 200, shortening
        // the interval never lengthens the shortest onset. In the third row 266 gives 300 + 266 −
        // ceil(66.5) = 499.
        c.TargetInterval -= 1;
        EXPECT_LT(shortestOnsetToOnset(c), 500) << "the interval found is the least that works";
    }
}

TEST(ConditionLimits, PresetsAndDefaultsAreAlreadySafe)
{
    // Id 5 has no preset of its own and stands for the common values, which must pass too.
    for (int id : {1, 2, 3, 4, 11, 12, 13, 21, 22, 23, 24, 25, 26, 5}) {
        TaskConditions c;
        applyPreset(c, id);
        EXPECT_TRUE(clampConditions(c).changes.empty()) << id;
    }
    TaskConditions d;
    EXPECT_TRUE(clampConditions(d).changes.empty());
    // Preset 12: 1500 ms ± 325 ms; preset 25: 1000 ms ± 125 ms.
    applyPreset(d, 12);
    // The 1500 is exposure 200 plus interval 1300, and the jitter is 1300 × 50 / 200 = 325, which
    // leaves 1175 ms.
    EXPECT_EQ(shortestOnsetToOnset(d), 1500 - 325);
    applyPreset(d, 25);
    // Here 500 + 500 = 1000 and 500 × 50 / 200 = 125, which leaves 875 ms.
    EXPECT_EQ(shortestOnsetToOnset(d), 1000 - 125);
}

TEST(ConditionLimits, EveryChangedValueIsListedInOrder)
{
    TaskConditions c;
    c.PositionNum = 9;
    c.TargetRate = 101;
    c.TargetRandom = 300;
    c.TotalTaskTime = 0;
    c.CommissionTime = 4294967295u;
    c.ReptCalcSession = 4294967295u;
    const ClampedConditions clamped = clampConditions(c);
    std::vector<std::string> keys;
    for (const ConditionChange& change : clamped.changes)
        keys.push_back(change.key);
    // Comparing whole vectors checks order and count together. TargetInterval must be absent: the
    // default 4000 ms still satisfies the onset rule once TargetRandom is 199.
    EXPECT_EQ(keys, (std::vector<std::string>{"PositionNum", "TargetRate", "TargetRandom", "TotalTaskTime",
                                              "CommissionTime", "ReptCalcSession"}));
    // The corrected values are in clamped.conditions; a caller who wants them has to copy them
    // back, as the tests above do.
    EXPECT_EQ(c.PositionNum, 9) << "the input is left as it was";
}

} // namespace
} // namespace owl
