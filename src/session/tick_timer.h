#pragma once

#include "session/periodic_timer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <thread>

namespace owl {

// The real 1-ms periodic timer: a thread that sleeps to absolute deadlines on CLOCK_MONOTONIC
// (clock_nanosleep with TIMER_ABSTIME), so a late wake-up never shifts the later ones, and asks
// for SCHED_FIFO when the system permits it. Its loop never allocates, locks or blocks beyond
// the sleep; a late wake-up runs one tick, not a burst of catch-up ticks.
class TickTimer final : public PeriodicTimer {
public:
    static constexpr auto kPeriod = std::chrono::milliseconds(1);

    // What the loop has measured since the last start(); safe to read at any time.
    struct Stats {
        std::uint64_t ticks = 0;            // calls of onTick()
        std::int64_t maxLatenessNs = 0;     // worst wake-up after its deadline
        std::uint64_t skippedDeadlines = 0; // deadlines passed over after a wake-up later than a period
        bool realtime = false;              // SCHED_FIFO was granted
    };

    TickTimer() = default;
    ~TickTimer() override;
    TickTimer(const TickTimer&) = delete;
    TickTimer& operator=(const TickTimer&) = delete;

    // Optional: the lateness (ns) of each wake-up, in order, is written into buffer until it is
    // full. Set before start(); the buffer must outlive the run. The loop writes only into it.
    void recordLateness(std::span<std::int64_t> buffer);
    // Optional: ask for SCHED_FIFO (default on). Refusal is never fatal.
    void setRealtime(bool wanted) { m_wantRealtime = wanted; }

    bool start(TickHandler& handler) override;
    void stop() override;
    bool running() const override;

    Stats stats() const;
    // Lateness samples written so far into the recordLateness buffer.
    std::size_t latenessSamples() const;

private:
    void loop(TickHandler* handler) noexcept;

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::atomic<std::uint64_t> m_ticks{0};
    std::atomic<std::int64_t> m_maxLatenessNs{0};
    std::atomic<std::uint64_t> m_skipped{0};
    std::atomic<bool> m_realtime{false};
    std::atomic<std::size_t> m_samples{0};
    std::span<std::int64_t> m_lateness;
    bool m_wantRealtime = true;
};

} // namespace owl
