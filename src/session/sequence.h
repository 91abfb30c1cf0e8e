#pragma once

#include <array>
#include <cstdint>

namespace owl {

inline constexpr int kSequenceLength = 500;

// The run's presentation tables: entry i of each describes presentation i (mod 500).
struct Sequence {
    std::array<std::uint16_t, kSequenceLength> TargetFlags{}; // 1 = target presentation
    std::array<std::int32_t, kSequenceLength> Positions{};    // 0 .. N*N-1
    std::array<std::int32_t, kSequenceLength> Intervals{};    // onset-to-onset time, ms
    std::array<std::int32_t, kSequenceLength> AppearTimes{};  // random-exposure list, else all 0
    std::int32_t TargetPosition = 0;                          // place task: the target position

    bool operator==(const Sequence&) const = default;
};

} // namespace owl
