#pragma once

#include <string>

namespace owl {

// A Western year as a year of the Japanese era calendar: "昭和55年", with "元年" for an era's first
// year ("平成元年"). A year in which the era changed gets the new era (1912 → 大正元年,
// 1926 → 昭和元年, 1989 → 平成元年, 2019 → 令和元年), as year tables commonly list it. A year before
// 1868 has no era here and is given as the Western year ("1850年").
std::string formatEraYear(int year);

} // namespace owl
