/*
 * Computes test statistics and p values for the difference between two runs. The t-based results
 * go through twoSidedTP, which turns t into an argument of regularizedIncompleteBeta, and that one
 * scales a continued fraction; the normal-based results need only erfc. The tests subtract the
 * first sample from the second, so a positive statistic means that the second is larger. No state
 * is kept between calls.
 */
#include "results/probability.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace owl {

namespace {

// The continued fraction of I_x(a, b), evaluated by the modified Lentz method; converges fast for
// x < (a + 1) / (a + b + 2).
double betaContinuedFraction(double x, double a, double b)
{
    // Stands in for a denominator or ratio too close to 0, so that the next division stays finite.
    constexpr double kTiny = 1e-300;
    constexpr double kEpsilon = 1e-15;
    double c = 1;
    // The first coefficient, -(a + b) x / (a + 1), is the odd step at m = 0; taking it here lets
    // the loop start with the even step of m = 1.
    double d = 1 - (a + b) * x / (a + 1);
    d = 1 / (std::fabs(d) < kTiny ? kTiny : d);
    double h = d;
    for (int m = 1; m <= 1000; ++m) {
        const double twoM = 2.0 * m;
        // Even step: d_2m = m (b - m) x / ((a + 2m - 1)(a + 2m)).
        double term = m * (b - m) * x / ((a + twoM - 1) * (a + twoM));
        d = 1 + term * d;
        d = 1 / (std::fabs(d) < kTiny ? kTiny : d);
        c = 1 + term / c;
        c = std::fabs(c) < kTiny ? kTiny : c;
        h *= d * c;
        // Odd step: d_2m+1 = -(a + m)(a + b + m) x / ((a + 2m)(a + 2m + 1)).
        term = -(a + m) * (a + b + m) * x / ((a + twoM) * (a + twoM + 1));
        d = 1 + term * d;
        d = 1 / (std::fabs(d) < kTiny ? kTiny : d);
        c = 1 + term / c;
        c = std::fabs(c) < kTiny ? kTiny : c;
        const double step = d * c;
        h *= step;
        // Each round multiplies h by a correction, so a factor of 1 means that h has settled. If
        // that does not happen, the value after 1000 rounds is returned as it stands.
        if (std::fabs(step - 1) < kEpsilon) {
            break;
        }
    }
    return h;
}

double logChoose(int n, int k)
{
    // lgamma(n + 1) is log n!. Logs keep large counts in range: 171! no longer fits a double,
    // while its log is about 712.
    return std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0);
}

} // namespace

double normalCdf(double x)
{
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

double normalDensity(double x)
{
    return std::exp(-x * x / 2) / std::sqrt(2 * M_PI);
}

double twoSidedNormalP(double z)
{
    return std::erfc(std::fabs(z) / std::sqrt(2.0));
}

double regularizedIncompleteBeta(double x, double a, double b)
{
    if (x <= 0) {
        return 0;
    }
    if (x >= 1) {
        return 1;
    }
    // The factor x^a (1 - x)^b / B(a, b). Swapping (x, a) with (1 - x, b) leaves it unchanged, so
    // both branches below can share it.
    const double logFront =
        std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x);
    const double front = std::exp(logFront);
    // Beyond this limit the mirror image 1 - I_{1-x}(b, a) converges faster. With x = 0.5 and a =
    // b = 1 the limit is 2 / 4, so the second branch runs: the front is 0.25, the fraction 2, the
    // result 1 - 0.25 * 2 / 1 = 0.5.
    if (x < (a + 1) / (a + b + 2)) {
        return front * betaContinuedFraction(x, a, b) / a;
    }
    return 1 - front * betaContinuedFraction(1 - x, b, a) / b;
}

double twoSidedTP(double t, double df)
{
    if (!std::isfinite(t)) {
        return 0;
    }
    return regularizedIncompleteBeta(df / (df + t * t), df / 2, 0.5);
}

double studentTCdf(double t, double df)
{
    const double tail = twoSidedTP(t, df) / 2; // P(T > |t|)
    return t >= 0 ? 1 - tail : tail;
}

double fisherExactP(int x1, int n1, int x2, int n2)
{
    // Both margins stay fixed, so k, the events in the first run, tells the whole table. For 0 of
    // 3 against 3 of 3, k = 0 to 3 weigh 1, 9, 9 and 1 out of 20; only the two ends are no
    // likelier than the observed table, so p = 0.1.
    const int events = x1 + x2;
    const int total = n1 + n2;
    const double logAll = logChoose(total, events);
    auto logP = [&](int k) { return logChoose(n1, k) + logChoose(n2, events - k) - logAll; };
    const double observed = logP(x1);
    double p = 0;
    for (int k = std::max(0, events - n2); k <= std::min(n1, events); ++k) {
        const double lp = logP(k);
        // Tables as likely as the observed one count too; the margin absorbs rounding.
        if (lp <= observed + 1e-7) {
            p += std::exp(lp);
        }
    }
    return std::min(p, 1.0);
}

