/*
 * Looks through a set of norms for figures that contradict one another or could not give a usable
 * score. It goes group by group, first the sex and band that identify the group, then its
 * measures, and stops at the first fault, which it returns as a Japanese sentence; an empty string
 * means none was found.
 */
#include "results/reference_norms.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace owl {

namespace {

// An SD this small beside the values it describes is no spread but a rounding or a forgery: divided
// by it, a run's z would be astronomical.
constexpr double kSmallestSd = 1e-9;
std::string groupName(const NormGroup& g)
{
    return g.Band.label() + " 歳・" + g.Sex;
}

std::string measureFault(const std::string& key, const MeasureNorm& m, int runs)
{
    if (m.N > runs)
        return key + " の N " + std::to_string(m.N) + " が群の件数 " + std::to_string(runs) +
               " を超えています";
    if (!std::isfinite(m.Mean))
        return key + " の平均が有限の数ではありません";
    if (!std::isfinite(m.Sd))
        return key + " の SD が有限の数ではありません";
    if (m.Sd < 0)
        return key + " の SD が負の数です";
    // The limit grows with the mean: 5e-7 for a mean of 500, but never below 1e-9. An SD of
    // exactly 0 passes here.
    if (m.Sd > 0 && m.Sd < kSmallestSd * std::max(1.0, std::fabs(m.Mean)))
        return key + " の SD が小さすぎて、z を求められません";
    // Points must rise strictly, while values may repeat. A NaN value compares false and slips
    // through, so the next loop has to catch it.
    for (std::size_t i = 1; i < m.Percentiles.size(); ++i) {
        if (m.Percentiles[i].first <= m.Percentiles[i - 1].first ||
            m.Percentiles[i].second < m.Percentiles[i - 1].second)
            return key + " のパーセンタイルが小さい順に並んでいません";
    }
    for (const auto& [point, value] : m.Percentiles)
        if (!std::isfinite(value))
            return key + " のパーセンタイルが有限の数ではありません";
    // Having no values is allowed, and front() and back() below need at least one.
    if (m.Values.empty())
        return {};
    if (!std::is_sorted(m.Values.begin(), m.Values.end()))
        return key + " の値が小さい順に並んでいません";
    if (!std::all_of(m.Values.begin(), m.Values.end(), [](double v) { return std::isfinite(v); }))
        return key + " の値が有限の数ではありません";
    // The values are known to be ascending by now, so the first and last are the extremes.
    if (m.Sd == 0 && m.Values.front() != m.Values.back())
        return key + " の SD が 0 ですが、群の値はばらついています";
    return {};
}

} // namespace

std::string normsFault(const ReferenceNorms& norms)
{
    std::set<std::tuple<int, int, std::string>> seen;
    for (const NormGroup& g : norms.Groups) {
        if (g.Sex != "M" && g.Sex != "F" && g.Sex != "0")
            return "群 " + groupName(g) + " の性別が M、F、0 のどれでもありません";
        if (!seen.emplace(g.Band.From, g.Band.To, g.Sex).second)
            return "群 " + groupName(g) + " が2回あります";
        for (const auto& [key, m] : g.Measures)
            if (std::string fault = measureFault(key, m, g.Runs); !fault.empty())
                return "群 " + groupName(g) + " の " + fault;
    }
    return {};
}

} // namespace owl
