/*
 * Turns edge coordinates into fillRect calls and places text by rectangle or by top-left corner.
 * Straight lines end in fill, so they share its half-open edges; a slanted line draws nothing. The
 * text methods leave their colour set as the painter's pen.
 */
#include "views/pixel_draw.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace owl {

void PixelDraw::fill(QPainter& p, int left, int top, int right, int bottom, const QColor& colour)
{
    if (right <= left || bottom <= top)
        return;
    p.fillRect(QRect(left, top, right - left, bottom - top), colour);
}

void PixelDraw::line(QPainter& p, int x1, int y1, int x2, int y2, const QColor& colour, int width)
{
    const int before = width / 2;
    if (y1 == y2) {
        if (x1 == x2)
            return;
        // The end point is left out whichever way the line runs.
        const int from = x1 < x2 ? x1 : x2 + 1;
        // From x 5 back to 2, from is 3 and to is 6: pixels 3, 4 and 5 are filled and 2 is not.
        const int to = x1 < x2 ? x2 : x1 + 1;
        fill(p, from, y1 - before, to, y1 - before + width, colour);
    } else if (x1 == x2) {
        const int from = y1 < y2 ? y1 : y2 + 1;
        const int to = y1 < y2 ? y2 : y1 + 1;
        fill(p, x1 - before, from, x1 - before + width, to, colour);
    }
}

void PixelDraw::centredText(QPainter& p, int left, int top, int right, int bottom, const QString& text,
                            const QColor& colour)
{
    p.setPen(colour);
    p.drawText(QRect(left, top, right - left, bottom - top),
               Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
}

void PixelDraw::textAt(QPainter& p, int x, int y, const QString& text, const QColor& colour)
{
    p.setPen(colour);
    // drawText takes a point on the baseline, so the ascent moves it down from the text's top.
    p.drawText(QPoint(x, y + QFontMetrics(p.font()).ascent()), text);
}

} // namespace owl
