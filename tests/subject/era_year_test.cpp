/*
 * Checks formatEraYear() on both sides of each change of era.
 */
#include "subject/era_year.h"

#include <gtest/gtest.h>

namespace owl {
namespace {

TEST(EraYear, WesternYearsAsEraYears)
{
    struct Case {
        int year;
        const char* text;
    };
    // The year of a change belongs wholly to the new era and reads 元年, not 1; later years count
    // from it, so 2013 is 2013 - 1989 + 1 = 25.
    const Case cases[] = {
        {1867, "1867年"},   {1868, "明治元年"}, {1869, "明治2年"},  {1911, "明治44年"},
        {1912, "大正元年"}, {1925, "大正14年"}, {1926, "昭和元年"}, {1980, "昭和55年"},
        {1988, "昭和63年"}, {1989, "平成元年"}, {1990, "平成2年"},  {2013, "平成25年"},
        {2018, "平成30年"}, {2019, "令和元年"}, {2020, "令和2年"},  {2026, "令和8年"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatEraYear(c.year), c.text) << c.year;
}

} // namespace
} // namespace owl
