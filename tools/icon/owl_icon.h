#pragma once

class QPainter;
class QRectF;

namespace owl {

// The program's icon: a spectacled owl, the figure the subject answers, on a night-blue tile.
class OwlIcon {
public:
    // Draws the icon into a square; pixelSize is the size it will be shown at, so that small
    // icons leave out the details that would only blur.
    static void paint(QPainter& painter, const QRectF& square, int pixelSize);
};

} // namespace owl
