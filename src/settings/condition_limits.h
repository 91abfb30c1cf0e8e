#pragma once

#include "settings/task_conditions.h"

#include <string>
#include <vector>

namespace owl {

// Limits a run relies on; values from a hand-edited settings file may break them.
inline constexpr int kMinPositionNum = 1;
inline constexpr int kMaxPositionNum = 5;
inline constexpr int kMaxTargetRate = 100;
inline constexpr int kMaxTargetRandom = 199;      // below 200: the shortest blank stays above 0
inline constexpr int kMinOnsetToOnset = 500;      // ms, the shortest onset-to-onset time of a run
inline constexpr int kMinTargetAppear = 1;        // ms
inline constexpr int kMaxTargetAppear = 600000;   // ms; keeps every sum of times within 32 bits
inline constexpr int kMinTargetInterval = 1;      // ms
inline constexpr int kMaxTargetInterval = 600000; // ms
inline constexpr int kMinTotalTaskTime = 1;       // s
inline constexpr int kMaxTotalTaskTime = 3600;    // s: the statistics hold 60 minutes
inline constexpr int kMaxAutoAppearStart = 59;    // min, the last minute the statistics hold
inline constexpr int kMinAutoAppearEndTime = 1;   // ms; above TargetAppear it lengthens the exposure

// Brings every task condition a run relies on into its safe range and says, in Japanese, what was
// changed: one message per value, for example "PositionNum=7 は範囲外のため 5 にしました".
// Each value goes to the nearest end of its range. A shortest onset-to-onset time under 500 ms is
// mended by lengthening TargetInterval (the exposure and the jitter stay as set) to the least value
// that gives 500 ms. Values already safe are left alone and produce no message. Idempotent.
std::vector<std::string> clampConditions(TaskConditions& conditions);

// The shortest onset-to-onset time the conditions can give:
// TargetAppear + TargetInterval × (1 − TargetRandom / 200), with the jitter's share rounded up.
long long shortestOnsetToOnset(const TaskConditions& conditions);

} // namespace owl
