// Runs TickTimer for a while idle and again with every core busy, and prints the wake-up
// lateness (median, p99, max), the tick thread's CPU time per second, and how far a tick count
// taken as a count of callbacks falls behind the monotonic clock.
//   tick_bench [seconds per run, default 60] [--no-realtime]
#include "session/system_clock.h"
#include "session/tick_handler.h"
#include "session/tick_timer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace {

// What the scheduler's tick does: read the clock, compare with two due times.
class ClockReadingTick final : public owl::TickHandler {
public:
    void onTick() noexcept override
    {
        const double now = owl::SystemClock::nowMs();
        // The next wait counts from the tick that fired, not from the due time, so lateness
        // carries over: firing at 1000.4 ms makes the next due at 2000.4 ms.
        if (now - m_onset >= m_due) {
            m_fired.fetch_add(1, std::memory_order_relaxed);
            m_onset = now;
        }
        // The thread's CPU clock is a system call; reading it once a second keeps it out of the figure.
        if (++m_calls % 1000 == 0) {
            timespec ts{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            // A running total for the thread, not a difference. It stays 0 until the 1000th call
            // and leaves out the calls since the last full thousand.
            m_cpuNs.store(static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec,
                          std::memory_order_relaxed);
        }
    }
    std::int64_t cpuNs() const { return m_cpuNs.load(std::memory_order_relaxed); }

private:
    double m_onset = owl::SystemClock::nowMs();
    double m_due = 1000.0;
    std::uint64_t m_calls = 0;
    // Atomic because the tick thread writes it while runOnce's thread may read it; relaxed order
    // is enough, as no other data is published through it.
    std::atomic<std::int64_t> m_cpuNs{0};
    std::atomic<std::uint64_t> m_fired{0};
};

struct Figures {
    double medianUs, p99Us, maxUs;
    double cpuMsPerSecond;
    std::uint64_t callbacks;
    double elapsedMs;
    std::uint64_t skipped;
    bool realtime;
};

Figures runOnce(int seconds, bool realtime)
{
    // Room for one sample per millisecond plus 5000 spare: 65,000 entries for 60 s. Declared
    // before the timer that writes into it, so it is destroyed after it.
    std::vector<std::int64_t> lateness(static_cast<std::size_t>(seconds) * 1000 + 5000);
    owl::TickTimer timer;
    timer.setRealtime(realtime);
    timer.recordLateness(lateness);
    ClockReadingTick tick;
    const double start = owl::SystemClock::nowMs();
    timer.start(tick);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // Must come before the figures are read and before the return, since tick is destroyed ahead
    // of timer.
    timer.stop();
    const double elapsed = owl::SystemClock::nowMs() - start;
    const owl::TickTimer::Stats stats = timer.stats();

    // Only the filled front part counts; the zeros left behind it would drag the percentiles down.
    std::vector<std::int64_t> samples(lateness.begin(),
                                      lateness.begin() + static_cast<long>(timer.latenessSamples()));
    std::sort(samples.begin(), samples.end());
    // Picks the sample at index q * n, cut to a whole number and capped at the last one, and turns
    // ns into us. With 1000 samples the median is samples[500]; with none it is 0.
    auto at = [&](double q) {
        if (samples.empty()) {
            return 0.0;
        }
        const std::size_t i =
            std::min(samples.size() - 1, static_cast<std::size_t>(q * static_cast<double>(samples.size())));
        return static_cast<double>(samples[i]) / 1000.0;
    };
    Figures f{};
    f.medianUs = at(0.5);
    f.p99Us = at(0.99);
    f.maxUs = static_cast<double>(stats.maxLatenessNs) / 1000.0;
    // CPU milliseconds over elapsed seconds: 300,000,000 ns in 60,000 ms is 300 / 60 = 5 ms/s.
    f.cpuMsPerSecond = static_cast<double>(tick.cpuNs()) / 1e6 / (elapsed / 1000.0);
    f.callbacks = stats.ticks;
    f.elapsedMs = elapsed;
    f.skipped = stats.skippedDeadlines;
    f.realtime = stats.realtime;
    return f;
}

void print(const char* name, const Figures& f)
{
    // Counts each callback as 1 ms: 59,940 callbacks in 60,000 ms are 60 ms, or 0.1 %, behind.
    const double lost = f.elapsedMs - static_cast<double>(f.callbacks);
    std::printf("%-8s realtime=%s  lateness median %.1f us  p99 %.1f us  max %.1f us  |  CPU %.2f ms/s  |  "
                "callbacks %llu in %.0f ms: a callback count is %.0f ms (%.3f %%) behind the clock, "
                "%llu deadlines skipped\n",
                name, f.realtime ? "yes" : "no", f.medianUs, f.p99Us, f.maxUs, f.cpuMsPerSecond,
                static_cast<unsigned long long>(f.callbacks), f.elapsedMs, lost, 100.0 * lost / f.elapsedMs,
                static_cast<unsigned long long>(f.skipped));
    // Shows the idle line before the loaded run starts, even when the output is piped and so fully
    // buffered.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 60;
    bool realtime = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-realtime") == 0) {
            realtime = false;
        } else {
            // Text that is no number reads as 0 and becomes a 1-second run; the last number given
            // wins.
            seconds = std::max(1, std::atoi(argv[i]));
        }
    }
    std::printf("TickTimer, %d s per run, %u cores\n", seconds, std::thread::hardware_concurrency());
    print("idle", runOnce(seconds, realtime));

    std::atomic<bool> stopLoad{false};
    std::vector<std::thread> load;
    // hardware_concurrency() may return 0 when the count is unknown; one load thread still runs
    // then.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
        load.emplace_back([&stopLoad] {
            // volatile keeps the compiler from dropping a loop whose result nobody uses.
            volatile double x = 1.0;
            while (!stopLoad.load(std::memory_order_relaxed)) {
                for (int k = 0; k < 10000; ++k) {
                    x = std::sqrt(x + 1.0);
                }
            }
        });
    }
    print("loaded", runOnce(seconds, realtime));
    // Set only after the loaded run is printed. The threads hold a reference to the flag and must
    // be joined before the vector goes, as destroying a joinable std::thread ends the program.
    stopLoad = true;
    for (std::thread& t : load) {
        t.join();
    }
    return 0;
}
