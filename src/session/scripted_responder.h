#pragma once

#include "session/responder.h"

#include <cstdint>

namespace owl {

// A simulated subject with fixed rates, deterministic for a given seed.
struct ResponderProfile {
    double HitRate = 0.9;         // share of presentations in force that are pressed
    double FalseAlarmRate = 0.05; // share of the others that are pressed
    double RtMeanMs = 400.0;      // reaction time of a press, normal distribution
    double RtSdMs = 80.0;
    double AnticipationRate = 0.0; // share of presses made 1 to AnticipationMaxMs ms after the onset
    double AnticipationMaxMs = 90.0;
    std::uint64_t Seed = 1;
};

class ScriptedResponder final : public Responder {
public:
    explicit ScriptedResponder(const ResponderProfile& profile);
    std::optional<double> pressDelayMs(const PresentationView& presentation) override;

private:
    double uniform();  // [0, 1)
    double gaussian(); // standard normal
    ResponderProfile m_profile;
    std::uint64_t m_state;
};

} // namespace owl
