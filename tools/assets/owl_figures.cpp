/*
 * Paints one image of the set: a sky panel, a branch and, unless the figure is None, an owl on it.
 * The theme is first turned into a palette and a mirrored flag, which are passed down to each
 * layer. Layers are painted from back to front, with the tail before the branch and the rest of
 * the owl after it, so their order decides what hides what. Layers that move the coordinate system
 * save and restore the painter, so each one starts again from the same drawing units. For one
 * theme, the pixels behind the owl do not depend on the figure.
 */
#include "owl_figures.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace owlassets {

namespace {

// Drawing units: 320 high; the width follows the image's aspect ratio.
constexpr double kUnits = 320;
// kUnits is a double, so nothing is truncated here: 320 × 800 / 450 is about 568.9 units, which
// puts kOwlLeft at about 124.4.
constexpr double kWidth = kUnits * kFigureWidth / kFigureHeight;
// The owl is drawn in a 320 × 320 square in the middle.
constexpr double kOwlLeft = (kWidth - kUnits) / 2;

// The colours that depend on the theme. The moon, the stars, the pupils and the glints in the eyes
// have fixed colours in the drawing code instead.
struct Palette {
    QColor sky;
    QColor skyEdge;
    QColor branch;
    QColor branchDark;
    QColor leaf;
    QColor back;   // head, back and wings
    QColor wing;
    QColor face;   // facial disc
    QColor belly;
    QColor band;   // chest band
    QColor ring;   // the spectacles
    QColor iris;
    QColor beak;
    QColor feet;
    QColor outline;
    bool moon = false;
};

Palette paletteOf(Theme theme)
{
    Palette p;
    // Ground colours survive 5-bit channels unchanged, so 16-bit variants match their blank cell.
    p.sky = QColor(230, 239, 247);
    p.skyEdge = QColor(181, 206, 222);
    p.branch = QColor(0x86, 0x5C, 0x36);
    p.branchDark = QColor(0x5E, 0x3E, 0x22);
    p.leaf = QColor(0x5E, 0xA8, 0x4E);
    p.back = QColor(0x5A, 0x3B, 0x25);
    p.wing = QColor(0x47, 0x2D, 0x1B);
    p.face = QColor(0x73, 0x4E, 0x33);
    p.belly = QColor(0xEE, 0xD9, 0x9C);
    p.band = QColor(0x6E, 0x48, 0x2C);
    p.ring = QColor(0xFB, 0xF8, 0xEE);
    p.iris = QColor(0xF7, 0xC3, 0x10);
    p.beak = QColor(0xE9, 0xB8, 0x48);
    p.feet = QColor(0xB8, 0xA8, 0x8A);
    p.outline = QColor(0x2E, 0x1D, 0x12);
    // Day and Mirrored keep the base colours, as mirroring is a matter of geometry. The branches
    // here replace just what differs: iris, beak and feet stay the same in every theme.
    if (theme == Theme::HighContrast) {
        p.sky = QColor(0xFF, 0xFF, 0xFF);
        p.skyEdge = QColor(0x80, 0x80, 0x80);
        p.branch = QColor(0x55, 0x55, 0x55);
        p.branchDark = QColor(0x30, 0x30, 0x30);
        p.leaf = QColor(0x55, 0x55, 0x55);
        p.back = QColor(0x22, 0x1A, 0x14);
        p.wing = QColor(0x14, 0x0F, 0x0B);
        p.face = QColor(0x30, 0x25, 0x1C);
        p.belly = QColor(0xF2, 0xE4, 0xB8);
        p.band = QColor(0x22, 0x1A, 0x14);
        p.ring = QColor(0xFF, 0xFF, 0xFF);
        p.outline = QColor(0x00, 0x00, 0x00);
    } else if (theme == Theme::Night) {
        p.sky = QColor(33, 40, 74);
        p.skyEdge = QColor(58, 73, 115);
        p.leaf = QColor(0x3C, 0x78, 0x3A);
        p.moon = true;
    }
    return p;
}

// Transforms for a mirrored variant: x → size − x.
void mirrorIf(QPainter& painter, bool mirrored)
{
    // The painter applies the transform added last to a point first, so x is negated and then
    // shifted: 0 lands on kWidth and kWidth on 0. Call it inside save and restore and before a
    // layer's own translate, so that the layer's offset is mirrored too.
    if (mirrored) {
        painter.translate(kWidth, 0);
        painter.scale(-1, 1);
    }
}

// The first fill has to cover the whole image, because a new QImage holds undefined pixels. The
// panel is inset by 4 units, and skyEdge stays visible as a frame and in the rounded corners.
void drawBackground(QPainter& painter, const Palette& p, bool mirrored)
{
    painter.fillRect(QRectF(0, 0, kWidth, kUnits), p.skyEdge);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(4, 4, kWidth - 8, kUnits - 8), 18, 18);
    painter.fillPath(panel, p.sky);
    if (p.moon) {
        painter.save();
        mirrorIf(painter, mirrored);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xF4, 0xEC, 0xC2));
        painter.drawEllipse(QPointF(kWidth - 62, 54), 24, 24);
        // A crescent is made by covering part of the moon with a smaller disc in the sky colour,
        // 12 units right and 8 up. The stars come later, so this disc cannot hide one.
        painter.setBrush(p.sky);
        painter.drawEllipse(QPointF(kWidth - 50, 46), 21, 21);
        painter.setBrush(QColor(0xE8, 0xE4, 0xD0));
        for (const QPointF& star : {QPointF(48, 40), QPointF(110, 90), QPointF(150, 34), QPointF(36, 170),
                                    QPointF(400, 28), QPointF(470, 100), QPointF(kWidth - 40, 150),
                                    QPointF(84, 220)}) {
            painter.drawEllipse(star, 2.2, 2.2);
        }
        painter.restore();
    }
}

