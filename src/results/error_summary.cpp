/*
 * Reduces a list of signed errors to a few figures, sorting copies so that the caller's list keeps
 * its order.
 */
#include "results/error_summary.h"

#include <algorithm>
#include <cmath>

namespace owl {

ErrorSummary summariseErrors(const std::vector<double>& errors)
{
    ErrorSummary s;
    s.n = errors.size();
    // An empty list leaves every figure at zero; the divisions and the indexing below need at
    // least one entry.
    if (errors.empty())
        return s;
    std::vector<double> sorted = errors;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t half = sorted.size() / 2;
    s.median = sorted.size() % 2 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2;
    double sum = 0;
    for (double x : errors)
        sum += x;
    s.mean = sum / static_cast<double>(errors.size());
    double squares = 0;
    for (double x : errors)
        squares += (x - s.mean) * (x - s.mean);
    s.sd = std::sqrt(squares / static_cast<double>(errors.size()));
    std::vector<double> absolute;
    absolute.reserve(errors.size());
    for (double x : errors)
        absolute.push_back(std::fabs(x));
    std::sort(absolute.begin(), absolute.end());
    // Nearest rank, counted from 1: for 50 errors, 49.5 rounds up to 50, so p99 is the largest.
    const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(absolute.size())));
    s.p99 = absolute[std::min(absolute.size(), std::max<std::size_t>(rank, 1)) - 1];
    s.max = absolute.back();
    return s;
}

} // namespace owl
