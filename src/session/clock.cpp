/*
 * Turns monotonic milliseconds into whole seconds: -1 ms gives -1, not 0.
 */
#include "session/clock.h"

#include <cmath>

namespace owl {

std::int64_t wholeSeconds(double monotonicMs)
{
    return static_cast<std::int64_t>(std::floor(monotonicMs / 1000.0));
}

} // namespace owl
