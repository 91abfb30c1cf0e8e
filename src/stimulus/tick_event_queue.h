#pragma once

#include "session/scheduler_event.h"

#include <QObject>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

class QSocketNotifier;

namespace owl {

// Carries the tick thread's events to the UI thread without allocating or locking on the tick
// thread: a fixed single-producer ring and an eventfd that wakes the UI thread's event loop. Events
// arrive in posting order.
class TickEventQueue final : public QObject, public EventPoster {
    Q_OBJECT
public:
    using Handler = std::function<void(SchedulerEvent)>;
    static constexpr std::size_t kCapacity = 256;

    explicit TickEventQueue(Handler handler, QObject* parent = nullptr);
    ~TickEventQueue() override;

    // Tick thread.
    void post(SchedulerEvent event) noexcept override;
    // UI thread: hands every waiting event to the handler (also called by the wake-up).
    void drain();
    // Events that could not be queued because the UI thread fell kCapacity events behind.
    std::uint64_t dropped() const { return m_dropped.load(std::memory_order_relaxed); }

private:
    Handler m_handler;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::array<SchedulerEvent, kCapacity> m_ring{};
    std::atomic<std::size_t> m_head{0}; // next slot the producer writes
    std::atomic<std::size_t> m_tail{0}; // next slot the consumer reads
    std::atomic<std::uint64_t> m_dropped{0};
};

} // namespace owl
