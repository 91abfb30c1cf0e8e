/*
 * Forces task conditions into their limits and records each change, so that the user can be told.
 * clampConditions() works on a copy in two stages: first each field by itself, then TargetInterval
 * again if the fields together give too short an onset-to-onset time. The second stage relies on
 * the ranges set by the first.
 */
#include "settings/condition_limits.h"

#include <algorithm>

namespace owl {
namespace {

template <typename T>
void clampField(std::vector<ConditionChange>& changes, const char* key, T& field, long long low,
                long long high)
{
    // Compared as long long, so signed and unsigned fields of different widths go through the same
    // test without wrapping.
    const long long value = field;
    const long long safe = std::clamp(value, low, high);
    if (safe == value)
        return;
    field = static_cast<T>(safe);
    changes.push_back({key, value, safe, false});
}

} // namespace

std::string ConditionChange::message() const
{
    if (forOnsetToOnset)
        return key + "=" + std::to_string(before) + " は最短の提示間隔が " +
               std::to_string(kMinOnsetToOnset) + "ms 未満になるため " + std::to_string(after) +
               " にしました";
    return key + "=" + std::to_string(before) + " は範囲外のため " + std::to_string(after) + " にしました";
}

std::vector<std::string> ClampedConditions::messages() const
{
    std::vector<std::string> out;
    for (const ConditionChange& change : changes)
        out.push_back(change.message());
    return out;
}

long long shortestOnsetToOnset(const TaskConditions& c)
{
    const long long interval = c.TargetInterval;
    const long long random = c.TargetRandom;
    // The jitter reaches interval × random / 200 below the mean; rounding that up keeps the bound safe.
    const long long reduction = (interval * random + 199) / 200;
    // With TargetInterval 101 and TargetRandom 50 the exact share is 25.25; it is rounded up to
    // 26, which leaves a blank of 75 ms.
    return static_cast<long long>(c.TargetAppear) + interval - reduction;
}

ClampedConditions clampConditions(const TaskConditions& conditions)
{
    ClampedConditions result{conditions, {}};
    TaskConditions& c = result.conditions;
    std::vector<ConditionChange>& changes = result.changes;
    clampField(changes, "PositionNum", c.PositionNum, kMinPositionNum, kMaxPositionNum);
    clampField(changes, "TargetRate", c.TargetRate, 0, kMaxTargetRate);
    clampField(changes, "TargetRandom", c.TargetRandom, 0, kMaxTargetRandom);
    clampField(changes, "TargetAppear", c.TargetAppear, kMinTargetAppear, kMaxTargetAppear);
    clampField(changes, "TargetInterval", c.TargetInterval, kMinTargetInterval, kMaxTargetInterval);
    clampField(changes, "TotalTaskTime", c.TotalTaskTime, kMinTotalTaskTime, kMaxTotalTaskTime);
    clampField(changes, "AutoAppearStart", c.AutoAppearStart, 0, kMaxAutoAppearStart);
    clampField(changes, "AutoAppearEndTime", c.AutoAppearEndTime, kMinAutoAppearEndTime, kMaxTargetAppear);
    clampField(changes, "CommissionTime", c.CommissionTime, 0, kMaxStoredUnsigned);
    clampField(changes, "AreaStartTime", c.AreaStartTime, 0, kMaxStoredUnsigned);
    clampField(changes, "AreaStopTime", c.AreaStopTime, 0, kMaxStoredUnsigned);
    clampField(changes, "ReptCalcSession", c.ReptCalcSession, 0, kMaxReptCalcSession);
    clampField(changes, "MonitorSize", c.MonitorSize, 0, kMaxStoredUnsigned);

    // TargetRandom is at most 199 by now, so the blank is never negative and a sum below 500 means
    // that TargetAppear is below 500 too. That makes need positive and keep at least 1, so the
    // division below is sound.
    if (shortestOnsetToOnset(c) < kMinOnsetToOnset) {
        const long long before = c.TargetInterval;
        const long long need = kMinOnsetToOnset - c.TargetAppear; // > 0 here
        const long long keep = 200 - c.TargetRandom;              // 1 to 200
        // The least interval whose shortest blank is `need`; the loop settles the rounding.
        long long interval = std::max<long long>(1, (need * 200 + keep - 1) / keep - 1);
        // Example: TargetAppear 100 and TargetRandom 100 give need 400 and keep 100, so the search
        // starts at 799. That yields 499 ms; 800 yields 500 ms and ends the loop. The largest
        // result, for TargetAppear 1 and TargetRandom 199, is 99800, still within the field's own
        // range.
        TaskConditions trial = c;
        for (;; ++interval) {
            trial.TargetInterval = static_cast<std::int32_t>(interval);
            if (shortestOnsetToOnset(trial) >= kMinOnsetToOnset)
                break;
        }
        c.TargetInterval = trial.TargetInterval;
        // before is the value after the first stage, so TargetInterval can be listed twice, the
        // second entry starting where the first ended.
        changes.push_back({"TargetInterval", before, c.TargetInterval, true});
    }
    return result;
}

} // namespace owl