std::optional<TestResult> compareProportions(int x1, int n1, int x2, int n2)
{
    if (n1 <= 0 || n2 <= 0 || x1 < 0 || x2 < 0 || x1 > n1 || x2 > n2) {
        return std::nullopt;
    }
    const double pooled = static_cast<double>(x1 + x2) / (n1 + n2);
    const double expectedSmallest =
        std::min({n1 * pooled, n1 * (1 - pooled), n2 * pooled, n2 * (1 - pooled)});
    TestResult r;
    const double diff = static_cast<double>(x2) / n2 - static_cast<double>(x1) / n1;
    const double se = std::sqrt(pooled * (1 - pooled) * (1.0 / n1 + 1.0 / n2));
    // With no events at all, or an event in every trial, se is 0. The smallest expected count is
    // then 0 too, so Fisher's test runs over its single possible table and p is 1.
    r.statistic = se > 0 ? diff / se : 0;
    if (expectedSmallest >= 5) {
        r.test = "two-proportion z";
        r.p = twoSidedNormalP(r.statistic);
    } else {
        r.test = "Fisher exact";
        r.p = fisherExactP(x1, n1, x2, n2);
    }
    return r;
}

std::optional<TestResult> welchTest(int n1, double mean1, double sd1, int n2, double mean2, double sd2)
{
    if (n1 < 2 || n2 < 2) {
        return std::nullopt;
    }
    const double v1 = sd1 * sd1 / n1;
    const double v2 = sd2 * sd2 / n2;
    if (v1 + v2 <= 0) {
        return std::nullopt;
    }
    TestResult r;
    r.test = "Welch t";
    r.statistic = (mean2 - mean1) / std::sqrt(v1 + v2);
    // A sample without spread drops out: v1 = 0 leaves df = n2 - 1. With n = 16 and sd = 2 on both
    // sides, df = 0.25 / (2 * 0.0625 / 15) = 30.
    r.df = (v1 + v2) * (v1 + v2) / (v1 * v1 / (n1 - 1) + v2 * v2 / (n2 - 1));
    r.p = twoSidedTP(r.statistic, *r.df);
    return r;
}

std::optional<TestResult> welchTest(const std::vector<double>& a, const std::vector<double>& b)
{
    return welchTest(static_cast<int>(a.size()), mean(a), sampleSd(a), static_cast<int>(b.size()), mean(b),
                     sampleSd(b));
}

std::optional<TestResult> spreadTest(const std::vector<double>& a, const std::vector<double>& b)
{
    auto deviations = [](const std::vector<double>& values) {
        const double m = median(values);
        std::vector<double> out;
        out.reserve(values.size());
        for (const double v : values) {
            out.push_back(std::fabs(v - m));
        }
        return out;
    };
    if (a.size() < 2 || b.size() < 2) {
        return std::nullopt;
    }
    // {1, 2, 6} has median 2 and becomes {1, 0, 4}. Nothing comes back when the deviations vary in
    // neither sample.
    std::optional<TestResult> r = welchTest(deviations(a), deviations(b));
    if (r) {
        r->test = "Brown-Forsythe";
    }
    return r;
}

std::optional<TestResult> reliableChange(double x1, double se1, double x2, double se2,
                                         std::optional<double> df1, std::optional<double> df2)
{
    const double v1 = se1 * se1;
    const double v2 = se2 * se2;
    // The negated comparison also refuses a standard error that is not a number.
    if (!(v1 + v2 > 0) || !std::isfinite(v1 + v2)) {
        return std::nullopt;
    }
    TestResult r;
    r.statistic = (x2 - x1) / std::sqrt(v1 + v2);
    // One missing or non-positive df is enough to fall back to the normal distribution. Errors 3
    // and 4 with df 10 and 20 give 625 / (8.1 + 12.8), about 29.9.
    if (df1 && df2 && *df1 > 0 && *df2 > 0) {
        r.test = "reliable change (t)";
        r.df = (v1 + v2) * (v1 + v2) / (v1 * v1 / *df1 + v2 * v2 / *df2);
        r.p = twoSidedTP(r.statistic, *r.df);
    } else {
        r.test = "reliable change (z)";
        r.p = twoSidedNormalP(r.statistic);
    }
    return r;
}

double mean(const std::vector<double>& values)
{
    if (values.empty()) {
        return 0;
    }
    double sum = 0;
    for (const double v : values) {
        sum += v;
    }
    return sum / static_cast<double>(values.size());
}

double sampleSd(const std::vector<double>& values)
{
    if (values.size() < 2) {
        return 0;
    }
    const double m = mean(values);
    double squares = 0;
    for (const double v : values) {
        squares += (v - m) * (v - m);
    }
    return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

double median(std::vector<double> values)
{
    return quantile(std::move(values), 0.5);
}

double quantile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // The vector is the function's own copy, so the caller's order is kept. For {1, 2, 3, 10} and
    // p = 0.75, h is 2.25 and the result 3 + 0.25 * 7 = 4.75.
    std::sort(values.begin(), values.end());
    const double h = (static_cast<double>(values.size()) - 1) * std::clamp(p, 0.0, 1.0);
    const auto low = static_cast<std::size_t>(std::floor(h));
    // At p = 1 low is already the last index, and high must not step past it.
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (h - static_cast<double>(low)) * (values[high] - values[low]);
}

} // namespace owl
