#pragma once

#include "settings/subject_info.h"

#include <cstdio>
#include <ctime>
#include <string>

// Header-only so that the settings loader can compute the age at load without linking this folder.

namespace owl {

struct CivilDate {
    int year = 1970;
    int month = 1; // 1 to 12
    int day = 1;   // 1 to 31
    bool operator==(const CivilDate&) const = default;
};

// Today's date from the local clock.
inline CivilDate localToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return CivilDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// The year of birth offered before one has been entered: ten years before `today`, so that the age
// the subject dialog first shows is a child's, as its first task (小児標準１) is a children's one. A
// fixed year makes that default subject an adult a few years on.
inline int defaultBirthYear(const CivilDate& today)
{
    return today.year - 10;
}

struct Age {
    int years = 0;
    int months = 0; // 0 to 11
    bool operator==(const Age&) const = default;
};

// The age text "%iY%iM".
inline std::string ageText(int years, int months)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%iY%iM", years, months);
    return buffer;
}

struct AgeOutcome {
    Age age;           // what the target received
    bool beep = false; // the date of birth lies after today
};

// Age in whole years and months on `today` for a date of birth. The month counts as complete on the
// day of the month of birth (born on the 10th: complete on the 10th); a day that does not exist in a
// month (31 February) is only compared as a number. A birth year of 1900 or less gives 0 years 0 months
// and leaves the pair alone. An accepted age (0 years or more) is stored into the pair. A date of birth
// after today is refused with a beep: the pair keeps its value and the target receives 0 years 0 months
// rather than a negative count, which the unsigned fields and the result file cannot hold.
inline AgeOutcome computeAge(Age& pair, int birthYear, int birthMonth, int birthDay, const CivilDate& today,
                             SubjectInfo* target = nullptr)
{
    AgeOutcome outcome;
    if (birthYear > 1900) {
        int years = today.year - birthYear;
        int months = today.month - birthMonth;
        if (today.day < birthDay)
            months -= 1;
        if (months < 0) {
            years -= 1;
            months += 12;
        }
        if (years >= 0) {
            outcome.age = Age{years, months};
            pair = outcome.age;
        } else {
            outcome.beep = true;
        }
    }
    if (target) {
        target->AgeYear = static_cast<std::uint16_t>(outcome.age.years);
        target->AgeMonth = static_cast<std::uint16_t>(outcome.age.months);
        target->AgeText = ageText(outcome.age.years, outcome.age.months);
    }
    return outcome;
}

} // namespace owl
