#pragma once

#include <cstdint>

namespace owl {

// The 15-bit linear congruential generator of the sequence and the sound cues:
// state := state x 214013 + 2531011 (mod 2^32), output (state >> 16) & 0x7FFF.
class RandomGenerator {
public:
    static constexpr int kMax = 32767;

    explicit RandomGenerator(std::uint32_t seed = 0) : m_state(seed) {}

    void seed(std::uint32_t seed) { m_state = seed; }
    int next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFFu);
    }
    std::uint32_t state() const { return m_state; }

private:
    std::uint32_t m_state;
};

} // namespace owl
