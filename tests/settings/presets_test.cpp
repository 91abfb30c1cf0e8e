/*
 * Checks the preset table for task conditions: the values applyPreset writes, the names and lists
 * shown for the ids, the one-line summary and the rule between the two exposure switches. The
 * value tests start from oddConditions, so a field that a preset fails to write, or writes when it
 * must not, stands out. Ids without a preset of their own take the common values and the
 * free-condition name, while id 0 changes nothing but CondType.
 */
#include "settings/presets.h"

#include <gtest/gtest.h>

namespace owl {
namespace {

// A task whose every field differs from the presets' values.
TaskConditions oddConditions()
{
    // Most switches and times get 7, which no preset uses. A new field in TaskConditions needs an
    // odd value here too, or a preset that forgets it may go unnoticed.
    TaskConditions c;
    c.CondType = 0;
    c.ResultAreaSw = 7;
    c.ShowRespMean = 7;
    c.ShowTaskInfoSw = 7;
    c.ResultFeedbackSw = 7;
    c.ResultFeedbackBeep = 0;
    c.TargetSelectSw = 7;
    c.MouseKeySw = 7;
    c.AudioIndicateSw = 7;
    c.TaskType = 7;
    c.ReverseTarget = 7;
    c.ReverseWaitTime = 7;
    c.PositionNum = 1;
    c.AutoAppearTimeSw = 7;
    c.RandomAppearSw = 7;
    c.ReptFirstExitSw = 7;
    c.TargetAppear = 7;
    c.TargetInterval = 7;
    c.TargetRandom = 7;
    c.TargetRate = 7;
    c.TotalTaskTime = 7;
    c.RespMaxScale = 7777;
    c.CommissionTime = 7;
    c.AreaStartTime = 7;
    c.AreaStopTime = 7;
    c.AutoAppearStart = 7;
    c.AutoAppearEndTime = 7;
    c.ReptCalcSession = 7;
    c.MonitorSize = 27;
    return c;
}

TEST(Presets, FreeConditionChangesOnlyCondType)
{
    TaskConditions c = oddConditions();
    // oddConditions already has CondType 0, so without this line a call that did nothing would
    // pass.
    c.CondType = 12;
    applyPreset(c, 0);
    TaskConditions expected = oddConditions();
    expected.CondType = 0;
    EXPECT_EQ(c, expected);
}

TEST(Presets, EveryPresetSetsItsValues)
{
    // Holds just the values that vary between ids; those shared by all ids are checked as literals
    // in the loop. The columns follow this member order, so a new member needs a value at the same
    // place in every row.
    struct Row {
        int id;
        std::int32_t total;
        std::uint16_t positions;
        std::int32_t appear, interval;
        std::int16_t autoSw, randomSw;
        std::int32_t autoStart, autoEnd;
        std::int16_t firstExit, area;
    };
    const Row rows[] = {
        {1, 600, 2, 500, 1000, 1, 0, 6, 100, 1, 0},
        {2, 600, 2, 500, 1000, 0, 0, 6, 100, 1, 0},
        {3, 360, 2, 500, 1000, 0, 0, 6, 100, 1, 0},
        {4, 600, 4, 500, 1000, 0, 0, 6, 100, 1, 0},
        {11, 600, 5, 500, 1000, 1, 0, 6, 100, 1, 0},
        {12, 600, 5, 200, 1300, 0, 0, 6, 100, 1, 0},
        {13, 360, 5, 200, 1300, 0, 0, 6, 100, 1, 0},
        {21, 300, 3, 600, 1000, 0, 1, 0, 100, 0, 0},
        {22, 300, 5, 600, 1000, 0, 1, 0, 100, 0, 0},
        {23, 300, 3, 500, 1000, 1, 0, 1, 100, 0, 0},
        {24, 300, 5, 500, 1000, 1, 0, 1, 100, 0, 0},
        {25, 180, 5, 500, 500, 1, 1, 0, 100, 0, 1},
        {26, 180, 2, 600, 1000, 1, 1, 0, 200, 0, 1},
        // Ids without a preset of their own keep the common values.
        {5, 600, 2, 500, 1000, 0, 0, 6, 100, 1, 0},
        {30, 600, 2, 500, 1000, 0, 0, 6, 100, 1, 0},
    };
    for (const Row& r : rows) {
        // Each id starts from fresh odd values. Reusing one object would let a value left by the
        // previous row hide a field that this preset does not write.
        TaskConditions c = oddConditions();
        applyPreset(c, r.id);
        SCOPED_TRACE(r.id);
        // The id is stored as given, even for 5 and 30, which otherwise get the common values.
        EXPECT_EQ(c.CondType, r.id);
        EXPECT_EQ(c.TotalTaskTime, r.total);
        EXPECT_EQ(c.PositionNum, r.positions);
        EXPECT_EQ(c.TargetAppear, r.appear);
        EXPECT_EQ(c.TargetInterval, r.interval);
        EXPECT_EQ(c.AutoAppearTimeSw, r.autoSw);
        EXPECT_EQ(c.RandomAppearSw, r.randomSw);
        EXPECT_EQ(c.AutoAppearStart, r.autoStart);
        EXPECT_EQ(c.AutoAppearEndTime, r.autoEnd);
        EXPECT_EQ(c.ReptFirstExitSw, r.firstExit);
        EXPECT_EQ(c.ResultAreaSw, r.area);
        // Common values: the status strip, spoken messages, mouse, outcome texts, cues and the
        // reversed phase go off; the commission beep goes on.
        EXPECT_EQ(c.TargetRandom, 50);
        EXPECT_EQ(c.TargetRate, 50);
        EXPECT_EQ(c.ShowRespMean, 1);
        EXPECT_EQ(c.ShowTaskInfoSw, 0);
        EXPECT_EQ(c.ResultFeedbackSw, 0);
        EXPECT_EQ(c.ResultFeedbackBeep, 1);
        EXPECT_EQ(c.TargetSelectSw, 0);
        EXPECT_EQ(c.MouseKeySw, 0);
        EXPECT_EQ(c.AudioIndicateSw, 0);
        EXPECT_EQ(c.TaskType, 0);
        EXPECT_EQ(c.ReverseTarget, 0);
        EXPECT_EQ(c.ReverseWaitTime, 0);
        EXPECT_EQ(c.AreaStartTime, 0u);
        EXPECT_EQ(c.AreaStopTime, 0u);
        EXPECT_EQ(c.CommissionTime, 100u);
        // Never set by a preset.
        EXPECT_EQ(c.RespMaxScale, 7777u);
        EXPECT_EQ(c.ReptCalcSession, 7u);
        EXPECT_EQ(c.MonitorSize, 27u);
    }
}

TEST(Presets, NamesAndLists)
{
    // The names agree with the table above: preset 12 runs 600 s, shown as 10分, and preset 25 runs
    // 180 s, shown as 3分; both have 5 positions, shown as 5×5.
    EXPECT_EQ(presetName(12), "成人標準２(10分 連続 5×5)");
    EXPECT_EQ(presetName(25), "成人起床覚醒度１(3分 ﾗﾝﾀﾞﾑ 5×5)");
    // Ids 5 and 30 fill in the common values but share the name of id 0, so a name does not
    // identify an id.
    for (int id : {0, 5, 30, -1, 65535})
        EXPECT_EQ(presetName(id), "フリー条件") << id;

    // Returns the ids of one family in list order and, on the way, checks that each listed name
    // equals presetName for that id.
    const auto ids = [](int family) {
        std::vector<int> out;
        for (const auto& [name, id] : presetList(family)) {
            EXPECT_EQ(name, presetName(id));
            out.push_back(id);
        }
        return out;
    };
    EXPECT_EQ(ids(0), (std::vector<int>{1, 2, 3, 4, 11, 12, 13}));
    EXPECT_EQ(ids(1), (std::vector<int>{21, 22, 23, 24, 25, 26}));
    // Families other than 0 and 1 give an empty list.
    EXPECT_TRUE(ids(2).empty());
    EXPECT_TRUE(ids(-1).empty());
}

TEST(Presets, ConditionSummary)
{
    TaskConditions c;
    applyPreset(c, 12);
    // Times are stored in milliseconds and shown in seconds with two decimals: 200 becomes 0.20
    // and 1300 becomes 1.30. The spaces at both ends and the double space belong to the text.
    EXPECT_EQ(conditionSummary(c), " 5×5分割  提示時間=0.20s  待ち時間=1.30s 割合=50 ");
    TaskConditions d; // the defaults of a settings file without keys
    EXPECT_EQ(conditionSummary(d), " 3×3分割  提示時間=1.50s  待ち時間=4.00s 割合=25 ");
    d.TargetAppear = 1005; // 1.005 s in single precision lies just below the half
    // 12.345 in single precision lies just above the half, so it rounds up to 12.35, while 1.005
    // goes down to 1.00.
    d.TargetInterval = 12345;
    d.TargetRate = 0;
    EXPECT_EQ(conditionSummary(d), " 3×3分割  提示時間=1.00s  待ち時間=12.35s 割合=0 ");
}

TEST(Presets, ExposureModeRuleLetsRandomExposureWin)
{
    struct Case {
        std::int16_t autoSw, randomSw, autoAfter, randomAfter;
    };
    // Only the row with both switches on is changed: progressive exposure goes off and random
    // exposure stays. The other three come back as they were.
    const Case cases[] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}, {1, 1, 0, 1}};
    for (const Case& k : cases) {
        TaskConditions c;
        c.AutoAppearTimeSw = k.autoSw;
        c.RandomAppearSw = k.randomSw;
        applyExposureModeRule(c);
        EXPECT_EQ(c.AutoAppearTimeSw, k.autoAfter) << k.autoSw << k.randomSw;
        EXPECT_EQ(c.RandomAppearSw, k.randomAfter) << k.autoSw << k.randomSw;
    }
    TaskConditions c;
    // Preset 25 sets both switches, so it is a real case of the conflict. The rule alters only
    // this object; the preset keeps both on, which is why applying it again undoes the rule, and
    // the rule has to run after each applyPreset.
    applyPreset(c, 25);
    applyExposureModeRule(c);
    EXPECT_EQ(c.AutoAppearTimeSw, 0);
    applyPreset(c, 25);
    EXPECT_EQ(c.AutoAppearTimeSw, 1) << "applying the preset again brings progressive exposure back";
}

} // namespace
} // namespace owl
