#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace owl {

// The subject block: the subject's details and comments, copied whole into each session record.
// Texts are UTF-8 in memory; their limits are CP932 byte counts (see the settings code), and the
// result file writes them into the fixed-width fields of its subject block.
struct SubjectInfo {
    std::uint16_t SleepTime = 600; // minutes of sleep the night before
    std::uint16_t AgeYear = 0;
    std::uint16_t AgeMonth = 0;
    std::string ID = "000-0001";
    std::string Name1 = "新規";
    std::string Name2 = "かな";
    std::string Sex = "0"; // "0" not given, "M", "F"
    std::string AgeText;   // "%iY%iM"
    std::string Hospital = "FREE";
    std::array<std::string, 8> Comment; // Comment1 ... Comment8; the subject dialog edits the first five

    bool operator==(const SubjectInfo&) const = default;
};

} // namespace owl
