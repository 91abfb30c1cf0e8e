#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace owl {

// One reading of two clocks at (nearly) the same moment: the source read between two reads of the
// target, so the target time it belongs to is known to within spreadMs.
struct ClockReading {
    double sourceMs = 0.0;
    double targetMs = 0.0; // the middle of the two target reads
    double spreadMs = 0.0; // their distance
};

// Takes `tries` readings and keeps the one read in the shortest time: a reading interrupted by the
// scheduler is wide, never wrong in the middle.
ClockReading readClocks(const std::function<double()>& source, const std::function<double()>& target,
                        int tries = 5);

// Converts times of another clock (a compositor's presentation clock, CLOCK_MONOTONIC_RAW) to the
// program's CLOCK_MONOTONIC. The two clocks run apart by whatever correction NTP applies to the
// monotonic clock (at most 500 ppm), so the offset is read again for each conversion of a time
// that is recent: a time within kFreshMs of its reading moves by at most 500e-6 * kFreshMs.
class ClockBridge {
public:
    static constexpr double kMaxSlewPpm = 500.0;
    static constexpr double kFreshMs = 100.0; // 50 µs at the steepest slew

    // The same clock: times pass unchanged.
    static ClockBridge identity();

    void update(const ClockReading& reading);
    bool valid() const { return m_identity || m_readings > 0; }
    bool isIdentity() const { return m_identity; }
    // target = source + offset, with the latest reading's offset.
    double toTargetMs(double sourceMs) const { return sourceMs + m_offsetMs; }
    double offsetMs() const { return m_offsetMs; }
    // How far the offset moved between the first reading and the latest, for the audit.
    double driftMs() const { return m_offsetMs - m_firstOffsetMs; }
    // Whether a time of the source lies so far from the latest reading that slewing may have moved
    // it by more than kMaxSlewPpm * kFreshMs.
    bool freshFor(double sourceMs) const;

private:
    bool m_identity = false;
    int m_readings = 0;
    double m_offsetMs = 0.0;
    double m_firstOffsetMs = 0.0;
    double m_readAtSourceMs = 0.0;
};

// The median time between successive presented frames (0 with fewer than two).
double medianIntervalMs(const std::vector<double>& presentedMs);

// Numbers the frames a compositor presented. Its own counter (the feedback's sequence) is used when
// it counts; a compositor without one (software back ends report 0) is counted from the time since
// the last presented frame and the refresh period, a frame at the least.
class PresentedFrameCounter {
public:
    explicit PresentedFrameCounter(double periodMs = 0.0) : m_periodMs(periodMs) {}
    void setPeriod(double periodMs) { m_periodMs = periodMs; }
    // The frame number of a presentation at presentedMs with the compositor's sequence seq. Times
    // must come in order; one at or before the last is the same frame.
    std::uint64_t add(double presentedMs, std::uint64_t seq);
    std::uint64_t last() const { return m_frame; }

private:
    double m_periodMs = 0.0;
    bool m_started = false;
    double m_lastMs = 0.0;
    std::uint64_t m_lastSeq = 0;
    std::uint64_t m_frame = 0;
};

} // namespace owl
