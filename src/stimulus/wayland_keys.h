#pragma once

#include <cstdint>

namespace owl {

// The keys a run takes from wl_keyboard, by their evdev codes (layout-independent, as the keys of a
// run are): Qt's key code, 0 for a key the run ignores.
int waylandQtKey(std::uint32_t evdevKey);
// Qt's modifiers from wl_keyboard's depressed mask (the standard xkb modifier bits).
int waylandQtModifiers(std::uint32_t depressed, bool keypad);

// Which clock a compositor stamps its input events with. The first event decides it: its time must
// lie just before the moment it is read on exactly one of the clocks; later events on that clock are
// converted as the frame times are, and an event that does not fit it is refused (the time of
// handling is taken), never read on another clock.
class InputClock {
public:
    enum Kind { Undecided, Monotonic, Presentation, Refused };
    static constexpr double kEarliestMs = -2.0; // a stamp may round up this far
    static constexpr double kLatestMs = 150.0;  // an event is read this soon after it happened

    // eventMs: the event's time; nowMonotonicMs / nowPresentationMs: the moment it is read on each
    // clock. Returns the event's time on CLOCK_MONOTONIC, or a negative value when refused.
    double toMonotonic(double eventMs, double nowMonotonicMs, double nowPresentationMs);
    Kind kind() const { return m_kind; }

private:
    static bool fits(double eventMs, double nowMs);
    Kind m_kind = Undecided;
};

} // namespace owl
