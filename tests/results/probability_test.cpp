#include "results/probability.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace owl {
namespace {

// Every expected figure below was worked out by hand from the formula named beside it, or read from
// the printed normal and t tables.

TEST(Probability, NormalDistributionMatchesTheTable)
{
    const struct {
        double x, phi;
    } table[] = {{0, 0.5},         {1, 0.841345},      {1.645, 0.950015},
                 {1.96, 0.975002}, {-2.326, 0.010009}, {3, 0.998650}};
    for (const auto& row : table) {
        EXPECT_NEAR(normalCdf(row.x), row.phi, 1e-6) << row.x;
    }
    EXPECT_NEAR(normalDensity(0), 0.398942, 1e-6);
    EXPECT_NEAR(twoSidedNormalP(1.96), 0.049996, 1e-6);
    EXPECT_NEAR(twoSidedNormalP(-2.0), 0.045500, 1e-6);
}

TEST(Probability, IncompleteBetaMatchesClosedForms)
{
    // I_x(1,1) = x; I_x(a,1) = x^a; I_x(1,b) = 1 - (1-x)^b; I_x(2,2) = 3x^2 - 2x^3; I_.5(a,a) = 1/2.
    const struct {
        double x, a, b, expected;
    } table[] = {{0.37, 1, 1, 0.37}, {0.6, 3, 1, 0.216},   {0.2, 1, 4, 1 - 0.4096},
                 {0.3, 2, 2, 0.216}, {0.5, 7.5, 7.5, 0.5}, {0.5, 200, 200, 0.5},
                 {0.9, 2, 2, 0.972}, {0, 2, 3, 0},         {1, 2, 3, 1}};
    for (const auto& row : table) {
        EXPECT_NEAR(regularizedIncompleteBeta(row.x, row.a, row.b), row.expected, 1e-12)
            << row.x << " " << row.a << " " << row.b;
    }
}

TEST(Probability, StudentTMatchesClosedFormsAndTheTable)
{
    // df 1 (Cauchy): F(t) = 1/2 + atan(t)/pi. df 2: F(t) = 1/2 + t / (2 sqrt(2 + t^2)).
    EXPECT_NEAR(studentTCdf(1, 1), 0.75, 1e-12);
    EXPECT_NEAR(studentTCdf(-3, 1), 0.5 + std::atan(-3.0) / M_PI, 1e-12);
    EXPECT_NEAR(studentTCdf(2, 2), 0.5 + 2 / (2 * std::sqrt(6.0)), 1e-12);
    // Printed two-sided 5 % points: df 10 -> 2.228, df 30 -> 2.042, df 4 -> 2.776; 1 % at df 20 -> 2.845.
    EXPECT_NEAR(twoSidedTP(2.228, 10), 0.05, 2e-4);
    EXPECT_NEAR(twoSidedTP(2.042, 30), 0.05, 2e-4);
    EXPECT_NEAR(twoSidedTP(-2.776, 4), 0.05, 2e-4);
    EXPECT_NEAR(twoSidedTP(2.845, 20), 0.01, 1e-4);
    // Fractional df lie between their neighbours, and a huge df is the normal distribution.
    EXPECT_LT(twoSidedTP(2.1, 19.5), twoSidedTP(2.1, 19));
    EXPECT_GT(twoSidedTP(2.1, 19.5), twoSidedTP(2.1, 20));
    EXPECT_NEAR(twoSidedTP(1.96, 1e7), twoSidedNormalP(1.96), 1e-6);
    EXPECT_DOUBLE_EQ(twoSidedTP(0, 5), 1.0);
}

TEST(Probability, TwoProportionZAndFisherForSmallCounts)
{
    // 30/100 vs 45/100: pooled 0.375, se = sqrt(.375 * .625 * .02) = .0684653, z = .15 / se = 2.19089,
    // p = 2 (1 - Phi(2.19089)) = .02846.
    const auto z = compareProportions(30, 100, 45, 100);
    ASSERT_TRUE(z);
    EXPECT_EQ(z->test, "two-proportion z");
    EXPECT_NEAR(z->statistic.value(), 2.19089, 1e-5);
    EXPECT_NEAR(z->p, 0.02846, 1e-4);
    // The same counts the other way round give the opposite sign and the same p.
    EXPECT_NEAR(compareProportions(45, 100, 30, 100)->statistic.value(), -2.19089, 1e-5);

    // Tea tasting, 3 of 4 vs 1 of 4: the hypergeometric tables have weights 1, 16, 36, 16, 1 out of 70;
    // those no likelier than 16/70 sum to 34/70.
    const auto fisher = compareProportions(3, 4, 1, 4);
    ASSERT_TRUE(fisher);
    EXPECT_EQ(fisher->test, "Fisher exact");
    EXPECT_FALSE(fisher->statistic) << "an exact test has no z";
    EXPECT_NEAR(fisher->p, 34.0 / 70, 1e-12);
    // 0 of 20 vs 5 of 20: tables k = 0..5 weigh C(20,k) C(20,5-k) / C(40,5); both extremes are
    // 15504 / 658008 each, so p = 31008 / 658008.
    EXPECT_NEAR(fisherExactP(0, 20, 5, 20), 31008.0 / 658008, 1e-12);

    // No presentations to count: no test. Equal rates: p = 1.
    EXPECT_FALSE(compareProportions(0, 0, 3, 10));
    EXPECT_NEAR(compareProportions(10, 50, 10, 50)->p, 1.0, 1e-12);
    EXPECT_NEAR(compareProportions(0, 50, 0, 60)->p, 1.0, 1e-12);
}

TEST(Probability, WelchTestStatisticDegreesOfFreedomAndP)
{
    // n 10, mean 20, sd 4 against n 12, mean 25, sd 6: v1 = 1.6, v2 = 3, t = 5 / sqrt(4.6) = 2.331262,
    // df = 4.6^2 / (1.6^2 / 9 + 3^2 / 11) = 19.19055; the table puts p between .02 and .05.
    const auto t = welchTest(10, 20, 4, 12, 25, 6);
    ASSERT_TRUE(t && t->df);
    EXPECT_NEAR(t->statistic.value(), 2.331262, 1e-6);
    EXPECT_NEAR(*t->df, 19.19055, 1e-5);
    EXPECT_GT(t->p, 0.02);
    EXPECT_LT(t->p, 0.05);

    // {1, 3} against {5, 7}: t = 4 / sqrt 2, df = 2, p = 1 - t / sqrt(2 + t^2) = 1 - 2.828427 / sqrt 10.
    const auto small = welchTest(std::vector<double>{1, 3}, std::vector<double>{5, 7});
    ASSERT_TRUE(small && small->df);
    EXPECT_NEAR(small->statistic.value(), 2.828427, 1e-6);
    EXPECT_NEAR(*small->df, 2.0, 1e-12);
    EXPECT_NEAR(small->p, 1 - 2.828427125 / std::sqrt(10.0), 1e-9);

    // Fewer than two values, or no variation at all: no test.
    EXPECT_FALSE(welchTest(std::vector<double>{1}, std::vector<double>{5, 7}));
    EXPECT_FALSE(welchTest(std::vector<double>{4, 4}, std::vector<double>{5, 5}));
}

TEST(Probability, BrownForsytheAndWelchIntervalAgreeWithSciPy)
{
    // F and p from scipy.stats.levene(a, b, center="median"); the Welch interval of mean(b) - mean(a)
    // from scipy.stats.t.ppf (tests/results/spread_test_reference.py makes these lines).
    const struct {
        const char* name;
        double f, p, ciLow, ciHigh;
    } expected[] = {
        {"tiny", 2.1176470588235285, 0.2193069235845366, -6.228764590296937, 12.228764590296937},
        {"ties", 2.6341317398462314, 0.13287379162008844, -43.073840677511626, 203.0738406775116},
        {"rts", 2.4985866468612485, 0.12963464365945268, -98.29087498752999, -12.309125012470034},
        {"even", 5.584615384615384, 0.0457307248414277, -53.34025821609633, 143.34025821609634},
    };
    const std::map<std::string, std::pair<std::vector<double>, std::vector<double>>> samples = {
        {"tiny", {{1, 2, 3}, {1, 5, 9}}},
        {"ties", {{400, 400, 400, 410, 420, 430}, {380, 400, 400, 400, 500, 650, 700}}},
        {"rts",
         {{412, 388, 455, 501, 367, 398, 420, 610, 433, 402, 389, 445},
          {350, 372, 390, 401, 366, 380, 395, 410, 362, 371}}},
        {"even", {{300, 320, 340, 360}, {250, 300, 350, 400, 450, 500}}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const auto& [a, b] = samples.at(e.name);
        const auto bf = spreadTest(a, b);
        ASSERT_TRUE(bf && bf->statistic && bf->df && bf->df1);
        EXPECT_EQ(bf->test, "Brown-Forsythe");
        EXPECT_NEAR(*bf->statistic, e.f, 1e-12 * e.f);
        EXPECT_NEAR(bf->p, e.p, 1e-12);
        EXPECT_EQ(*bf->df1, 1);
        EXPECT_EQ(*bf->df, static_cast<double>(a.size() + b.size() - 2));
        EXPECT_NEAR(spreadTest(b, a)->p, bf->p, 1e-15) << "the test has no direction";
        const auto welch = welchTest(a, b);
        ASSERT_TRUE(welch && welch->ci);
        // SciPy's t.ppf is good to about 1e-10 (its own betainc at that t gives p 0.05 + 5e-12).
        EXPECT_NEAR(welch->ci->low, e.ciLow, 1e-6);
        EXPECT_NEAR(welch->ci->high, e.ciHigh, 1e-6);
    }
    EXPECT_NEAR(studentTQuantile(0.05, 9), 2.2621571627409915, 1e-9);
    EXPECT_NEAR(studentTQuantile(0.05, 2.5), 3.5746548420118773, 1e-9);
    EXPECT_NEAR(twoSidedTP(studentTQuantile(0.05, 9), 9), 0.05, 1e-14);
    // No spread to compare: deviations that do not vary within either sample.
    EXPECT_FALSE(spreadTest({4, 4}, {5, 5}));
    EXPECT_FALSE(spreadTest({1}, {5, 7}));
}

TEST(Probability, ZOrFisherByExpectedCountsInIntegers)
{
    // Expected count = row * column / N. Each table's smallest cell is exactly 5, or just under.
    const struct {
        int x1, n1, x2, n2;
        bool z;
    } table[] = {
        {5, 50, 5, 50, true},   // 10 events of 100, rows of 50: 50 * 10 = 5 * 100
        {4, 50, 5, 50, false},  // 9 events: 450 < 500
        {45, 50, 45, 50, true}, // 10 non-events: the other column, exactly 5
        {2, 10, 1, 5, false},   // smallest row 5, 3 events of 15: 15 < 75
        // 18 events of 28, rows of 14: 10 non-events, 14 * 10 / 28 = 5 exactly, which
        // 14 * (1 - 18 / 28.0) computes as 4.999... in doubles.
        {9, 14, 9, 14, true},
        {10, 14, 9, 14, false}, // 9 non-events: 4.5
    };
    for (const auto& c : table) {
        SCOPED_TRACE(::testing::Message() << c.x1 << "/" << c.n1 << " vs " << c.x2 << "/" << c.n2);
        EXPECT_EQ(expectedCountsAtLeastFive(c.x1, c.n1, c.x2, c.n2), c.z);
        const auto r = compareProportions(c.x1, c.n1, c.x2, c.n2);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->test, c.z ? "two-proportion z" : "Fisher exact");
        EXPECT_EQ(r->statistic.has_value(), c.z);
    }
}

TEST(Probability, NewcombeIntervalOfTwoRates)
{
    // Newcombe (1998), table II: 56/70 - 48/80 = 0.2000, hybrid score interval 0.0524 to 0.3339.
    const Interval i = newcombeInterval(48, 80, 56, 70);
    EXPECT_NEAR(i.low, 0.0524, 5e-5);
    EXPECT_NEAR(i.high, 0.3339, 5e-5);
    // 0 of 10 against 0 of 20: no difference, but an interval as wide as so few trials leave (a
    // Wald interval would be 0 to 0): the Wilson upper ends 0.2775 and 0.1611.
    const Interval none = newcombeInterval(0, 10, 0, 20);
    EXPECT_NEAR(none.low, -0.27753, 1e-5);
    EXPECT_NEAR(none.high, 0.16113, 1e-5);
    const auto r = compareProportions(48, 80, 56, 70);
    ASSERT_TRUE(r && r->ci);
    EXPECT_DOUBLE_EQ(r->ci->low, i.low);
    EXPECT_STREQ(r->ciMethod, "Newcombe");
}

TEST(Probability, ReliableChangeIndex)
{
    // (2 - 1) / sqrt(.3^2 + .4^2) = 2, p = .0455.
    const auto z = reliableChange(1, 0.3, 2, 0.4);
    ASSERT_TRUE(z);
    EXPECT_FALSE(z->df);
    EXPECT_NEAR(z->statistic.value(), 2.0, 1e-12);
    // Its interval: 1 +- 1.959964 * 0.5.
    ASSERT_TRUE(z->ci);
    EXPECT_NEAR(z->ci->low, 1 - kNormal975 * 0.5, 1e-12);
    EXPECT_NEAR(z->ci->high, 1 + kNormal975 * 0.5, 1e-12);
    EXPECT_NEAR(z->p, 0.045500, 1e-6);
    // Equal standard errors with 4 df each: df = (2v)^2 / (2 v^2 / 4) = 8; t 2.306 is the 5 % point.
    const auto t = reliableChange(0, 1, 2.306 * std::sqrt(2.0), 1, 4.0, 4.0);
    ASSERT_TRUE(t && t->df);
    EXPECT_NEAR(*t->df, 8.0, 1e-12);
    EXPECT_NEAR(t->p, 0.05, 2e-4);
    EXPECT_FALSE(reliableChange(1, 0, 2, 0));
}

TEST(Probability, DescriptiveFigures)
{
    const std::vector<double> ten = {7, 1, 2, 10, 3, 4, 5, 6, 8, 9};
    // h = 9 p: p .25 -> 3 + .25, p .9 -> 9 + .1; the ends are the extremes.
    EXPECT_NEAR(quantile(ten, 0.25), 3.25, 1e-12);
    EXPECT_NEAR(quantile(ten, 0.9), 9.1, 1e-12);
    EXPECT_DOUBLE_EQ(quantile(ten, 0), 1);
    EXPECT_DOUBLE_EQ(quantile(ten, 1), 10);
    EXPECT_DOUBLE_EQ(median({3, 1, 2}), 2);
    EXPECT_DOUBLE_EQ(median({4, 1, 2, 3}), 2.5);
    EXPECT_DOUBLE_EQ(mean(ten), 5.5);
    EXPECT_NEAR(sampleSd(ten), std::sqrt(82.5 / 9), 1e-12);
    EXPECT_DOUBLE_EQ(sampleSd({5}), 0);
    EXPECT_TRUE(std::isnan(quantile({}, 0.5)));
}

} // namespace
} // namespace owl
