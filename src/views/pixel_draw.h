#pragma once

#include <QColor>
#include <QString>

class QPainter;

namespace owl {

// Drawing with the pixel rules of the result displays: a filled rectangle covers its left and top edges
// and not its right and bottom edges; a line from A to B covers A and not B. Only horizontal and vertical
// lines occur. The painter must not antialias.
class PixelDraw {
public:
    // Fills (left, top, right, bottom), the right and bottom edges excluded; nothing when empty.
    static void fill(QPainter& p, int left, int top, int right, int bottom, const QColor& colour);
    // A horizontal or vertical line from (x1, y1) to (x2, y2), the end excluded. A pen wider than one
    // pixel grows to the left of (above) the line's axis first: width 2 covers axis - 1 and axis.
    static void line(QPainter& p, int x1, int y1, int x2, int y2, const QColor& colour, int width = 1);
    // One line of text centred in (left, top, right, bottom), not clipped, transparent.
    static void centredText(QPainter& p, int left, int top, int right, int bottom, const QString& text,
                            const QColor& colour);
    // Text whose top-left corner is at (x, y), transparent.
    static void textAt(QPainter& p, int x, int y, const QString& text, const QColor& colour);
};

} // namespace owl
