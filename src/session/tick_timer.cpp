#include "session/tick_timer.h"

#include "session/tick_handler.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <limits>
#include <pthread.h>
#include <sched.h>

namespace owl {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kPeriodNs = std::chrono::nanoseconds(TickTimer::kPeriod).count();

std::int64_t toNs(const timespec& ts)
{
    return static_cast<std::int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

timespec fromNs(std::int64_t ns)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / kNsPerSecond);
    ts.tv_nsec = static_cast<long>(ns % kNsPerSecond);
    return ts;
}

std::int64_t monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return toNs(ts);
}

// A due time is woken for a little after it falls, so that the handler's own reading of the
// clock is past it whatever the rounding between ns and ms.
constexpr std::int64_t kDueMarginNs = 2'000;
// Never wake for due times closer together than this: a due time the handler cannot yet act on
// (a presentation being published) must not make the thread spin.
constexpr std::int64_t kMinDueGapNs = 50'000;

} // namespace

double TickHandler::nextDueMs() const noexcept
{
    return std::numeric_limits<double>::infinity();
}

TickTimer::~TickTimer()
{
    stop();
}

void TickTimer::recordLateness(std::span<std::int64_t> buffer)
{
    if (!running()) {
        m_lateness = buffer;
    }
}

bool TickTimer::start(TickHandler& handler)
{
    if (m_thread.joinable()) {
        return false; // already running
    }
    m_stop.store(false);
    m_ticks.store(0);
    m_maxLatenessNs.store(0);
    m_skipped.store(0);
    m_samples.store(0);
    m_realtime.store(false);
    try {
        m_thread = std::thread(&TickTimer::loop, this, &handler);
    } catch (...) {
        return false;
    }
    m_running.store(true);
    return true;
}

void TickTimer::stop()
{
    if (!m_thread.joinable()) {
        return;
    }
    m_stop.store(true, std::memory_order_release);
    m_thread.join();
    m_running.store(false);
}

bool TickTimer::running() const
{
    return m_running.load();
}

TickTimer::Stats TickTimer::stats() const
{
    Stats s;
    s.ticks = m_ticks.load(std::memory_order_relaxed);
    s.maxLatenessNs = m_maxLatenessNs.load(std::memory_order_relaxed);
    s.skippedDeadlines = m_skipped.load(std::memory_order_relaxed);
    s.realtime = m_realtime.load(std::memory_order_relaxed);
    return s;
}

std::size_t TickTimer::latenessSamples() const
{
    return m_samples.load(std::memory_order_acquire);
}

void TickTimer::loop(TickHandler* handler) noexcept
{
    if (m_wantRealtime) {
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
        // Refused for a normal user: the timer then runs at normal priority.
        m_realtime.store(pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0,
                         std::memory_order_relaxed);
    }
    std::int64_t deadline = monotonicNs() + kPeriodNs;
    std::int64_t lastWake = 0;
    std::size_t samples = 0;
    const std::size_t capacity = m_lateness.size();
    std::int64_t* const lateness = m_lateness.data();
    while (!m_stop.load(std::memory_order_acquire)) {
        std::int64_t wakeAt = deadline;
        const double dueMs = handler->nextDueMs();
        if (std::isfinite(dueMs)) {
            const auto dueNs = static_cast<std::int64_t>(std::ceil(dueMs * 1.0e6)) + kDueMarginNs;
            if (dueNs < wakeAt) {
                wakeAt = std::max(dueNs, lastWake + kMinDueGapNs);
            }
        }
        const timespec wake = fromNs(wakeAt);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
        }
        const std::int64_t now = monotonicNs();
        lastWake = now;
        const std::int64_t late = now - wakeAt;
        if (late > m_maxLatenessNs.load(std::memory_order_relaxed)) {
            m_maxLatenessNs.store(late, std::memory_order_relaxed);
        }
        if (samples < capacity) {
            lateness[samples++] = late;
            m_samples.store(samples, std::memory_order_release);
        }
        handler->onTick();
        m_ticks.fetch_add(1, std::memory_order_relaxed);
        if (wakeAt != deadline) {
            continue; // woken for a due time: the 1-ms grid goes on as it was
        }
        deadline += kPeriodNs;
        if (deadline <= now) {
            // Woken more than a period late: skip to the next deadline in the future instead of
            // running a burst of ticks; the handler reads the clock, so nothing is lost.
            const std::int64_t behind = (now - deadline) / kPeriodNs + 1;
            deadline += behind * kPeriodNs;
            m_skipped.fetch_add(static_cast<std::uint64_t>(behind), std::memory_order_relaxed);
        }
    }
}

} // namespace owl
