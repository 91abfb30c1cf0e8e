/*
 * Checks how a press is dated from its event stamp and the time it was handled, and how scheduler
 * events pass between threads. TickEventQueue is filled by post and emptied once through the event
 * loop and once by a direct drain.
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

TEST(PressTime, TakesTheMiddleOfThePossibleSpan)
{
    struct Case {
        const char* name;
        std::uint64_t stamp;
        double handled;
        double expected;
    };
    // A stamp of 10000 covers 10000 to 10001, middle 10000.5. Handling at 10000.4 shortens the
    // span, so the middle is 10000.2. A stamp that cannot belong to the handling time is ignored
    // and that time returned.
    const Case cases[] = {
        {"handled long after: middle of the stamp's millisecond", 10000, 10003.2, 10000.5},
        {"handled within the millisecond", 10000, 10000.4, 10000.2},
        {"no stamp", 0, 5000.0, 5000.0},
        {"another clock", 123, 90000.0, 90000.0},
        {"far in the past", 10000, 10600.0, 10600.0},
        {"slightly ahead of the reader", 10001, 10000.5, 10000.5},
        {"far ahead", 20000, 10000.0, 10000.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(PressTime::fromEvent(c.stamp, c.handled), c.expected) << c.name;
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() == std::size_t{100}; }, 2000));
    for (std::uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ(received[i].serial, i + 1);

    // A UI thread that falls a whole ring behind loses the excess, and says so.
    received.clear();
    // No event loop runs during these posts, so the ring fills up and five events find no room.
    for (std::uint32_t i = 0; i < TickEventQueue::kCapacity + 5; ++i)
        queue.post({kEventEndGo, i});
    queue.drain();
    EXPECT_EQ(received.size(), TickEventQueue::kCapacity);
    EXPECT_EQ(queue.dropped(), 5u);
}

} // namespace
} // namespace owl
