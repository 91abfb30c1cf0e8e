#include "wintools/diagnostics.h"

#include <atomic>

namespace owl {

namespace {

// Read from the tick thread's consumers as well as the UI thread.
std::atomic<bool> g_enabled{false};

} // namespace

void Diagnostics::start()
{
    g_enabled.store(true, std::memory_order_relaxed);
}

bool Diagnostics::enabled()
{
    return g_enabled.load(std::memory_order_relaxed);
}

void Diagnostics::stop()
{
    g_enabled.store(false, std::memory_order_relaxed);
}

} // namespace owl