void drawBranch(QPainter& painter, const Palette& p, bool mirrored)
{
    painter.save();
    mirrorIf(painter, mirrored);
    painter.setPen(QPen(p.branchDark, 2.5));
    painter.setBrush(p.branch);
    QPainterPath branch;
    // The curve's inner control points were set for a width of 320, so their x is stretched by
    // about 1.78: 90 becomes 160 and 220 about 391. The y values stay, which keeps the branch 18
    // units thick at both ends.
    const double sx = kWidth / kUnits;
    branch.moveTo(8, 268);
    branch.cubicTo(90 * sx, 258, 220 * sx, 262, kWidth - 8, 254);
    branch.lineTo(kWidth - 8, 272);
    branch.cubicTo(220 * sx, 282, 90 * sx, 280, 8, 286);
    branch.closeSubpath();
    painter.drawPath(branch);
    // A twig with a leaf on the right, so the mirrored variant differs.
    painter.translate(kWidth - kUnits - 20, 0);
    QPainterPath twig;
    twig.moveTo(250, 262);
    twig.quadTo(268, 240, 286, 232);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(p.branchDark, 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(twig);
    QPainterPath leaf;
    leaf.moveTo(284, 233);
    leaf.cubicTo(292, 214, 310, 210, 314, 206);
    leaf.cubicTo(312, 222, 302, 236, 284, 233);
    painter.setPen(QPen(p.leaf.darker(140), 1.5));
    painter.setBrush(p.leaf);
    painter.drawPath(leaf);
    painter.restore();
}

// Draws one eye around c, in whatever coordinates the caller has set up; drawOwl calls it inside
// the tilted head. The pen and brush are left changed, so the caller must set its own afterwards.
void drawEye(QPainter& painter, const Palette& p, QPointF c, Figure figure)
{
    if (figure == Figure::Spectacled) {
        // The spectacles: a broad pale ring round each eye.
        painter.setPen(QPen(p.outline, 1.5));
        painter.setBrush(p.ring);
        // The eyes are 68 units apart and the radius is 35, so the two rings overlap by 2 units
        // and read as one pair of spectacles.
        painter.drawEllipse(c, 35, 35);
    }
    if (figure == Figure::Sleeping) {
        painter.setPen(QPen(p.outline, 4, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        QPainterPath lid;
        lid.moveTo(c + QPointF(-17, -2));
        // A quadratic curve goes halfway to its control point: with ends at −2 and the control at
        // 12, the lid's lowest point is 5 units below the centre.
        lid.quadTo(c + QPointF(0, 12), c + QPointF(17, -2));
        painter.drawPath(lid);
        return;
    }
    painter.setPen(QPen(p.outline, 2.5));
    painter.setBrush(p.iris);
    painter.drawEllipse(c, 21, 21);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x12, 0x0C, 0x08));
    painter.drawEllipse(c, 11, 11);
    painter.setBrush(QColor(0xFF, 0xFF, 0xFF));
    painter.drawEllipse(c + QPointF(-5, -6), 4.5, 4.5);
}

// The tail hangs down behind the branch.
void drawTail(QPainter& painter, const Palette& p, bool mirrored)
{
    painter.save();
    mirrorIf(painter, mirrored);
    // The same offset as in drawOwl, so the tail stays under the body. Its top at 250 is hidden by
    // the body, which reaches down to 276, and its tip at 298 shows below the branch.
    painter.translate(kOwlLeft, 0);
    painter.setPen(QPen(p.outline, 2.5));
    painter.setBrush(p.wing);
    QPainterPath tail;
    tail.moveTo(140, 250);
    tail.lineTo(160, 298);
    tail.lineTo(180, 250);
    tail.closeSubpath();
    painter.drawPath(tail);
    painter.restore();
}

// Works in the 320-unit square and paints from back to front: body, belly, wings, feet, then the
// head over the top of the body.
void drawOwl(QPainter& painter, const Palette& p, Figure figure, bool mirrored)
{
    painter.save();
    mirrorIf(painter, mirrored);
    painter.translate(kOwlLeft, 0);
    const QPen outline(p.outline, 2.5);

    painter.setPen(outline);
    // Body and wings.
    painter.setBrush(p.back);
    painter.drawEllipse(QPointF(160, 196), 76, 80);
    painter.setBrush(p.belly);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(160, 212), 50, 60);
    painter.setBrush(p.band);
    // Angles are in sixteenths of a degree, anticlockwise from three o'clock. This is the upper
    // half of the ellipse, so the band has a flat lower edge at y = 176.
    painter.drawChord(QRectF(110, 146, 100, 60), 0, 180 * 16);
    // Soft bars on the belly.
    painter.setPen(QPen(p.band.lighter(125), 2.5, Qt::SolidLine, Qt::RoundCap));
    for (int row = 0; row < 3; ++row) {
        for (int col = -1; col <= 1; ++col) {
            // Odd rows shift by half a column, and the −5 balances the shift around the middle at
            // 160: row 0 has x = 133, 155 and 177, row 1 has 144, 166 and 188.
            const QPointF at(160 + col * 22 + (row % 2) * 11 - 5, 200 + row * 18);
            painter.drawArc(QRectF(at.x() - 6, at.y() - 4, 12, 8), 200 * 16, 140 * 16);
        }
    }
    painter.setPen(outline);
    painter.setBrush(p.wing);
    for (int side : {-1, 1}) {
        // Each wing needs its own save and restore: otherwise the second would be placed relative
        // to the first and outlined with the feather pen.
        painter.save();
        painter.translate(160 + side * 66, 204);
        painter.rotate(side * -8);
        painter.drawEllipse(QPointF(0, 0), 24, 58);
        painter.setPen(QPen(p.back.lighter(140), 2, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            painter.drawLine(QPointF(-10, 8 + i * 14), QPointF(10, 20 + i * 14));
        }
        painter.restore();
    }

    // Feet gripping the branch.
    painter.setPen(QPen(p.outline, 1.5));
    painter.setBrush(p.feet);
    for (int side : {-1, 1}) {
        for (int toe = -1; toe <= 1; ++toe) {
            painter.drawEllipse(QPointF(160 + side * 26 + toe * 9, 266), 5, 9);
        }
    }

    // Head, slightly tilted, with ear tufts.
    painter.save();
    // Moves the origin to the centre of the head, turns 5 degrees anticlockwise and moves back, so
    // the head tilts in place. Everything up to the matching restore tilts with it.
    painter.translate(160, 108);
    painter.rotate(-5);
    painter.translate(-160, -108);
    painter.setPen(outline);
    painter.setBrush(p.back);
    QPainterPath tufts;
    tufts.moveTo(92, 78);
    tufts.lineTo(96, 30);
    tufts.lineTo(132, 56);
    tufts.closeSubpath();
    tufts.moveTo(228, 78);
    tufts.lineTo(224, 30);
    tufts.lineTo(188, 56);
    tufts.closeSubpath();
    // The tufts go before the head, whose ellipse covers their base corners and leaves just the
    // points showing.
    painter.drawPath(tufts);
    painter.drawEllipse(QPointF(160, 108), 80, 66);
    // Facial disc: two overlapping rounds, a shade lighter than the head.
    painter.setPen(Qt::NoPen);
    painter.setBrush(p.face);
    painter.drawEllipse(QPointF(126, 110), 42, 40);
    painter.drawEllipse(QPointF(194, 110), 42, 40);
    drawEye(painter, p, QPointF(126, 106), figure);
    drawEye(painter, p, QPointF(194, 106), figure);
    // Beak.
    painter.setPen(QPen(p.outline, 2));
    painter.setBrush(p.beak);
    QPainterPath beak;
    beak.moveTo(150, 128);
    beak.quadTo(160, 122, 170, 128);
    beak.lineTo(160, 152);
    beak.closeSubpath();
    // The beak comes after both eyes because its upper corners lie over the spectacle rings.
    painter.drawPath(beak);
    painter.restore();

    painter.restore();
}

} // namespace

QImage drawFigure(Figure figure, Theme theme)
{
    QImage image(kFigureWidth, kFigureHeight, QImage::Format_RGB32);
    const Palette p = paletteOf(theme);
    const bool mirrored = theme == Theme::Mirrored;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Both factors are 1.40625 at the present size, so circles stay round. The width in units is
    // derived from the same two constants, which keeps them equal if the size changes.
    painter.scale(kFigureWidth / kWidth, kFigureHeight / kUnits);
    drawBackground(painter, p, mirrored);
    if (figure != Figure::None) {
        drawTail(painter, p, mirrored);
    }
    drawBranch(painter, p, mirrored);
    if (figure != Figure::None) {
        drawOwl(painter, p, figure, mirrored);
    }
    // The return copies or moves the image before the local painter is destroyed, so painting has
    // to be finished explicitly first.
    painter.end();
    return image;
}

} // namespace owlassets
