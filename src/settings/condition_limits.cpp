/*
 * Brings task conditions into the ranges a run relies on and words each change for the examiner.
 * clampConditions first clamps every field on its own, then checks the onset-to-onset time, which
 * depends on three of them, and lengthens TargetInterval if needed. Each change is recorded under
 * its settings key, and message() later uses that key to find the caption, unit and range in
 * kConditionWords.
 */
#include "settings/condition_limits.h"

#include <algorithm>

namespace owl {
namespace {

template <typename T>
void clampField(std::vector<ConditionChange>& changes, const char* key, T& field, long long low,
                long long high)
{
    // Widened to long long so that signed and unsigned fields compare alike and the notice can
    // show the value as it was read.
    const long long value = field;
    const long long safe = std::clamp(value, low, high);
    if (safe == value)
        return;
    field = static_cast<T>(safe);
    changes.push_back({key, value, safe, false});
}

// The settings the clamp looks at, with the captions and units the free-condition editor shows them
// under, so that a notice reads in the examiner's words; the key is kept for whoever edits the file.
struct ConditionWords {
    const char* key;
    const char* caption;
    const char* unit; // "" for a bare number
    long long low;
    long long high;
};

// The ranges repeat those that clampConditions passes to clampField. Change both together, or a
// notice will name a range that was not applied.
constexpr ConditionWords kConditionWords[] = {
    {"PositionNum", "分割数", "", kMinPositionNum, kMaxPositionNum},
    {"TargetRate", "標的の割合", "%", 0, kMaxTargetRate},
    {"TargetRandom", "待ち時間のばらつき", "%", 0, kMaxTargetRandom},
    {"TargetAppear", "提示時間", "ms", kMinTargetAppear, kMaxTargetAppear},
    {"TargetInterval", "待ち時間", "ms", kMinTargetInterval, kMaxTargetInterval},
    {"TotalTaskTime", "検査時間", "秒", kMinTotalTaskTime, kMaxTotalTaskTime},
    {"AutoAppearStart", "短くし始める分", "分", 0, kMaxAutoAppearStart},
    {"AutoAppearEndTime", "最短提示時間", "ms", kMinAutoAppearEndTime, kMaxTargetAppear},
    {"CommissionTime", "お手つきとする反応", "ms", 0, kMaxStoredUnsigned},
    {"AreaStartTime", "分析区間の始め", "秒", 0, kMaxStoredUnsigned},
    {"AreaStopTime", "分析区間の終わり", "秒", 0, kMaxStoredUnsigned},
    {"ReptCalcSession", "集計区間の長さ", "分", 0, kMaxReptCalcSession},
    {"MonitorSize", "画面の大きさ", "インチ", 0, kMaxStoredUnsigned},
};

const ConditionWords* wordsFor(const std::string& key)
{
    for (const ConditionWords& words : kConditionWords)
        if (key == words.key)
            return &words;
    return nullptr;
}

// For example, 300 with "ms" gives "300 ms", and 7 with an empty unit gives "7".
std::string withUnit(long long value, const char* unit)
{
    return *unit == '\0' ? std::to_string(value) : std::to_string(value) + " " + unit;
}

} // namespace

std::string ConditionChange::message() const
{
    const ConditionWords* words = wordsFor(key);
    if (words == nullptr) // every key the clamp changes has its words; this only keeps a new one readable
        return key + " の " + std::to_string(before) + " を " + std::to_string(after) + " にしました";
    const std::string head = std::string("設定ファイルの「") + words->caption + "」（" + key + "）の " +
                             withUnit(before, words->unit);
    const std::string shown = withUnit(after, words->unit);
    // Tested before the range wordings, because here the old value lay within its own range and
    // calling it out of range would be untrue.
    if (forOnsetToOnset)
        return std::string("設定ファイルの「") + words->caption + "」（" + key + "）を " +
               withUnit(before, words->unit) + " から " + shown +
               " にしました（提示の始まりから次の始まりまでが、" + "ばらつきで最も短くなっても " +
               std::to_string(kMinOnsetToOnset) + " ms あるように）";
    // For fields whose upper end is only the storage limit, such as 3000000000 for CommissionTime,
    // the notice gives that reason instead of a range.
    if (words->high >= static_cast<long long>(kMaxStoredUnsigned) && before > words->high)
        return head + " は結果ファイルに残せる値より大きいため " + shown + " にしました";
    const std::string unit = *words->unit == '\0' ? std::string() : std::string(" ") + words->unit;
    // A range ending at the storage limit shows its lower end alone; TotalTaskTime shows both, as
    // "1〜3600 秒".
    const std::string range = words->high >= static_cast<long long>(kMaxStoredUnsigned)
                                  ? std::to_string(words->low) + unit + " 以上"
                                  : std::to_string(words->low) + "〜" + std::to_string(words->high) + unit;
    return head + " は " + range + " の外のため " + shown + " にしました";
}

std::vector<std::string> ClampedConditions::messages() const
{
    std::vector<std::string> out;
    for (const ConditionChange& change : changes)
        out.push_back(change.message());
    return out;
}

// With TargetAppear 100, TargetInterval 333 and TargetRandom 10 the jitter takes 16.65 ms, rounded
// up to 17, which leaves 416. The long long arithmetic also holds products of values not yet
// clamped.
long long shortestOnsetToOnset(const TaskConditions& c)
{
    const long long interval = c.TargetInterval;
    const long long random = c.TargetRandom;
    // The jitter reaches interval × random / 200 below the mean; rounding that up keeps the bound safe.
    const long long reduction = (interval * random + 199) / 200;
    return static_cast<long long>(c.TargetAppear) + interval - reduction;
}

ClampedConditions clampConditions(const TaskConditions& conditions)
{
    // Works on a copy; the caller's conditions stay as they were.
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

    // Must follow the single clamps: the steps below count on TargetRandom being at most 199 and
    // TargetAppear at least 1.
    if (shortestOnsetToOnset(c) < kMinOnsetToOnset) {
        const long long before = c.TargetInterval;
        // The blank that must remain after the jitter. It is above 0 because a clamped interval
        // never gives a negative blank, so a sum under 500 means TargetAppear is under 500 too.
        const long long need = kMinOnsetToOnset - c.TargetAppear; // > 0 here
        // The part of the interval, in 200ths, that the jitter always leaves. With TargetAppear
        // 100 and TargetRandom 50, need is 400 and keep 150, so the search starts at 533, which
        // gives 499 ms, and ends at 534, which gives 500. In the extreme case, need 499 and keep
        // 1, it ends at 99800, still within kMaxTargetInterval.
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
        // This can be a second entry for TargetInterval: a 0 from the file is listed as 0 to 1
        // first, then as 1 to the lengthened value.
        changes.push_back({"TargetInterval", before, c.TargetInterval, true});
    }
    return result;
}

} // namespace owl
