#include "subject/era_year.h"

#include <array>

namespace owl {
namespace {

struct Era {
    int firstYear;
    const char* name;
};

// Newest first. Each era starts in the Western year it began, so that year counts as its first.
constexpr std::array<Era, 5> kEras{{
    {2019, "令和"},
    {1989, "平成"},
    {1926, "昭和"},
    {1912, "大正"},
    {1868, "明治"},
}};

} // namespace

std::string formatEraYear(int year)
{
    for (const Era& era : kEras) {
        if (year < era.firstYear)
            continue;
        const int inEra = year - era.firstYear + 1;
        return std::string(era.name) + (inEra == 1 ? std::string("元") : std::to_string(inEra)) + "年";
    }
    return std::to_string(year) + "年";
}

} // namespace owl
