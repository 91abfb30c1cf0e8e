/*
 * Computes p values, confidence intervals and descriptive figures for comparing two runs. The t
 * and F tails are both read off regularizedIncompleteBeta, the normal tails come from erfc, and
 * studentTQuantile inverts the t tail by bisection. compareProportions, welchTest, spreadTest and
 * reliableChange check their input first, return nothing when no result can be formed, and
 * otherwise fill a TestResult. No state is kept between calls, and vectors that get sorted are
 * taken by value, so the caller's order stays as it was.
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
    constexpr double kTiny = 1e-300;
    constexpr double kEpsilon = 1e-15;
    double c = 1;
    // Denominators and numerators too close to zero are replaced by kTiny, so the reciprocals do
    // not divide by zero and the recurrence can recover at the next term.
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
        // Once the latest factor is within 1e-15 of 1, further terms hardly change the product.
        // After 1000 rounds h is returned as it stands.
        if (std::fabs(step - 1) < kEpsilon) {
            break;
        }
    }
    return h;
}

double logChoose(int n, int k)
{
    // Logarithms keep large factorials from overflowing: n = 5, k = 2 gives ln 120 - ln 2 - ln 6 =
    // ln 10. Callers must keep 0 <= k <= n.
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
    // erfc gives the tail directly, so a small p keeps its digits where 1 - Phi would cancel to 0.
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
    // Gamma overflows a double beyond about 171, so the factor is summed in logarithms; log1p
    // keeps the digits of 1 - x when x is tiny.
    const double logFront =
        std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x);
    const double front = std::exp(logFront);
    if (x < (a + 1) / (a + b + 2)) {
        return front * betaContinuedFraction(x, a, b) / a;
    }
    // Past the switch point the mirror identity I_x(a, b) = 1 - I_(1-x)(b, a) keeps the fraction
    // in its fast range. With a = 4.5 and b = 0.5 the switch is at 5.5 / 7 = 0.786, so x = 0.9 is
    // worked out from 0.1.
    return 1 - front * betaContinuedFraction(1 - x, b, a) / b;
}

double twoSidedTP(double t, double df)
{
    if (!std::isfinite(t)) {
        return 0;
    }
    return regularizedIncompleteBeta(df / (df + t * t), df / 2, 0.5);
}

double fUpperP(double f, double df1, double df2)
{
    // The negated comparison sends NaN here too, along with zero and negative values.
    if (!(f > 0)) {
        return 1;
    }
    if (!std::isfinite(f)) {
        return 0;
    }
    // With df1 = 1 and f = t * t this is the same call as in twoSidedTP, so both give the same p.
    return regularizedIncompleteBeta(df2 / (df2 + df1 * f), df2 / 2, df1 / 2);
}

double studentTQuantile(double p, double df)
{
    // The two-sided p falls as t grows: halve the bracket until it is as narrow as doubles go.
    double low = 0;
    double high = 1;
    // Doubles high until its p is no longer above the target. For p = 0.05 and 9 df it goes 1, 2,
    // 4, and the bisection then closes in on 2.262. The 1e300 limit ends the search for a p too
    // small to reach.
    while (twoSidedTP(high, df) > p && high < 1e300) {
        high *= 2;
    }
    for (int i = 0; i < 200 && high - low > 1e-13 * high; ++i) {
        const double middle = (low + high) / 2;
        (twoSidedTP(middle, df) > p ? low : high) = middle;
    }
    return (low + high) / 2;
}

double studentTCdf(double t, double df)
{
    const double tail = twoSidedTP(t, df) / 2; // P(T > |t|)
    return t >= 0 ? 1 - tail : tail;
}

double fisherExactP(int x1, int n1, int x2, int n2)
{
    const int events = x1 + x2;
    const int total = n1 + n2;
    const double logAll = logChoose(total, events);
    auto logP = [&](int k) { return logChoose(n1, k) + logChoose(n2, events - k) - logAll; };
    const double observed = logP(x1);
    double p = 0;
    // With the margins fixed, k alone determines the table; these bounds keep both logChoose calls
    // within 0 <= k <= n. For 1 of 5 against 4 of 5, k runs from 0 to 5, and the tables at 0, 1, 4
    // and 5 count: (1 + 25 + 25 + 1) / 252 = 0.206.
    for (int k = std::max(0, events - n2); k <= std::min(n1, events); ++k) {
        const double lp = logP(k);
        // Tables as likely as the observed one count too; the margin absorbs rounding.
        if (lp <= observed + 1e-7) {
            p += std::exp(lp);
        }
    }
    return std::min(p, 1.0);
}

bool expectedCountsAtLeastFive(int x1, int n1, int x2, int n2)
{
    // Expected count of a cell = row total * column total / N; comparing row * column with 5 N in
    // integers decides a count of exactly 5 the way the rule is written, with no rounding.
    const long long total = static_cast<long long>(n1) + n2;
    const long long events = static_cast<long long>(x1) + x2;
    const long long smallestColumn = std::min(events, total - events);
    const long long smallestRow = std::min(n1, n2);
    // The smallest row and column meet in the cell with the smallest expected count, so one
    // comparison covers all four. For 3 of 20 and 7 of 20 it is 20 * 10 >= 5 * 40, which holds at
    // exactly 5.
    return smallestRow * smallestColumn >= 5 * total;
}

Interval newcombeInterval(int x1, int n1, int x2, int n2)
{
    auto wilson = [](int x, int n) {
        const double z2 = kNormal975 * kNormal975;
        const double centre = (x + z2 / 2) / (n + z2);
        const double half = kNormal975 * std::sqrt(static_cast<double>(x) * (n - x) / n + z2 / 4) / (n + z2);
        // The limits are clamped because rounding can push them just past 0 or 1: 0 of 10 gives
        // about 0 to 0.278.
        return Interval{std::max(0.0, centre - half), std::min(1.0, centre + half)};
    };
    const double p1 = static_cast<double>(x1) / n1;
    const double p2 = static_cast<double>(x2) / n2;
    const Interval w1 = wilson(x1, n1);
    const Interval w2 = wilson(x2, n2);
    const double d = p2 - p1;
    // The lower limit pairs p2's distance down with p1's distance up, the upper limit the reverse.
    // For 0 of 10 against 10 of 10 that gives about 0.608 to 1.
    return {d - std::sqrt((p2 - w2.low) * (p2 - w2.low) + (w1.high - p1) * (w1.high - p1)),
            d + std::sqrt((w2.high - p2) * (w2.high - p2) + (p1 - w1.low) * (p1 - w1.low))};
}

std::optional<TestResult> compareProportions(int x1, int n1, int x2, int n2)
{
    // The divisions by n1 and n2 and the logChoose arguments below depend on these bounds.
    if (n1 <= 0 || n2 <= 0 || x1 < 0 || x2 < 0 || x1 > n1 || x2 > n2) {
        return std::nullopt;
    }
    TestResult r;
    r.ci = newcombeInterval(x1, n1, x2, n2);
    r.ciMethod = "Newcombe";
    if (expectedCountsAtLeastFive(x1, n1, x2, n2)) {
        const double pooled = static_cast<double>(x1 + x2) / (n1 + n2);
        const double diff = static_cast<double>(x2) / n2 - static_cast<double>(x1) / n1;
        // For 3 of 20 and 7 of 20, pooled is 0.25, diff 0.2 and se 0.137, so z is about 1.46 and p
        // about 0.144.
        const double se = std::sqrt(pooled * (1 - pooled) * (1.0 / n1 + 1.0 / n2));
        r.test = "two-proportion z";
        r.statistic = diff / se; // every cell holds at least 5 expected, so 0 < pooled < 1
        r.p = twoSidedNormalP(*r.statistic);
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
    // One spread may be 0, but not both, since se and the df denominator would then be 0.
    if (v1 + v2 <= 0) {
        return std::nullopt;
    }
    TestResult r;
    r.test = "Welch t";
    const double se = std::sqrt(v1 + v2);
    r.statistic = (mean2 - mean1) / se;
    // Equal variances with 10 values on each side give 18; if one run does not vary, the other
    // run's n - 1 remains.
    r.df = (v1 + v2) * (v1 + v2) / (v1 * v1 / (n1 - 1) + v2 * v2 / (n2 - 1));
    r.p = twoSidedTP(*r.statistic, *r.df);
    const double half = studentTQuantile(0.05, *r.df) * se;
    r.ci = Interval{mean2 - mean1 - half, mean2 - mean1 + half};
    r.ciMethod = "Welch";
    return r;
}

std::optional<TestResult> welchTest(const std::vector<double>& a, const std::vector<double>& b)
{
    // An empty sample yields mean 0 and SD 0 here, and the size check in the other overload then
    // returns nothing.
    return welchTest(static_cast<int>(a.size()), mean(a), sampleSd(a), static_cast<int>(b.size()), mean(b),
                     sampleSd(b));
}

std::optional<TestResult> spreadTest(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() < 2 || b.size() < 2) {
        return std::nullopt;
    }
    auto deviations = [](const std::vector<double>& values) {
        const double m = median(values);
        std::vector<double> out;
        out.reserve(values.size());
        for (const double v : values) {
            out.push_back(std::fabs(v - m));
        }
        return out;
    };
    const std::vector<double> da = deviations(a);
    const std::vector<double> db = deviations(b);
    const double na = static_cast<double>(da.size());
    const double nb = static_cast<double>(db.size());
    const double ma = mean(da);
    const double mb = mean(db);
    const double grand = (na * ma + nb * mb) / (na + nb);
    const double between = na * (ma - grand) * (ma - grand) + nb * (mb - grand) * (mb - grand);
    double within = 0;
    for (const double d : da) {
        within += (d - ma) * (d - ma);
    }
    for (const double d : db) {
        within += (d - mb) * (d - mb);
    }
    // within divides the statistic, so samples whose deviations are all alike have no F; the
    // negated test also stops NaN.
    if (!(within > 0)) {
        return std::nullopt;
    }
    TestResult r;
    r.test = "Brown-Forsythe";
    r.df1 = 1;
    r.df = na + nb - 2;
    r.statistic = between / (within / *r.df);
    r.p = fUpperP(*r.statistic, *r.df1, *r.df);
    return r;
}

std::optional<TestResult> reliableChange(double x1, double se1, double x2, double se2,
                                         std::optional<double> df1, std::optional<double> df2)
{
    const double v1 = se1 * se1;
    const double v2 = se2 * se2;
    if (!(v1 + v2 > 0) || !std::isfinite(v1 + v2)) {
        return std::nullopt;
    }
    TestResult r;
    const double se = std::sqrt(v1 + v2);
    r.statistic = (x2 - x1) / se;
    double critical = kNormal975;
    // Both df must be present and positive because each one divides below; otherwise the normal
    // limit stays in use.
    if (df1 && df2 && *df1 > 0 && *df2 > 0) {
        r.test = "reliable change (t)";
        r.df = (v1 + v2) * (v1 + v2) / (v1 * v1 / *df1 + v2 * v2 / *df2);
        r.p = twoSidedTP(*r.statistic, *r.df);
        critical = studentTQuantile(0.05, *r.df);
    } else {
        r.test = "reliable change (z)";
        r.p = twoSidedNormalP(*r.statistic);
    }
    r.ci = Interval{x2 - x1 - critical * se, x2 - x1 + critical * se};
    r.ciMethod = r.df ? "t" : "z";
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
    std::sort(values.begin(), values.end());
    const double h = (static_cast<double>(values.size()) - 1) * std::clamp(p, 0.0, 1.0);
    const auto low = static_cast<std::size_t>(std::floor(h));
    // At p = 1, low is already the last index, so high is capped there. The values 1, 2, 3, 10 at
    // p = 0.5 give h = 1.5 and a result of 2.5.
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (h - static_cast<double>(low)) * (values[high] - values[low]);
}

} // namespace owl
