/*
 * Translates raw Wayland keyboard input into Qt's key and modifier values and puts event times on
 * the monotonic clock. The two translations keep no state. InputClock does: its first event
 * settles which clock the stamps are on, and later events are held to that choice.
 */
#include "stimulus/wayland_keys.h"

#include <Qt>

namespace owl {

namespace {

// linux/input-event-codes.h
enum : std::uint32_t {
    kKeyEsc = 1,
    kKeyEnter = 28,
    kKeySpace = 57,
    kKeyKpEnter = 96,
    kKeyPageUp = 104,
    kKeyPageDown = 109,
    kKeyInsert = 110,
    kKeyDelete = 111,
};

} // namespace

int waylandQtKey(std::uint32_t evdevKey)
{
    switch (evdevKey) {
    case kKeyEsc:
        return Qt::Key_Escape;
    case kKeyEnter:
        return Qt::Key_Return;
    case kKeyKpEnter:
        return Qt::Key_Enter;
    case kKeySpace:
        return Qt::Key_Space;
    case kKeyPageUp:
        return Qt::Key_PageUp;
    case kKeyPageDown:
        return Qt::Key_PageDown;
    case kKeyInsert:
        return Qt::Key_Insert;
    case kKeyDelete:
        return Qt::Key_Delete;
    default:
        return 0;
    }
}

// The bits add up: a mask of 5 (1 + 4) gives Shift and Control. The keypad flag comes from the
// caller, as the mask is not consulted for it.
int waylandQtModifiers(std::uint32_t depressed, bool keypad)
{
    int m = keypad ? Qt::KeypadModifier : Qt::NoModifier;
    if (depressed & 1u)
        m |= Qt::ShiftModifier;
    if (depressed & 4u)
        m |= Qt::ControlModifier;
    if (depressed & 8u)
        m |= Qt::AltModifier;
    if (depressed & 64u)
        m |= Qt::MetaModifier;
    return m;
}

bool InputClock::fits(double eventMs, double nowMs)
{
    // Positive when the event lies before the reading; both limits are included.
    const double late = nowMs - eventMs;
    return late >= kEarliestMs && late <= kLatestMs;
}

double InputClock::toMonotonic(double eventMs, double nowMonotonicMs, double nowPresentationMs)
{
    const bool mono = fits(eventMs, nowMonotonicMs);
    const bool presentation = fits(eventMs, nowPresentationMs);
    // Decided once, Refused included, after which every event returns -1. For an event at 1000
    // read at 1010 monotonic and 1100 presentation, both fit and the lateness of 10 against 100
    // picks Monotonic; a tie does too.
    if (m_kind == Undecided) {
        // Where both fit, the clock the event is least late on is its own.
        if (mono && presentation)
            m_kind = nowMonotonicMs - eventMs <= nowPresentationMs - eventMs ? Monotonic : Presentation;
        else if (mono)
            m_kind = Monotonic;
        else if (presentation)
            m_kind = Presentation;
        else
            m_kind = Refused;
    }
    switch (m_kind) {
    case Monotonic:
        return mono ? eventMs : -1.0;
    case Presentation:
        // Shifted by the distance between the two readings, which keeps the lateness: 500 read at
        // 510, with the monotonic clock at 9010, becomes 9000.
        return presentation ? eventMs + (nowMonotonicMs - nowPresentationMs) : -1.0;
    case Undecided:
    case Refused:
        break;
    }
    return -1.0;
}

} // namespace owl
