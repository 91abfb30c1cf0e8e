/*
 * Decides whether and when a simulated subject presses: one draw is tested against the rate for
 * the presentation's kind, and further draws set the delay, so answers depend on the seed and the
 * order of calls.
 */
#include "session/scripted_responder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace owl {

// Xorshift can never leave a zero state, so seed 0 is replaced by a nonzero constant.
ScriptedResponder::ScriptedResponder(const ResponderProfile& profile)
    : m_profile(profile), m_state(profile.Seed == 0 ? 0x9E3779B97F4A7C15ull : profile.Seed)
{
}

// xorshift64*: the same numbers on every platform and library, unlike <random>'s distributions.
double ScriptedResponder::uniform()
{
    m_state ^= m_state >> 12;
    m_state ^= m_state << 25;
    m_state ^= m_state >> 27;
    const std::uint64_t x = m_state * 0x2545F4914F6CDD1Dull;
    return static_cast<double>(x >> 11) * (1.0 / 9007199254740992.0);
}

double ScriptedResponder::gaussian()
{
    // A draw of 0 would make the logarithm infinite.
    const double u1 = std::max(uniform(), 1e-300);
    const double u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

std::optional<double> ScriptedResponder::pressDelayMs(const PresentationView& p)
{
    const double rate = p.InForce ? m_profile.HitRate : m_profile.FalseAlarmRate;
    if (uniform() >= rate) {
        return std::nullopt;
    }
    // With a rate of 0 the test short-circuits and uses up no draw.
    if (m_profile.AnticipationRate > 0.0 && uniform() < m_profile.AnticipationRate) {
        return 1.0 + uniform() * std::max(0.0, m_profile.AnticipationMaxMs - 1.0);
    }
    // A draw below 1 ms is taken as 1 ms.
    return std::max(1.0, m_profile.RtMeanMs + m_profile.RtSdMs * gaussian());
}

} // namespace owl
