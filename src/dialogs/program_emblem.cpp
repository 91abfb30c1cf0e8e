/*
 * Draws two small pictures from vector shapes, so no image file is needed. One static paint()
 * serves both uses: paintEvent() calls it for the widget on screen, and windowIcon() calls it on
 * transparent pixmaps of several sizes. The icon number picks the picture.
 */
#include "dialogs/program_emblem.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace owl {

ProgramEmblem::ProgramEmblem(int icon, int size, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_size(size)
{
    setObjectName(QString::number(icon));
    setFixedSize(size, size);
}

QSize ProgramEmblem::sizeHint() const
{
    return {m_size, m_size};
}

QIcon ProgramEmblem::windowIcon(int icon)
{
    QIcon result;
    // Each size is drawn anew instead of being scaled from one pixmap, which would blur the small
    // ones.
    for (const int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paint(p, QRectF(0, 0, size, size), icon);
        p.end();
        result.addPixmap(pixmap);
    }
    return result;
}

void ProgramEmblem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_icon);
}

void ProgramEmblem::paint(QPainter& p, const QRectF& r, int icon)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(r.topLeft());
    // The coordinates below are on a 64 x 64 grid. For a 16 pixel icon the factor is 0.25, so an
    // eye 16 units wide becomes 4 pixels.
    p.scale(r.width() / 64.0, r.height() / 64.0);
    p.setPen(Qt::NoPen);
    // A number other than kOwl draws the leaf; there is no empty result for an unknown one.
    if (icon == kOwl) {
        // Body with the two ear tufts of a horned owl.
        QPainterPath body;
        body.moveTo(14, 10);
        body.lineTo(24, 18);
        body.lineTo(40, 18);
        body.lineTo(50, 10);
        body.cubicTo(58, 26, 60, 44, 46, 58);
        body.lineTo(18, 58);
        body.cubicTo(4, 44, 6, 26, 14, 10);
        p.setBrush(QColor(120, 82, 44));
        p.drawPath(body);
        p.setBrush(QColor(222, 196, 150));
        p.drawEllipse(QRectF(20, 36, 24, 20));
        // Eyes: yellow rings, dark pupils.
        p.setBrush(QColor(255, 210, 0));
        p.drawEllipse(QRectF(15, 20, 16, 16));
        p.drawEllipse(QRectF(33, 20, 16, 16));
        p.setBrush(QColor(30, 20, 10));
        // Each pupil is centred in its ring: the left ring spans x 15 to 31 and its pupil 20 to
        // 26, both around 23.
        p.drawEllipse(QRectF(20, 25, 6, 6));
        p.drawEllipse(QRectF(38, 25, 6, 6));
        // Beak.
        QPainterPath beak;
        beak.moveTo(29, 34);
        beak.lineTo(35, 34);
        beak.lineTo(32, 41);
        beak.closeSubpath();
        p.setBrush(QColor(240, 150, 30));
        p.drawPath(beak);
    } else {
        // A young green leaf with its midrib.
        QPainterPath leaf;
        leaf.moveTo(10, 54);
        leaf.cubicTo(8, 28, 28, 8, 56, 8);
        leaf.cubicTo(56, 36, 36, 56, 10, 54);
        p.setBrush(QColor(70, 160, 70));
        p.drawPath(leaf);
        QPen rib(QColor(230, 245, 220), 2.5);
        p.setPen(rib);
        // With a brush still set, drawPath() would fill the open curve as if it were closed.
        p.setBrush(Qt::NoBrush);
        QPainterPath midrib;
        midrib.moveTo(10, 54);
        midrib.cubicTo(26, 40, 38, 26, 50, 14);
        p.drawPath(midrib);
    }
    p.restore();
}

} // namespace owl
