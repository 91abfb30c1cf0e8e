#pragma once

#include <cstdint>
#include <optional>

namespace owl {

// A presentation as a simulated subject sees it at its onset.
struct PresentationView {
    std::uint32_t Serial = 0; // 1 for the first onset of the run
    std::uint16_t TaskType = 0;
    std::uint16_t Kind = 0; // 1 = target under the normal rule
    std::int32_t Position = 0;
    std::int32_t AppearTime = 0; // exposure, ms
    std::int32_t Interval = 0;   // onset-to-onset time, ms
    std::int32_t Elapsed = 0;    // s since the start
    bool Reversed = false;
    bool InForce = false; // the rule in force asks for a press
};

// The subject of a simulated run: asked once at every onset.
class Responder {
public:
    virtual ~Responder() = default;
    // Whether the subject presses in this presentation, and if so how many ms after its onset
    // (fractional allowed). A press at or after the presentation's end is too late and is lost.
    virtual std::optional<double> pressDelayMs(const PresentationView& presentation) = 0;
};

} // namespace owl
