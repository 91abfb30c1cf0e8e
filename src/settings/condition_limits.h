#pragma once

#include "settings/task_conditions.h"

#include <cstdint>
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
// The result file keeps CommissionTime, AreaStartTime, AreaStopTime, ReptCalcSession and MonitorSize
// as signed 32-bit numbers and its reader refuses a negative one: their unsigned fields stay below 2^31.
inline constexpr std::uint32_t kMaxStoredUnsigned = 0x7FFFFFFF;
// min: an evaluation window longer than the longest run changes nothing and is kept to that length,
// so that adding it to a minute count cannot overflow.
inline constexpr int kMaxReptCalcSession = kMaxTotalTaskTime / 60;

// One value the clamp changed.
struct ConditionChange {
    std::string key; // the settings key, which is also the field's name
    long long before = 0;
    long long after = 0;
    // TargetInterval lengthened so that the shortest onset-to-onset time reaches 500 ms (its own
    // range was fine, or has been mended by an earlier change).
    bool forOnsetToOnset = false;

    // In the examiner's words, with the key for whoever edits the file, for example
    // "設定ファイルの「分割数」（PositionNum）の 7 は 1〜5 の外のため 5 にしました".
    std::string message() const;
    bool operator==(const ConditionChange&) const = default;
};

struct ClampedConditions {
    TaskConditions conditions;            // every value within its limits
    std::vector<ConditionChange> changes; // in the order the values were checked; empty when none
    std::vector<std::string> messages() const;
};

// Brings every task condition a run relies on, and every one the result file stores, into its safe
// range, and lists each value it changed. Each value goes to the nearest end of its range. A shortest
// onset-to-onset time under 500 ms is mended by lengthening TargetInterval (the exposure and the
// jitter stay as set) to the least value that gives 500 ms. Values already safe are left alone.
// Idempotent: clamping the result changes nothing.
ClampedConditions clampConditions(const TaskConditions& conditions);

// The shortest onset-to-onset time the conditions can give:
// TargetAppear + TargetInterval × (1 − TargetRandom / 200), with the jitter's share rounded up.
long long shortestOnsetToOnset(const TaskConditions& conditions);

} // namespace owl
