#pragma once

#include <cstddef>
#include <vector>

namespace owl {

// The figures a timing check quotes for a list of errors in ms: the median, mean and population SD
// of the signed errors, and the 99th percentile and maximum of their absolute values.
struct ErrorSummary {
    std::size_t n = 0;
    double median = 0;
    double mean = 0;
    double sd = 0;
    double p99 = 0;
    double max = 0;
};

ErrorSummary summariseErrors(const std::vector<double>& errors);

} // namespace owl
