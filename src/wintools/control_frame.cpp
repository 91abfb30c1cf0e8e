/*
 * Draws the edge of a control as nested one-pixel boxes, working inward from the client rectangle,
 * and computes the space left inside. draw() and inside() count the gap, the lines and the
 * doubling separately, so a change to the thickness of a look must be made in both or controls
 * will paint over their frame.
 */
#include "wintools/control_frame.h"

#include <QPainter>

namespace owl {

namespace {

// The second colour is drawn last, so it takes the bottom-left and top-right corners that both
// colours share.
void drawBox(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

} // namespace

QRect ControlFrame::inside(const QRect& clientRect, int kind)
{
    const int inset = (kind & kInset) ? 1 : 0;
    const int lines = ((kind & 3) == kPlain) ? 1 : 2;
    // Kind 13 (inset, double, sunken) takes 1 + 2 * 2 = 5 pixels on each side; kind 0 takes 1.
    const int width = inset + lines * ((kind & kDouble) ? 2 : 1);
    return clientRect.adjusted(width, width, -width, -width);
}

void ControlFrame::draw(QPainter& painter, const QRect& clientRect, const QPalette& palette, int flag,
                        int kind)
{
    if (clientRect.width() < 2 || clientRect.height() < 2)
        return;
    kind &= 15;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // Without antialiasing the one-pixel lines stay sharp; restore() at the end gives the caller
    // its own settings back.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor line =
        (flag & kStrongFlag) ? palette.color(QPalette::WindowText) : palette.color(QPalette::Shadow);
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);

    QRect r = clientRect;
    if (kind & kInset)
        r.adjust(1, 1, -1, -1);
    const int repeats = (kind & kDouble) ? 2 : 1;
    // Each pass leaves r just inside the lines it drew, so a doubled frame repeats directly within
    // the first.
    for (int i = 0; i < repeats; ++i) {
        switch (kind & 3) {
        case kPlain:
            drawBox(painter, r, line, line);
            r.adjust(1, 1, -1, -1);
            break;
        case kSunken:
            drawBox(painter, r, dark, light);
            drawBox(painter, r.adjusted(1, 1, -1, -1), line, palette.color(QPalette::Midlight));
            r.adjust(2, 2, -2, -2);
            break;
        case kRaised:
            drawBox(painter, r, light, line);
            drawBox(painter, r.adjusted(1, 1, -1, -1), palette.color(QPalette::Midlight), dark);
            r.adjust(2, 2, -2, -2);
            break;
        case kEtched:
            // The inner box swaps the two colours of the outer one, which makes the pair look like
            // a groove.
            drawBox(painter, r, (flag & kStrongFlag) ? line : dark, light);
            drawBox(painter, r.adjusted(1, 1, -1, -1), light, (flag & kStrongFlag) ? line : dark);
            r.adjust(2, 2, -2, -2);
            break;
        }
    }
    painter.restore();
}

} // namespace owl
