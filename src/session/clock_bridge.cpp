/*
 * Relates the times of two clocks through paired readings and turns presentation times into
 * intervals and frame numbers. A reading from readClocks goes to ClockBridge::update, whose offset
 * then serves for conversions near that reading, while PresentedFrameCounter keeps its own running
 * state and expects times in order.
 */
#include "session/clock_bridge.h"

#include <algorithm>
#include <cmath>

namespace owl {

ClockReading readClocks(const std::function<double()>& source, const std::function<double()>& target,
                        int tries)
{
    ClockReading best;
    bool have = false;
    for (int i = 0; i < std::max(1, tries); ++i) {
        const double before = target();
        const double s = source();
        const double after = target();
        // Target reads of 5000.0 and 5000.2 give 5000.1 with a spread of 0.2, so the middle is at
        // most 0.1 ms off.
        const ClockReading r{s, (before + after) / 2.0, after - before};
        if (!have || r.spreadMs < best.spreadMs) {
            best = r;
            have = true;
        }
    }
    return best;
}

ClockBridge ClockBridge::identity()
{
    ClockBridge b;
    b.m_identity = true;
    return b;
}

void ClockBridge::update(const ClockReading& reading)
{
    if (m_identity)
        return;
    m_offsetMs = reading.targetMs - reading.sourceMs;
    // The first offset stays fixed as the base that driftMs measures from.
    if (m_readings == 0)
        m_firstOffsetMs = m_offsetMs;
    m_readAtSourceMs = reading.sourceMs;
    ++m_readings;
}

bool ClockBridge::freshFor(double sourceMs) const
{
    if (m_identity)
        return true;
    return m_readings > 0 && std::fabs(sourceMs - m_readAtSourceMs) <= kFreshMs;
}

double medianIntervalMs(const std::vector<double>& presentedMs)
{
    if (presentedMs.size() < 2)
        return 0.0;
    std::vector<double> d;
    d.reserve(presentedMs.size() - 1);
    for (std::size_t i = 1; i < presentedMs.size(); ++i)
        d.push_back(presentedMs[i] - presentedMs[i - 1]);
    // An even number of intervals yields the upper of the two middle ones: 16 and 17 give 17.
    const auto mid = d.begin() + static_cast<std::ptrdiff_t>(d.size() / 2);
    std::nth_element(d.begin(), mid, d.end());
    return *mid;
}

std::uint64_t PresentedFrameCounter::add(double presentedMs, std::uint64_t seq)
{
    if (!m_started) {
        m_started = true;
        m_lastMs = presentedMs;
        m_lastSeq = seq;
        m_frame = 1;
        return m_frame;
    }
    if (presentedMs <= m_lastMs)
        return m_frame;
    // Without a usable sequence, a gap of 50 ms at a period of 16.7 ms counts as 3 frames; with no
    // period either, the step stays 1.
    std::uint64_t step = 1;
    // A sequence that moved on by a plausible count is the compositor's own frame count.
    if (seq > m_lastSeq && seq - m_lastSeq < 100000)
        step = seq - m_lastSeq;
    else if (m_periodMs > 0.0)
        step = static_cast<std::uint64_t>(std::max(1.0, std::round((presentedMs - m_lastMs) / m_periodMs)));
    m_frame += step;
    m_lastMs = presentedMs;
    m_lastSeq = seq;
    return m_frame;
}

} // namespace owl
