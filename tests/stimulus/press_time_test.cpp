/*
 * Turns an event's whole-millisecond stamp and the time it was handled into a press time, and
 * carries scheduler events from a producing thread to a callback. The stamp cases are plain
 * numbers in a table. The queue is emptied first while the test waits and then by an explicit
 * drain.
 */
#include "stimulus/press_time.h"
#include "stimulus/tick_event_queue.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <thread>
#include <vector>

namespace owl {
namespace {

TEST(PressTime, KeepsTheStampHoweverLateItIsHandled)
{
    struct Case {
        const char* name;
        std::uint64_t stamp;
        double handled;
        double notBefore;
        // A usable stamp counts as mid-millisecond, or as midway to the handling time when that is
        // nearer: 10000 handled at 10000.4 gives 10000.2. An unusable one yields the handling
        // time.
        double expected;
    };
    // 2^32 ms. A stamp of 1000 handled at kWrap + 1003 is lifted by one wrap, while 4294967000
    // handled at kWrap + 10 is only 306 ms old and stays as it is.
    constexpr double kWrap = 4294967296.0;
    const Case cases[] = {
        {"handled long after: middle of the stamp's millisecond", 10000, 10003.2, 0, 10000.5},
        {"handled within the millisecond", 10000, 10000.4, 0, 10000.2},
        {"handled 3 s late (the program was stopped)", 10000, 13100.0, 5000, 10000.5},
        {"handled 900 ms late", 10000, 10900.0, 9000, 10000.5},
        {"no stamp", 0, 5000.0, 0, 5000.0},
        {"before the run's window opened: another clock", 123, 90000.0, 80000, 90000.0},
        {"just before the window opened", 79999, 90000.0, 80000, 90000.0},
        {"slightly ahead of the reader", 10001, 10000.5, 0, 10000.5},
        {"far ahead: another clock", 20000, 10000.0, 0, 10000.0},
        {"32-bit stamp after 49.7 days up", 1000, kWrap + 1003.0, kWrap, kWrap + 1000.5},
        {"32-bit stamp just before the wrap", 4294967000, kWrap + 10.0, kWrap - 1000, 4294967000.5},
        {"32-bit stamp of another clock after the wrap", 900000, kWrap + 1000.0, kWrap, kWrap + 1000.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(PressTime::fromEvent(c.stamp, c.handled, c.notBefore), c.expected) << c.name;
}

TEST(TickEventQueue, CarriesEventsFromAnotherThreadInOrder)
{
    std::vector<SchedulerEvent> received;
    TickEventQueue queue([&](SchedulerEvent e) { received.push_back(e); });
    std::thread producer([&] {
        for (std::uint32_t i = 1; i <= 100; ++i)
            queue.post({kEventExposureEnd, i});
    });
    producer.join();
    // qWaitFor keeps this thread's event loop running while it waits, at most 2 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() == std::size_t{100}; }, 2000));
    for (std::uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ(received[i].serial, i + 1);

    // A UI thread that falls a whole ring behind loses the excess, and says so.
    received.clear();
    // No return to the event loop between these posts, so the ring fills up before drain is
    // called.
    for (std::uint32_t i = 0; i < TickEventQueue::kCapacity + 5; ++i)
        queue.post({kEventEndGo, i});
    queue.drain();
    EXPECT_EQ(received.size(), TickEventQueue::kCapacity);
    EXPECT_EQ(queue.dropped(), 5u);
}

} // namespace
} // namespace owl
