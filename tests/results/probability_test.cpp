#include "results/probability.h"

#include <gtest/gtest.h>

#include <cmath>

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
    EXPECT_NEAR(z->statistic, 2.19089, 1e-5);
    EXPECT_NEAR(z->p, 0.02846, 1e-4);
    // The same counts the other way round give the opposite sign and the same p.
    EXPECT_NEAR(compareProportions(45, 100, 30, 100)->statistic, -2.19089, 1e-5);

    // Tea tasting, 3 of 4 vs 1 of 4: the hypergeometric tables have weights 1, 16, 36, 16, 1 out of 70;
    // those no likelier than 16/70 sum to 34/70.
    const auto fisher = compareProportions(3, 4, 1, 4);
    ASSERT_TRUE(fisher);
    EXPECT_EQ(fisher->test, "Fisher exact");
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
    EXPECT_NEAR(t->statistic, 2.331262, 1e-6);
    EXPECT_NEAR(*t->df, 19.19055, 1e-5);
    EXPECT_GT(t->p, 0.02);
    EXPECT_LT(t->p, 0.05);

    // {1, 3} against {5, 7}: t = 4 / sqrt 2, df = 2, p = 1 - t / sqrt(2 + t^2) = 1 - 2.828427 / sqrt 10.
    const auto small = welchTest(std::vector<double>{1, 3}, std::vector<double>{5, 7});
    ASSERT_TRUE(small && small->df);
    EXPECT_NEAR(small->statistic, 2.828427, 1e-6);
    EXPECT_NEAR(*small->df, 2.0, 1e-12);
    EXPECT_NEAR(small->p, 1 - 2.828427125 / std::sqrt(10.0), 1e-9);

    // Fewer than two values, or no variation at all: no test.
    EXPECT_FALSE(welchTest(std::vector<double>{1}, std::vector<double>{5, 7}));
    EXPECT_FALSE(welchTest(std::vector<double>{4, 4}, std::vector<double>{5, 5}));
}

TEST(Probability, SpreadTestIsWelchOnDeviationsFromTheMedian)
{
    // Medians 2 and 5; deviations {1, 0, 1} and {4, 0, 4}: means 2/3 and 8/3, variances 1/3 and 16/3,
    // t = 2 / sqrt(17/9) = 1.455214, df = (17/9)^2 / ((1/81)/2 + (256/81)/2) = 578/257.
    const auto r = spreadTest({1, 2, 3}, {1, 5, 9});
    ASSERT_TRUE(r && r->df);
    EXPECT_NEAR(r->statistic, 1.455214, 1e-6);
    EXPECT_NEAR(*r->df, 578.0 / 257, 1e-9);
}

TEST(Probability, ReliableChangeIndex)
{
    // (2 - 1) / sqrt(.3^2 + .4^2) = 2, p = .0455.
    const auto z = reliableChange(1, 0.3, 2, 0.4);
    ASSERT_TRUE(z);
    EXPECT_FALSE(z->df);
    EXPECT_NEAR(z->statistic, 2.0, 1e-12);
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
