#include "settings/condition_limits.h"

#include <algorithm>

namespace owl {
namespace {

template <typename T>
void clampField(std::vector<std::string>& messages, const char* name, T& field, long long low, long long high)
{
    const long long value = field;
    const long long safe = std::clamp(value, low, high);
    if (safe == value)
        return;
    field = static_cast<T>(safe);
    messages.push_back(std::string(name) + "=" + std::to_string(value) + " は範囲外のため " +
                       std::to_string(safe) + " にしました");
}

} // namespace

long long shortestOnsetToOnset(const TaskConditions& c)
{
    const long long interval = c.TargetInterval;
    const long long random = c.TargetRandom;
    // The jitter reaches interval × random / 200 below the mean; rounding that up keeps the bound safe.
    const long long reduction = (interval * random + 199) / 200;
    return static_cast<long long>(c.TargetAppear) + interval - reduction;
}

std::vector<std::string> clampConditions(TaskConditions& c)
{
    std::vector<std::string> messages;
    clampField(messages, "PositionNum", c.PositionNum, kMinPositionNum, kMaxPositionNum);
    clampField(messages, "TargetRate", c.TargetRate, 0, kMaxTargetRate);
    clampField(messages, "TargetRandom", c.TargetRandom, 0, kMaxTargetRandom);
    clampField(messages, "TargetAppear", c.TargetAppear, kMinTargetAppear, kMaxTargetAppear);
    clampField(messages, "TargetInterval", c.TargetInterval, kMinTargetInterval, kMaxTargetInterval);
    clampField(messages, "TotalTaskTime", c.TotalTaskTime, kMinTotalTaskTime, kMaxTotalTaskTime);
    clampField(messages, "AutoAppearStart", c.AutoAppearStart, 0, kMaxAutoAppearStart);
    clampField(messages, "AutoAppearEndTime", c.AutoAppearEndTime, kMinAutoAppearEndTime, kMaxTargetAppear);

    if (shortestOnsetToOnset(c) < kMinOnsetToOnset) {
        const long long before = c.TargetInterval;
        const long long need = kMinOnsetToOnset - c.TargetAppear; // > 0 here
        const long long keep = 200 - c.TargetRandom;              // 1 to 200
        // The least interval whose shortest blank is `need`; the loop settles the rounding.
        long long interval = std::max<long long>(1, (need * 200 + keep - 1) / keep - 1);
        TaskConditions trial = c;
        for (;; ++interval) {
            trial.TargetInterval = static_cast<std::int32_t>(interval);
            if (shortestOnsetToOnset(trial) >= kMinOnsetToOnset)
                break;
        }
        c.TargetInterval = trial.TargetInterval;
        messages.push_back("TargetInterval=" + std::to_string(before) + " は最短の提示間隔が " +
                           std::to_string(kMinOnsetToOnset) + "ms 未満になるため " +
                           std::to_string(c.TargetInterval) + " にしました");
    }
    return messages;
}

} // namespace owl
