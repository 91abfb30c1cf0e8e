#include "results/error_summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace owl {
namespace {

TEST(ErrorSummary, MedianMeanSdAndTheTailOfAbsoluteErrors)
{
    EXPECT_EQ(summariseErrors({}).n, 0u);

    const ErrorSummary odd = summariseErrors({3.0, -1.0, 1.0});
    EXPECT_DOUBLE_EQ(odd.median, 1.0);
    EXPECT_DOUBLE_EQ(odd.mean, 1.0);
    EXPECT_DOUBLE_EQ(odd.max, 3.0);

    const ErrorSummary even = summariseErrors({-4.0, 1.0, 2.0, 5.0});
    EXPECT_DOUBLE_EQ(even.median, 1.5);
    EXPECT_DOUBLE_EQ(even.sd, std::sqrt(((5.0 * 5.0) + 0.0 + 1.0 + 16.0) / 4.0)); // mean 1
    EXPECT_DOUBLE_EQ(even.max, 5.0); // the largest absolute error, whatever its sign

    // With 200 errors the 99th percentile is the 198th smallest absolute value.
    std::vector<double> many;
    for (int i = 1; i <= 200; ++i)
        many.push_back(i % 2 ? -i : i);
    EXPECT_DOUBLE_EQ(summariseErrors(many).p99, 198.0);
}

} // namespace
} // namespace owl
