/*
 * Checks computeAge(), which gives an age in two places: the pair passed in and, when given, a
 * SubjectInfo. The two can differ on purpose: for a birth year of 1900 or earlier, or a birth
 * after today, the pair keeps its old value while the record gets zero. Only the birth after today
 * asks for a beep.
 */
#include "subject/age.h"

#include <gtest/gtest.h>

namespace owl {
namespace {

TEST(Age, ComputesWholeYearsAndMonths)
{
    struct Case {
        CivilDate today;
        CivilDate birth;
        Age expected;
    };
    const CivilDate t{2013, 4, 17};
    // A month counts only once its day is reached: for a birth on 2003-04-18 the 17th is still
    // below 18, which leaves 9 years 11 months. The 31st of February follows the same rule: March
    // 30 gives 12 full months and March 31 gives 13, so 1 year 1 month.
    const Case cases[] = {
        {t, {2003, 4, 17}, {10, 0}}, // the month counts as complete on the day of birth
        {t, {2003, 4, 18}, {9, 11}},
        {t, {2003, 5, 1}, {9, 11}},
        {t, {2003, 3, 31}, {10, 0}},
        {t, {2013, 1, 17}, {0, 3}},
        {t, {2013, 4, 17}, {0, 0}},            // born today
        {{2013, 3, 1}, {2012, 2, 31}, {1, 0}}, // a day that does not exist is compared as a number
        {{2013, 3, 30}, {2012, 2, 31}, {1, 0}},
        {{2013, 3, 31}, {2012, 2, 31}, {1, 1}},
        {{2013, 1, 5}, {2012, 12, 6}, {0, 0}}, // year boundary: not yet a month
        {{2013, 1, 6}, {2012, 12, 6}, {0, 1}},
        {t, {1901, 1, 1}, {112, 3}},
    };
    for (const Case& c : cases) {
        // Start values that no case expects, so a pair left untouched fails the comparison.
        Age pair{99, 9};
        SubjectInfo target;
        const AgeOutcome out = computeAge(pair, c.birth.year, c.birth.month, c.birth.day, c.today, &target);
        SCOPED_TRACE(std::to_string(c.birth.year) + "-" + std::to_string(c.birth.month) + "-" +
                     std::to_string(c.birth.day));
        EXPECT_FALSE(out.beep);
        EXPECT_EQ(pair, c.expected);
        EXPECT_EQ(target.AgeYear, c.expected.years);
        EXPECT_EQ(target.AgeMonth, c.expected.months);
        EXPECT_EQ(target.AgeText, ageText(c.expected.years, c.expected.months));
    }
    EXPECT_EQ(ageText(10, 0), "10Y0M");
}

TEST(Age, OldBirthYearGivesZeroWithoutBeepAndKeepsThePair)
{
    // The limit lies just above 1900: the table above has 1901 computed as a normal age of 112
    // years.
    for (int year : {1900, 1, 0}) {
        Age pair{7, 2};
        SubjectInfo target;
        const AgeOutcome out = computeAge(pair, year, 5, 5, {2013, 4, 17}, &target);
        EXPECT_FALSE(out.beep) << year;
        EXPECT_EQ(pair, (Age{7, 2})) << year;
        EXPECT_EQ(target.AgeYear, 0) << year;
        EXPECT_EQ(target.AgeText, "0Y0M") << year;
    }
}

TEST(Age, BirthAfterTodayBeepsKeepsThePairAndStoresZero)
{
    // Later by a day, by months and by years, so that each part of the date is compared.
    for (const CivilDate birth : {CivilDate{2013, 4, 18}, CivilDate{2013, 12, 1}, CivilDate{2020, 1, 1}}) {
        Age pair{5, 2};
        SubjectInfo target;
        const AgeOutcome out = computeAge(pair, birth.year, birth.month, birth.day, {2013, 4, 17}, &target);
        EXPECT_TRUE(out.beep) << birth.year << "-" << birth.month;
        EXPECT_EQ(pair, (Age{5, 2}));
        EXPECT_EQ(target.AgeYear, 0) << "never a negative count in an unsigned field";
        EXPECT_EQ(target.AgeMonth, 0);
        EXPECT_EQ(target.AgeText, "0Y0M");
    }
}

TEST(Age, WithoutTargetOnlyThePairChanges)
{
    Age pair;
    computeAge(pair, 2003, 4, 18, {2013, 4, 17});
    EXPECT_EQ(pair, (Age{9, 11}));
}

} // namespace
} // namespace owl
