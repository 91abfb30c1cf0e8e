/*
 * Carries events from one posting thread to a handler through a fixed ring, without locks. post()
 * fills a slot, advances the head and writes to an eventfd; the notifier then runs drain(), which
 * hands the events over in order.
 */
#include "stimulus/tick_event_queue.h"

#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

namespace owl {

TickEventQueue::TickEventQueue(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
    m_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            std::uint64_t count = 0;
            // Clear the counter before draining: an event posted after this signals again and is
            // not left waiting.
            while (::read(m_fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
            }
            drain();
        });
    }
}

TickEventQueue::~TickEventQueue()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
}

void TickEventQueue::post(SchedulerEvent event) noexcept
{
    const std::size_t head = m_head.load(std::memory_order_relaxed);
    if (head - m_tail.load(std::memory_order_acquire) >= kCapacity) {
        // When the ring is full the new event is counted and lost; the poster never waits.
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    m_ring[head % kCapacity] = event;
    // Release publishes the filled slot to the acquire load in drain().
    m_head.store(head + 1, std::memory_order_release);
    if (m_fd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_fd, &one, sizeof one);
    }
}

void TickEventQueue::drain()
{
    for (;;) {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail == m_head.load(std::memory_order_acquire))
            return;
        const SchedulerEvent event = m_ring[tail % kCapacity];
        m_tail.store(tail + 1, std::memory_order_release);
        if (m_handler)
            m_handler(event);
    }
}

} // namespace owl
