#pragma once

#include "settings/task_conditions.h"

#include <string>
#include <utility>
#include <vector>

namespace owl {

inline constexpr int kFreeCondition = 0;
inline constexpr int kStandardFamily = 0;  // MeasType 0
inline constexpr int kAlertnessFamily = 1; // MeasType 1

// Stores the id in CondType; for any id but 0 sets the common values, then that preset's own values
// (an id without a preset of its own keeps the common values). Id 0, the free condition, changes
// nothing else.
void applyPreset(TaskConditions& conditions, int id);

// The name shown for a preset id; "フリー条件" for every id without a preset.
std::string presetName(int id);

// True for the thirteen preset ids.
bool isPresetId(int id);

// The presets of a family in the order the task list shows them, as (name, id) pairs;
// empty for a family other than 0 and 1. The free condition is never listed.
std::vector<std::pair<std::string, int>> presetList(int family);

// The one-line summary " %i×%i分割  提示時間=%1.2fs  待ち時間=%1.2fs 割合=%i ".
std::string conditionSummary(const TaskConditions& conditions);

// At run start: random exposure wins over progressive exposure. Changes the conditions in place,
// so the change lasts for the rest of the program's run and reaches the settings file.
void applyExposureModeRule(TaskConditions& conditions);

} // namespace owl
