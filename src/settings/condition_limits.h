#pragma once

#include "settings/task_conditions.h"

#include <string>
#include <vector>

namespace owl {

// Limits a run relies on; values from a hand-edited settings file may break them.
inline constexpr int kMinPositionNum = 1;
inline constexpr int kMaxPositionNum = 5;
inline constexpr int kMaxTargetRate = 100;
inline constexpr int kMaxTargetRandom = 199;       // below 200: the shortest blank stays above 0
inline constexpr int kMinOnsetToOnset = 500;       // ms, the shortest onset-to-onset time of a run
inline constexpr int kMinTargetAppear = 1;         // ms
inline constexpr int kMaxTargetAppear = 60000;     // ms
inline constexpr int kMaxTargetInterval = 600000;  // ms
inline constexpr int kMinTotalTaskTime = 1;        // s
inline constexpr int kMaxTotalTaskTime = 86400;    // s, one day
inline constexpr int kMinAutoAppearEndTime = 1;    // ms

// Brings every task condition a run relies on into its safe range and says, in Japanese, what was
// changed: one message per value, for example "PositionNum=7 は範囲外のため 5 にしました".
// Values already safe are left alone and produce no message. Idempotent.
std::vector<std::string> clampConditions(TaskConditions& conditions);

// The shortest onset-to-onset time the conditions can give:
// TargetAppear + TargetInterval × (1 − TargetRandom / 200), rounded down.
long long shortestOnsetToOnset(const TaskConditions& conditions);

} // namespace owl
