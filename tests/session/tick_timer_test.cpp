#include "session/scheduler.h"
#include "session/session_record.h"
#include "session/session_record_ops.h"
#include "session/system_clock.h"
#include "session/tick_handler.h"
#include "session/tick_timer.h"
#include "settings/presets.h"

#include "engine_harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace owl {
namespace {

using namespace std::chrono_literals;

class CountingHandler final : public TickHandler {
public:
    void onTick() noexcept override { calls.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<int> calls{0};
};

TEST(TickTimer, TicksUntilStoppedAndNotAfter)
{
    CountingHandler handler;
    TickTimer timer;
    std::vector<std::int64_t> lateness(100000);
    timer.recordLateness(lateness);
    const double before = SystemClock::nowMs();
    ASSERT_TRUE(timer.start(handler));
    EXPECT_TRUE(timer.running());
    EXPECT_FALSE(timer.start(handler)); // one thread at a time
    std::this_thread::sleep_for(200ms);
    timer.stop();
    const double elapsedMs = SystemClock::nowMs() - before;
    EXPECT_FALSE(timer.running());
    const int ticks = handler.calls.load();
    EXPECT_GT(ticks, 20);
    // At most one tick per millisecond: a late wake-up is not followed by a burst of catch-up ticks.
    EXPECT_LE(ticks, elapsedMs + 1);
    EXPECT_EQ(timer.stats().ticks, static_cast<std::uint64_t>(ticks));
    EXPECT_EQ(timer.latenessSamples(), static_cast<std::size_t>(ticks));
    for (std::size_t i = 0; i < timer.latenessSamples(); ++i) {
        ASSERT_GE(lateness[i], 0);
    }
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(handler.calls.load(), ticks);
    timer.stop(); // idempotent

    ASSERT_TRUE(timer.start(handler)); // can start again
    std::this_thread::sleep_for(20ms);
    timer.stop();
    EXPECT_GT(handler.calls.load(), ticks);
}

// Events from the tick thread wait here for the test's "UI thread".
class LockedQueue final : public EventPoster {
public:
    void post(SchedulerEvent event) noexcept override
    {
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back(event);
        }
        m_ready.notify_one();
    }
    bool waitPop(SchedulerEvent& out, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        if (!m_ready.wait_for(lock, timeout, [this] { return !m_events.empty(); })) {
            return false;
        }
        out = m_events.front();
        m_events.pop_front();
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<SchedulerEvent> m_events;
};

// A real run on the real timer: the tick thread and the UI thread share only the scheduler's
// atomics (this is the test the ThreadSanitizer build exists for).
// A handler whose due time stays in the past, as when a presentation is being published: the
// timer must keep waking at a bounded rate rather than spin.
class OverdueHandler final : public TickHandler {
public:
    void onTick() noexcept override { calls.fetch_add(1, std::memory_order_relaxed); }
    double nextDueMs() const noexcept override { return SystemClock::nowMs() - 10.0; }
    std::atomic<int> calls{0};
};

TEST(TickTimer, AnOverdueTimeThatStaysDueDoesNotMakeTheThreadSpin)
{
    OverdueHandler handler;
    TickTimer timer;
    const double before = SystemClock::nowMs();
    ASSERT_TRUE(timer.start(handler));
    std::this_thread::sleep_for(100ms);
    timer.stop();
    const double elapsed = SystemClock::nowMs() - before;
    // At most one wake-up per 50 us, however late the handler's due time says it is.
    EXPECT_LE(handler.calls.load(), static_cast<int>(elapsed * 20.0) + 2);
    EXPECT_GT(handler.calls.load(), 0);
}

TEST(TickTimer, DrivesARealRunWithPressesFromTheUiThread)
{
    TaskConditions c;
    applyPreset(c, 2);
    c.TargetAppear = 15;
    c.TargetInterval = 15;
    c.TargetRandom = 0;
    c.TotalTaskTime = 600;
    std::unique_ptr<SessionRecord> record = createSessionRecord(c, SubjectInfo{}, StartStamp{});
    SystemClock clock;
    test::RecordingSink sink;
    LockedQueue queue;
    TickTimer timer;
    Scheduler scheduler(clock, sink, queue, timer);
    RunSetup setup;
    setup.Conditions = c;
    setup.Seed = 77;
    scheduler.open(setup, record.get());
    scheduler.press(clock.monotonicMs());
    scheduler.completeStart(); // the one-second wait is the window's; not needed here
    ASSERT_EQ(scheduler.state().Phase, SessionPhase::Running);

    const double until = clock.monotonicMs() + 600.0;
    std::uint32_t pressedSerial = 0;
    while (clock.monotonicMs() < until) {
        SchedulerEvent event;
        if (queue.waitPop(event, 5ms)) {
            scheduler.handleEvent(event);
        }
        const RunState& s = scheduler.state();
        if (s.Serial != pressedSerial && s.CurrentKind == 1) {
            pressedSerial = s.Serial;
            scheduler.press(clock.monotonicMs());
        }
        (void)scheduler.tickCount();
    }
    scheduler.endRun(EndReason::EndKey);
    EXPECT_FALSE(timer.running());
    ASSERT_GT(record->logCount(), 5);
    for (std::size_t i = 0; i < record->TrialLog.size(); ++i) {
        const TrialEntry& e = record->TrialLog[i];
        ASSERT_EQ(e.TrialNo, static_cast<int>(i) + 1);
        if (e.Outcome == 2 && e.Kind == 1) {
            ASSERT_GE(e.ReactionTime, 1);
            ASSERT_LT(e.ReactionTime, 30);
        }
    }
    EXPECT_EQ(sink.endings, std::vector<EndReason>{EndReason::EndKey});
}

} // namespace
} // namespace owl
