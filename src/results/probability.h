#pragma once

#include <optional>
#include <string>
#include <vector>

namespace owl {

// Distribution functions and the tests built on them, written out here so that every figure the
// program gives can be followed by hand (the README lists the formulas).

// The standard normal distribution function, Phi(x).
double normalCdf(double x);
// Its density, phi(x).
double normalDensity(double x);
// Two-sided p of a standard normal statistic: 2 (1 - Phi(|z|)).
double twoSidedNormalP(double z);

// The regularized incomplete beta function I_x(a, b) for a, b > 0 and 0 <= x <= 1 (continued
// fraction, relative accuracy about 1e-14).
double regularizedIncompleteBeta(double x, double a, double b);
// Student's t distribution function with df > 0 degrees of freedom (df need not be whole).
double studentTCdf(double t, double df);
// Two-sided p of a t statistic: I_{df/(df+t^2)}(df/2, 1/2).
double twoSidedTP(double t, double df);
// Upper-tail p of an F statistic with df1 and df2 degrees of freedom: I_{df2/(df2+df1 F)}(df2/2, df1/2).
double fUpperP(double f, double df1, double df2);
// The t with two-sided p `p` (0 < p < 1) for df degrees of freedom, e.g. 2.262 for 0.05 and 9 df.
double studentTQuantile(double p, double df);

// A 95 % confidence interval of a difference B - A, in the units of the values compared.
struct Interval {
    double low = 0;
    double high = 0;
};
inline constexpr double kNormal975 = 1.959963984540054; // Phi^-1(0.975)

// The outcome of one test of a difference between two runs (B - A).
struct TestResult {
    std::string test;                // which test was used, e.g. "two-proportion z"
    std::optional<double> statistic; // z, t or F; nothing for an exact test, which has none
    std::optional<double> df;        // degrees of freedom of a t statistic, the denominator's of an F
    std::optional<double> df1;       // the numerator's degrees of freedom of an F statistic
    double p = 1;                    // two-sided (an F test's upper tail, which is two-sided in effect)
    std::optional<Interval> ci;      // 95 % interval of B - A where the test has one
    const char* ciMethod = "";       // how it was found, e.g. "Welch"
};

// Whether the 2 x 2 table of x1 of n1 and x2 of n2 has every expected cell count (row total times
// column total over the grand total) at least 5, decided in integers: row * column >= 5 * total.
bool expectedCountsAtLeastFive(int x1, int n1, int x2, int n2);

// Two proportions x1/n1 and x2/n2: the pooled two-proportion z test when every expected cell count
// is at least 5, else Fisher's exact test (two-sided, summing the tables no more likely than the one
// observed), which has no statistic. Either way the interval of x2/n2 - x1/n1 is Newcombe's hybrid
// score interval. Nothing when a run has no trial to count.
std::optional<TestResult> compareProportions(int x1, int n1, int x2, int n2);
// Newcombe's hybrid score interval of x2/n2 - x1/n1 (from the two Wilson score intervals).
Interval newcombeInterval(int x1, int n1, int x2, int n2);
// Fisher's exact test alone, two-sided.
double fisherExactP(int x1, int n1, int x2, int n2);

// Welch's t test of two means from their sample sizes, means and sample (n - 1) standard deviations;
// the degrees of freedom are Welch-Satterthwaite's, the interval mean2 - mean1 +- t(0.975, df) se.
// Nothing when a run has fewer than two values or neither run varies.
std::optional<TestResult> welchTest(int n1, double mean1, double sd1, int n2, double mean2, double sd2);
// Welch's test of two samples.
std::optional<TestResult> welchTest(const std::vector<double>& a, const std::vector<double>& b);
// The Brown-Forsythe test of two spreads: the one-way analysis of variance F of each value's absolute
// deviation from its own sample's median, with 1 and n1 + n2 - 2 degrees of freedom. Nothing when a
// sample has fewer than two values or the deviations do not vary within the samples.
std::optional<TestResult> spreadTest(const std::vector<double>& a, const std::vector<double>& b);

// A reliable-change index: (x2 - x1) / sqrt(se1^2 + se2^2). With degrees of freedom for both
// standard errors it is a t statistic with Welch-Satterthwaite's df, else a standard normal one; the
// interval is the difference +- the 97.5 % point times the combined error. Nothing when both
// standard errors are 0.
std::optional<TestResult> reliableChange(double x1, double se1, double x2, double se2,
                                         std::optional<double> df1 = {}, std::optional<double> df2 = {});

// Descriptive figures.
double mean(const std::vector<double>& values);
// Sample standard deviation (divisor n - 1); 0 for fewer than two values.
double sampleSd(const std::vector<double>& values);
double median(std::vector<double> values);
// The p-th quantile (0 <= p <= 1) by linear interpolation between order statistics: with the values
// sorted, h = (n - 1) p and Q = x[floor h] + (h - floor h) (x[floor h + 1] - x[floor h]).
double quantile(std::vector<double> values, double p);

} // namespace owl
