#pragma once

#include <QPalette>
#include <QRect>

class QPainter;

namespace owl {

// Frames drawn along the edge of a control's client area, over what the control painted.
// kind (0 to 15): bits 0-1 pick the look: 0 plain line, 1 sunken, 2 raised, 3 etched groove;
// bit 2 doubles the width; bit 3 leaves a one-pixel gap between the edge and the frame.
// flag 2 draws the plain and etched lines in the text colour instead of the shadow colour, for a
// control that wants a stronger edge; flag 0 is the ordinary look.
class ControlFrame {
public:
    static constexpr int kPlain = 0;
    static constexpr int kSunken = 1;
    static constexpr int kRaised = 2;
    static constexpr int kEtched = 3;
    static constexpr int kDouble = 4;
    static constexpr int kInset = 8;
    static constexpr int kStrongFlag = 2;

    static void draw(QPainter& painter, const QRect& clientRect, const QPalette& palette, int flag, int kind);
    // The rectangle inside the frame, for a control that wants to keep its drawing clear of it.
    static QRect inside(const QRect& clientRect, int kind);
};

} // namespace owl
