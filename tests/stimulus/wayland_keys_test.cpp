/*
 * Checks how Wayland input is turned into what a run uses: key codes and modifier bits into Qt's
 * values, and event times into monotonic milliseconds. InputClock keeps state, since its first
 * press settles which clock later stamps are read on.
 */
#include "stimulus/wayland_keys.h"

#include <gtest/gtest.h>

#include <Qt>

namespace owl {
namespace {

TEST(WaylandKeys, TheRunsKeysByTheirCodes)
{
    EXPECT_EQ(waylandQtKey(57), Qt::Key_Space);
    EXPECT_EQ(waylandQtKey(28), Qt::Key_Return);
    EXPECT_EQ(waylandQtKey(96), Qt::Key_Enter);
    EXPECT_EQ(waylandQtKey(1), Qt::Key_Escape);
    EXPECT_EQ(waylandQtKey(104), Qt::Key_PageUp);
    EXPECT_EQ(waylandQtKey(109), Qt::Key_PageDown);
    EXPECT_EQ(waylandQtKey(30), 0) << "A is not a key of the run";
    EXPECT_EQ(waylandQtModifiers(0, true), Qt::KeypadModifier);
    // Bit 1 stands for Shift and bit 4 for Control; the second argument alone adds the keypad
    // modifier.
    EXPECT_EQ(waylandQtModifiers(1 | 4, false), Qt::ShiftModifier | Qt::ControlModifier);
}

// The compositor's input times: on CLOCK_MONOTONIC (mutter, KWin) or on its presentation clock
// (weston's software back ends: CLOCK_MONOTONIC_RAW, 210 ms apart here).
TEST(WaylandKeys, TheFirstPressDecidesTheClockAndNoneIsReadOnAnother)
{
    struct Press {
        double eventMs, nowMono, nowRaw;
        double expected; // < 0: refused
    };
    struct Case {
        const char* name;
        std::vector<Press> presses;
        InputClock::Kind kind;
    };
    // The second case converts by the distance between the clocks: 1210.6 - 1000.6 = 210, so a
    // stamp of 1210.0 becomes 1000.0. In the fourth, the stamp of 1000.0 would fit the monotonic
    // clock, but the first press has already led to refusal.
    const std::vector<Case> cases = {
        {"monotonic",
         {{1000.0, 1000.6, 1210.6, 1000.0}, {2000.0, 2003.0, 2213.0, 2000.0}},
         InputClock::Monotonic},
        {"the presentation clock, converted",
         {{1210.0, 1000.6, 1210.6, 1000.0}, {2210.0, 2001.0, 2211.0, 2000.0}},
         InputClock::Presentation},
        {"a later press on the other clock is refused",
         {{1000.0, 1000.6, 1210.6, 1000.0}, {2210.0, 2001.0, 2211.0, -1.0}},
         InputClock::Monotonic},
        {"a stamp far off both clocks",
         {{50.0, 1000.6, 1210.6, -1.0}, {1000.0, 1000.6, 1210.6, -1.0}},
         InputClock::Refused},
        {"a stamp from the future", {{1010.0, 1000.0, 1210.0, -1.0}}, InputClock::Refused},
    };
    for (const Case& c : cases) {
        // A fresh clock for each case, or the first case's choice would decide the others.
        InputClock clock;
        for (const Press& p : c.presses) {
            const double got = clock.toMonotonic(p.eventMs, p.nowMono, p.nowRaw);
            if (p.expected < 0)
                EXPECT_LT(got, 0.0) << c.name;
            else
                EXPECT_NEAR(got, p.expected, 1e-9) << c.name;
        }
        EXPECT_EQ(clock.kind(), c.kind) << c.name;
    }
}

} // namespace
} // namespace owl
