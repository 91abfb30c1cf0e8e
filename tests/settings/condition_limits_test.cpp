/*
 * Checks how test conditions from a settings file are brought into their allowed ranges.
 * clampConditions returns corrected conditions together with a list of changes, from which
 * messages() builds the Japanese texts shown to the user. Single values are clamped first; then
 * the interval is raised if jitter could bring two onsets closer than 500 ms, which
 * shortestOnsetToOnset computes. The tests compare values, messages and order, and clamp again to
 * see that a corrected set stays as it is.
 */
#include "settings/condition_limits.h"

#include "settings/presets.h"

#include <gtest/gtest.h>

namespace owl {
namespace {

TEST(ConditionLimits, ValuesOutsideTheLimitsGoToTheNearestSafeValue)
{
    // A row puts one field out of range through set, and names the value and the full message
    // expected. Both members are plain function pointers, so the lambdas in the table must not
    // capture anything.
    struct Case {
        const char* name;
        void (*set)(TaskConditions&);
        bool (*check)(const TaskConditions&);
        const char* message;
    };
    const Case cases[] = {
        {"PositionNum 0", [](TaskConditions& c) { c.PositionNum = 0; },
         [](const TaskConditions& c) { return c.PositionNum == 1; },
         "設定ファイルの「分割数」（PositionNum）の 0 は 1〜5 の外のため 1 にしました"},
        {"PositionNum 7", [](TaskConditions& c) { c.PositionNum = 7; },
         [](const TaskConditions& c) { return c.PositionNum == 5; },
         "設定ファイルの「分割数」（PositionNum）の 7 は 1〜5 の外のため 5 にしました"},
        {"TargetRate 150", [](TaskConditions& c) { c.TargetRate = 150; },
         [](const TaskConditions& c) { return c.TargetRate == 100; },
         "設定ファイルの「標的の割合」（TargetRate）の 150 % は 0〜100 % の外のため 100 % にしました"},
        {"TargetRate -5", [](TaskConditions& c) { c.TargetRate = -5; },
         [](const TaskConditions& c) { return c.TargetRate == 0; },
         "設定ファイルの「標的の割合」（TargetRate）の -5 % は 0〜100 % の外のため 0 % にしました"},
        {"TargetRandom 250", [](TaskConditions& c) { c.TargetRandom = 250; },
         [](const TaskConditions& c) { return c.TargetRandom == 199; },
         "設定ファイルの「待ち時間のばらつき」（TargetRandom）の 250 % は 0〜199 % の外のため 199 % "
         "にしました"},
        {"TotalTaskTime -600", [](TaskConditions& c) { c.TotalTaskTime = -600; },
         [](const TaskConditions& c) { return c.TotalTaskTime == 1; },
         "設定ファイルの「検査時間」（TotalTaskTime）の -600 秒 は 1〜3600 秒 の外のため 1 秒 にしました"},
        {"TotalTaskTime 2 h", [](TaskConditions& c) { c.TotalTaskTime = 7200; },
         [](const TaskConditions& c) { return c.TotalTaskTime == 3600; },
         "設定ファイルの「検査時間」（TotalTaskTime）の 7200 秒 は 1〜3600 秒 の外のため 3600 秒 にしました"},
        {"TargetAppear 0",
         [](TaskConditions& c) {
             // The exposure is raised to 1 ms, so the shortest exposure is set to 1 as well and
             // does not exceed it. The row allows exactly one message.
             c.TargetAppear = 0;
             c.AutoAppearEndTime = 1;
         },
         [](const TaskConditions& c) { return c.TargetAppear == 1; },
         "設定ファイルの「提示時間」（TargetAppear）の 0 ms は 1〜600000 ms の外のため 1 ms にしました"},
        {"AutoAppearEndTime 0", [](TaskConditions& c) { c.AutoAppearEndTime = 0; },
         [](const TaskConditions& c) { return c.AutoAppearEndTime == 1; },
         "設定ファイルの「最短提示時間」（AutoAppearEndTime）の 0 ms は 1〜600000 ms の外のため 1 ms "
         "にしました"},
        {"AutoAppearStart -1", [](TaskConditions& c) { c.AutoAppearStart = -1; },
         [](const TaskConditions& c) { return c.AutoAppearStart == 0; },
         "設定ファイルの「短くし始める分」（AutoAppearStart）の -1 分 は 0〜59 分 の外のため 0 分 "
         "にしました"},
        // Stored in the result file as signed 32-bit numbers, which its reader takes only from 0.
        {"CommissionTime 2^32-1", [](TaskConditions& c) { c.CommissionTime = 4294967295u; },
         [](const TaskConditions& c) { return c.CommissionTime == 2147483647u; },
         "設定ファイルの「お手つきとする反応」（CommissionTime）の 4294967295 ms "
         "は結果ファイルに残せる値より大きいため 2147483647 ms にしました"},
        {"AreaStartTime 2^31", [](TaskConditions& c) { c.AreaStartTime = 2147483648u; },
         [](const TaskConditions& c) { return c.AreaStartTime == 2147483647u; },
         "設定ファイルの「分析区間の始め」（AreaStartTime）の 2147483648 秒 "
         "は結果ファイルに残せる値より大きいため 2147483647 秒 にしました"},
        {"AreaStopTime 2^32-1", [](TaskConditions& c) { c.AreaStopTime = 4294967295u; },
         [](const TaskConditions& c) { return c.AreaStopTime == 2147483647u; },
         "設定ファイルの「分析区間の終わり」（AreaStopTime）の 4294967295 秒 "
         "は結果ファイルに残せる値より大きいため 2147483647 秒 にしました"},
        {"MonitorSize 2^32-1", [](TaskConditions& c) { c.MonitorSize = 4294967295u; },
         [](const TaskConditions& c) { return c.MonitorSize == 2147483647u; },
         "設定ファイルの「画面の大きさ」（MonitorSize）の 4294967295 インチ "
         "は結果ファイルに残せる値より大きいため 2147483647 インチ にしました"},
        {"ReptCalcSession 2^32-1", [](TaskConditions& c) { c.ReptCalcSession = 4294967295u; },
         [](const TaskConditions& c) { return c.ReptCalcSession == 60; },
         "設定ファイルの「集計区間の長さ」（ReptCalcSession）の 4294967295 分 は 0〜60 分 の外のため 60 分 "
         "にしました"},
    };
    for (const Case& k : cases) {
        TaskConditions c; // defaults: 1500 ms exposure, 4000 ms interval, 25 % jitter
        k.set(c);
        // The defaults leave the onset rule idle, so it adds no second message: 1500 + 4000 - 500
        // = 5000 ms at 25 % jitter, and still 1500 + 4000 - 3980 = 1520 ms when TargetRandom ends
        // at 199.
        const ClampedConditions clamped = clampConditions(c);
        c = clamped.conditions;
        const auto messages = clamped.messages();
        EXPECT_TRUE(k.check(c)) << k.name;
        // The count is asserted because messages[0] is read next, and the text printed on failure
        // tests for an empty list before calling back(). A failure here ends the whole test, so
        // later rows do not run.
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
    // The interval changes twice, from 0 to 1 by its range and from 1 to 400 by the onset rule.
    // The second change therefore starts from 1, not from the value in the file, and its last
    // field is true.
    EXPECT_EQ(clamped.changes[1], (ConditionChange{"TargetInterval", 1, 400, true}));
    EXPECT_EQ(
        messages[0],
        "設定ファイルの「待ち時間」（TargetInterval）の 0 ms は 1〜600000 ms の外のため 1 ms にしました");
    // 200 + I × (1 − 0.25) ≥ 500 → I = 400.
    EXPECT_EQ(c.TargetInterval, 400);
    EXPECT_EQ(messages[1],
              "設定ファイルの「待ち時間」（TargetInterval）を 1 ms から 400 ms "
              "にしました（提示の始まりから次の始まりまでが、ばらつきで最も短くなっても 500 ms あるように）");
    // Jitter of 50 % spreads to both sides, so at most a quarter of the interval is lost: 200 +
    // 400 - 100 = 500.
    EXPECT_EQ(shortestOnsetToOnset(c), 500);
}

TEST(ConditionLimits, ShortestOnsetRuleFindsTheLeastInterval)
{
    struct Case {
        std::int32_t appear, interval, random, expected;
    };
    const Case cases[] = {
        {100, 100, 0, 400},  // no jitter: 100 + 400
        {1, 10, 199, 99800}, // almost all of the interval may vanish: 1 + 99800 / 200 = 500
        {300, 100, 50, 267}, // 300 + 267 − ceil(267 × 50 / 200) = 300 + 267 − 67 = 500
        {499, 1, 100, 2},    // 499 + 2 − 1
    };
    for (const Case& k : cases) {
        TaskConditions c;
        c.TargetAppear = k.appear;
        // Some rows have an exposure as short as 1 ms. Keeping the shortest exposure at 1 holds it
        // within the exposure in all rows.
        c.AutoAppearEndTime = 1;
        c.TargetInterval = k.interval;
        c.TargetRandom = k.random;
        c = clampConditions(c).conditions;
        EXPECT_EQ(c.TargetInterval, k.expected) << k.appear << "/" << k.interval << "/" << k.random;
        EXPECT_GE(shortestOnsetToOnset(c), 500);
        // One millisecond less must break the rule. In the third row 266 × 50 / 200 = 66.5 is
        // rounded up to 67, just as 66.75 is for 267, so the sum drops to 300 + 266 - 67 = 499.
        c.TargetInterval -= 1;
        EXPECT_LT(shortestOnsetToOnset(c), 500) << "the interval found is the least that works";
    }
}

TEST(ConditionLimits, PresetsAndDefaultsAreAlreadySafe)
{
    for (int id : {1, 2, 3, 4, 11, 12, 13, 21, 22, 23, 24, 25, 26, 5}) {
        TaskConditions c;
        applyPreset(c, id);
        EXPECT_TRUE(clampConditions(c).changes.empty()) << id;
    }
    TaskConditions d;
    EXPECT_TRUE(clampConditions(d).changes.empty());
    // Preset 12: 1500 ms ± 325 ms; preset 25: 1000 ms ± 125 ms.
    applyPreset(d, 12);
    // Preset 12 shows a condition for 200 ms with a 1300 ms interval and 50 % jitter, so the loss
    // is 1300 × 50 / 200 = 325 ms.
    EXPECT_EQ(shortestOnsetToOnset(d), 1500 - 325);
    applyPreset(d, 25);
    EXPECT_EQ(shortestOnsetToOnset(d), 1000 - 125);
}

TEST(ConditionLimits, EveryChangedValueIsListedInOrder)
{
    TaskConditions c;
    c.PositionNum = 9;
    c.TargetRate = 101;
    // Becomes 199. With the default exposure and interval the shortest onset distance is then 1520
    // ms, so TargetInterval does not appear among the changes.
    c.TargetRandom = 300;
    c.TotalTaskTime = 0;
    c.CommissionTime = 4294967295u;
    // Unlike CommissionTime, which is cut to the largest signed 32-bit number, this one has a
    // range of its own and ends at 60. Both are reported in the same list.
    c.ReptCalcSession = 4294967295u;
    const ClampedConditions clamped = clampConditions(c);
    std::vector<std::string> keys;
    for (const ConditionChange& change : clamped.changes)
        keys.push_back(change.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"PositionNum", "TargetRate", "TargetRandom", "TotalTaskTime",
                                              "CommissionTime", "ReptCalcSession"}));
    EXPECT_EQ(c.PositionNum, 9) << "the input is left as it was";
}

} // namespace
} // namespace owl
