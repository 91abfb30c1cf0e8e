/*
 * Draws the icon as vector shapes in a 256 × 256 design square that is scaled to the rectangle the
 * caller gives. One flag, taken from the pixel size, chooses between the full drawing and a
 * simplified one with bolder features. Shapes are filled without an outline and painted from back
 * to front: tile, grid and branch, body, belly, spectacles, eyes, beak and feet. Steps that need a
 * pen switch it off again afterwards.
 */
#include "owl_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace owl {

namespace {

const QColor kTileTop(44, 66, 112);
const QColor kTileBottom(21, 33, 62);
const QColor kFeather(146, 100, 56);
const QColor kFeatherDark(98, 64, 34);
const QColor kBelly(232, 208, 164);
const QColor kSpectacles(250, 244, 222);
const QColor kIris(255, 200, 30);
const QColor kPupil(28, 20, 12);
const QColor kBeak(240, 146, 32);

QPainterPath bodyPath()
{
    // A horned owl sitting upright, with its two ear tufts.
    QPainterPath body;
    // Starts at the tip of the left tuft and runs over the head and down the right side. The
    // outline is symmetrical about x = 128, so a point changed on one side needs its partner at
    // 256 − x changed too.
    body.moveTo(62, 44);
    body.cubicTo(78, 58, 90, 70, 100, 74);
    body.cubicTo(118, 70, 138, 70, 156, 74);
    body.cubicTo(166, 70, 178, 58, 194, 44);
    body.cubicTo(206, 74, 214, 100, 212, 128);
    body.cubicTo(214, 170, 196, 204, 168, 214);
    body.lineTo(88, 214);
    body.cubicTo(60, 204, 42, 170, 44, 128);
    body.cubicTo(42, 100, 50, 74, 62, 44);
    body.closeSubpath();
    return body;
}

} // namespace

void OwlIcon::paint(QPainter& p, const QRectF& r, int pixelSize)
{
    // Depends on the pixel size, not on the rectangle, which may be in other units. 24 still
    // counts as small, 32 does not.
    const bool small = pixelSize <= 24;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(r.topLeft());
    p.scale(r.width() / 256.0, r.height() / 256.0);
    p.setPen(Qt::NoPen);

    // Tile.
    const QRectF tile = small ? QRectF(6, 6, 244, 244) : QRectF(14, 14, 228, 228);
    QLinearGradient sky(tile.topLeft(), tile.bottomLeft());
    sky.setColorAt(0, kTileTop);
    sky.setColorAt(1, kTileBottom);
    p.setBrush(sky);
    p.drawRoundedRect(tile, small ? 36 : 46, small ? 36 : 46);

    if (!small) {
        // The grid of the test, faintly behind the owl.
        p.setPen(QPen(QColor(255, 255, 255, 34), 3));
        p.drawLine(QPointF(128, tile.top() + 18), QPointF(128, tile.bottom() - 18));
        p.drawLine(QPointF(tile.left() + 18, 128), QPointF(tile.right() - 18, 128));
        // Without this the branch and the owl would get the faint grid line as an outline.
        p.setPen(Qt::NoPen);
        // Branch.
        p.setBrush(QColor(92, 62, 36));
        p.drawRoundedRect(QRectF(40, 208, 176, 14), 7, 7);
    }

    // Body with a darker rim, then the pale belly with feather marks.
    const QPainterPath body = bodyPath();
    p.setBrush(kFeatherDark);
    p.drawPath(body);
    p.save();
    p.translate(128, 132);
    // Shrinking about (128, 132) leaves the dark body showing as a rim: the point at x = 44 moves
    // to about 49.9, a rim of some 6 units there.
    p.scale(0.93, 0.94);
    p.translate(-128, -132);
    p.setBrush(kFeather);
    p.drawPath(body);
    p.restore();
    p.setBrush(kBelly);
    p.drawEllipse(QRectF(84, 140, 88, 70));
    if (!small) {
        p.setPen(QPen(QColor(176, 138, 90), 4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        for (const QPointF c : {QPointF(110, 162), QPointF(146, 162), QPointF(128, 182), QPointF(106, 194),
                                QPointF(150, 194)}) {
            QPainterPath v;
            v.moveTo(c.x() - 8, c.y() - 4);
            v.quadTo(c.x(), c.y() + 5, c.x() + 8, c.y() - 4);
            p.drawPath(v);
        }
        p.setPen(Qt::NoPen);
    }

    // Spectacles: pale rings round both eyes and the bridge between them.
    const double ring = small ? 34 : 31;
    const QPointF left(98, 112), right(158, 112);
    p.setBrush(kSpectacles);
    p.drawEllipse(left, ring, ring);
    p.drawEllipse(right, ring, ring);
    // The bridge reaches 6 units into each ring so that no gap shows: with a ring of 31 it runs
    // from 123 to 133, with 34 from 126 to 130. A ring of 36 or more would leave it no width.
    p.drawRect(QRectF(left.x() + ring - 6, 104, right.x() - left.x() - 2 * ring + 12, 12));
    // Eyes.
    const double iris = small ? 22 : 22;
    p.setBrush(kIris);
    p.drawEllipse(left, iris, iris);
    p.drawEllipse(right, iris, iris);
    p.setBrush(kPupil);
    const double pupil = small ? 13 : 11;
    p.drawEllipse(left, pupil, pupil);
    p.drawEllipse(right, pupil, pupil);
    if (!small) {
        p.setBrush(QColor(255, 255, 255, 230));
        p.drawEllipse(QPointF(left.x() + 5, left.y() - 5), 4, 4);
        p.drawEllipse(QPointF(right.x() + 5, right.y() - 5), 4, 4);
    }

    // Beak.
    QPainterPath beak;
    beak.moveTo(116, 140);
    beak.lineTo(140, 140);
    beak.lineTo(128, small ? 166 : 160);
    beak.closeSubpath();
    p.setBrush(kBeak);
    p.drawPath(beak);

    if (!small) {
        // Feet on the branch.
        p.setBrush(kBeak);
        p.drawEllipse(QRectF(96, 204, 22, 12));
        p.drawEllipse(QRectF(138, 204, 22, 12));
    }
    p.restore();
}

} // namespace owl
