#pragma once

namespace owl {

// The work of one 1-ms tick. Runs on the tick thread: it must not allocate, lock or block.
class TickHandler {
public:
    virtual ~TickHandler() = default;
    virtual void onTick() noexcept = 0;
    // The monotonic time in ms at which the next due time falls, or +infinity when none is
    // pending. The timer wakes at that moment as well as on its 1-ms grid, so a due time is seen
    // when it falls, not up to a period later.
    virtual double nextDueMs() const noexcept;
};

} // namespace owl
