#pragma once

namespace owl {

// The work of one 1-ms tick. Runs on the tick thread: it must not allocate, lock or block.
class TickHandler {
public:
    virtual ~TickHandler() = default;
    virtual void onTick() noexcept = 0;
};

} // namespace owl
