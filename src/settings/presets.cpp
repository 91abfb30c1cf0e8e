/*
 * Turns a preset id into a full set of task conditions and formats conditions for display. The
 * rows of one constant table drive the id lookup, the names and the per-family list. Applying a
 * preset works in two layers, shared defaults first and then the row's own fields, so what an
 * earlier preset left in those fields does not leak through. The exposure rule is a separate step
 * for the caller to run, because some rows switch on both exposure modes and leave the choice to
 * it.
 */
#include "settings/presets.h"

#include <array>
#include <charconv>

namespace owl {
namespace {

// Rows fill these fields by position, so a field added or moved here must be added or moved in
// every row of the table as well.
struct Preset {
    int id;
    const char* name;
    int family;
    std::int32_t TotalTaskTime;
    std::uint16_t PositionNum;
    std::int32_t TargetAppear;
    std::int32_t TargetInterval;
    std::int16_t AutoAppearTimeSw;
    std::int16_t RandomAppearSw;
    std::int32_t AutoAppearStart;
    std::int32_t AutoAppearEndTime;
    std::int16_t ReptFirstExitSw;
    std::int16_t ResultAreaSw;
};

// Values a preset does not set itself are those of applyCommon(); they are repeated here so that
// each row reads whole.
constexpr std::array<Preset, 13> kPresets{{
    {1, "小児標準１(10分 中途提示可変)", kStandardFamily, 600, 2, 500, 1000, 1, 0, 6, 100, 1, 0},
    {2, "小児標準２(10分 連続)", kStandardFamily, 600, 2, 500, 1000, 0, 0, 6, 100, 1, 0},
    {3, "小児標準３( 6分 連続)", kStandardFamily, 360, 2, 500, 1000, 0, 0, 6, 100, 1, 0},
    {4, "小児標準４(10分 連続 4×4)", kStandardFamily, 600, 4, 500, 1000, 0, 0, 6, 100, 1, 0},
    {11, "成人標準１(10分 中途提示可変)", kStandardFamily, 600, 5, 500, 1000, 1, 0, 6, 100, 1, 0},
    {12, "成人標準２(10分 連続 5×5)", kStandardFamily, 600, 5, 200, 1300, 0, 0, 6, 100, 1, 0},
    {13, "成人標準３( 6分 連続 5×5)", kStandardFamily, 360, 5, 200, 1300, 0, 0, 6, 100, 1, 0},
    {21, "成人眠気１( 5分 ﾗﾝﾀﾞﾑ 3×3)", kAlertnessFamily, 300, 3, 600, 1000, 0, 1, 0, 100, 0, 0},
    {22, "成人眠気２( 5分 ﾗﾝﾀﾞﾑ 5×5)", kAlertnessFamily, 300, 5, 600, 1000, 0, 1, 0, 100, 0, 0},
    {23, "成人眠気３( 5分 可変 3×3)", kAlertnessFamily, 300, 3, 500, 1000, 1, 0, 1, 100, 0, 0},
    {24, "成人眠気４( 5分 可変 5×5)", kAlertnessFamily, 300, 5, 500, 1000, 1, 0, 1, 100, 0, 0},
    {25, "成人起床覚醒度１(3分 ﾗﾝﾀﾞﾑ 5×5)", kAlertnessFamily, 180, 5, 500, 500, 1, 1, 0, 100, 0, 1},
    {26, "小児起床覚醒度１(3分 ﾗﾝﾀﾞﾑ 2×2)", kAlertnessFamily, 180, 2, 600, 1000, 1, 1, 0, 200, 0, 1},
}};

// The pointer leads into the constant table, so it stays valid for the whole run. Null means that
// no row has this id, which includes the free condition.
const Preset* findPreset(int id)
{
    for (const Preset& p : kPresets)
        if (p.id == id)
            return &p;
    return nullptr;
}

void applyCommon(TaskConditions& c)
{
    c.TargetRandom = 50;
    c.TargetRate = 50;
    c.ResultAreaSw = 0;
    c.ShowRespMean = 1;
    c.ShowTaskInfoSw = 0;
    c.ResultFeedbackSw = 0;
    c.ResultFeedbackBeep = 1;
    c.TargetSelectSw = 0;
    c.MouseKeySw = 0;
    c.AudioIndicateSw = 0;
    c.TaskType = 0;
    c.ReverseTarget = 0;
    c.ReverseWaitTime = 0;
    c.PositionNum = 2;
    c.AutoAppearTimeSw = 0;
    c.RandomAppearSw = 0;
    c.TargetAppear = 500;
    c.TargetInterval = 1000;
    c.TotalTaskTime = 600;
    c.AreaStartTime = 0;
    c.AreaStopTime = 0;
    c.AutoAppearStart = 6;
    c.AutoAppearEndTime = 100;
    c.ReptFirstExitSw = 1;
    c.CommissionTime = 100;
}

} // namespace

void applyPreset(TaskConditions& conditions, int id)
{
    // Stored before either return, so CondType records the id even when it is free or has no row.
    conditions.CondType = static_cast<std::uint16_t>(id);
    if (id == kFreeCondition)
        return;
    // The defaults must come first, since the row then overwrites some of them. For id 22,
    // PositionNum goes from 2 to 5 and TotalTaskTime from 600 to 300, while TargetRate stays at
    // 50.
    applyCommon(conditions);
    const Preset* p = findPreset(id);
    if (!p)
        return;
    conditions.TotalTaskTime = p->TotalTaskTime;
    conditions.PositionNum = p->PositionNum;
    conditions.TargetAppear = p->TargetAppear;
    conditions.TargetInterval = p->TargetInterval;
    conditions.AutoAppearTimeSw = p->AutoAppearTimeSw;
    conditions.RandomAppearSw = p->RandomAppearSw;
    conditions.AutoAppearStart = p->AutoAppearStart;
    conditions.AutoAppearEndTime = p->AutoAppearEndTime;
    conditions.ReptFirstExitSw = p->ReptFirstExitSw;
    conditions.ResultAreaSw = p->ResultAreaSw;
}

std::string presetName(int id)
{
    const Preset* p = findPreset(id);
    return p ? p->name : "フリー条件";
}

bool isPresetId(int id)
{
    return findPreset(id) != nullptr;
}

std::vector<std::pair<std::string, int>> presetList(int family)
{
    // Table order is list order, so moving a row also moves its entry.
    std::vector<std::pair<std::string, int>> list;
    for (const Preset& p : kPresets)
        if (p.family == family)
            list.emplace_back(p.name, p.id);
    return list;
}

namespace {

// Seconds with two decimals, independent of the process locale (Qt sets it from the environment).
std::string seconds(std::int32_t ms)
{
    char buffer[32];
    const float value = static_cast<float>(ms) / 1000.0f;
    // to_chars writes no terminating NUL, so the string is built from the returned end pointer.
    // 1300 gives "1.30".
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                   std::chars_format::fixed, 2);
    return std::string(buffer, end.ptr);
}

} // namespace

std::string conditionSummary(const TaskConditions& c)
{
    // With preset 12 applied this yields " 5×5分割  提示時間=0.20s  待ち時間=1.30s 割合=50 ".
    const std::string n = std::to_string(c.PositionNum);
    return " " + n + "×" + n + "分割  提示時間=" + seconds(c.TargetAppear) +
           "s  待ち時間=" + seconds(c.TargetInterval) + "s 割合=" + std::to_string(c.TargetRate) + " ";
}

void applyExposureModeRule(TaskConditions& c)
{
    // Testing the random switch first is what lets it win. Presets 25 and 26 set both switches;
    // this clears the progressive one, so the second test no longer fires. Swapping the tests
    // would reverse the outcome.
    if (c.RandomAppearSw != 0)
        c.AutoAppearTimeSw = 0;
    if (c.AutoAppearTimeSw != 0)
        c.RandomAppearSw = 0;
}

} // namespace owl
