/*
 * Holds the handler between start and stop; the non-null pointer is also the running flag that
 * tick checks.
 */
#include "session/manual_timer.h"

#include "session/tick_handler.h"

namespace owl {

bool ManualTimer::start(TickHandler& handler)
{
    if (m_failNext) {
        // Cleared here, so only one start fails.
        m_failNext = false;
        return false;
    }
    m_handler = &handler;
    return true;
}

void ManualTimer::stop()
{
    m_handler = nullptr;
}

bool ManualTimer::running() const
{
    return m_handler != nullptr;
}

bool ManualTimer::tick()
{
    if (m_handler == nullptr) {
        return false;
    }
    m_handler->onTick();
    return true;
}

} // namespace owl
