/*
 * Paints a push button with a bevel and a coloured face, and turns a click into a signal that
 * carries the control id. The base class handles mouse, keyboard and the pressed state, while
 * hover is tracked here. The look is worked out from the current state at each paint, so a state
 * change needs no more than a repaint.
 */
#include "wintools/text_button.h"

#include <QFontMetrics>
#include <QPainter>

namespace owl {

TextButton::TextButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // Both face colours are taken from the palette once, here; a later palette change does not
    // alter them.
    m_colours[0] = palette().color(QPalette::Button);
    m_colours[1] = palette().color(QPalette::Button).lighter(115);
    // The id is read at the moment of the click, so it may be set or changed after construction.
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT commandIssued(m_controlId); });
}

QColor TextButton::colour(int which) const
{
    // Any number other than 1 reads colour 0, whereas setColour() ignores such numbers.
    return (which == 1) ? m_colours[1] : m_colours[0];
}

void TextButton::setColour(int which, const QColor& colour)
{
    if (which != 0 && which != 1)
        return;
    m_colours[which] = colour;
    update();
}

QColor TextButton::currentFace() const
{
    QColor face = (m_hovered || hasFocus()) && isEnabled() ? m_colours[1] : m_colours[0];
    // Pressing darkens whichever face applies, so a brightness of 230 becomes about 200.
    if (isDown())
        face = face.darker(115);
    return face;
}

QSize TextButton::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    // A text 60 pixels wide with an average character of 7 asks for 60 + 14 + 8 = 82 pixels.
    return {fm.horizontalAdvance(text()) + 2 * fm.averageCharWidth() + 8, fm.height() * 2};
}

QSize TextButton::minimumSizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    return {fm.averageCharWidth() * 4, fm.height() + 8};
}

void TextButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, currentFace());

    // A two-pixel bevel, reversed while pressed.
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor shadow = palette().color(QPalette::Shadow);
    const bool down = isDown();
    p.setPen(down ? shadow : light);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(down ? light : shadow);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(down ? light : dark);
    p.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
    p.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);

    QRect textRect = r.adjusted(3, 3, -3, -3);
    // The text moves with the reversed bevel, so the face seems to sink.
    if (down)
        textRect.translate(1, 1);
    p.setFont(font());
    p.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : dark);
    p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text());

    if (hasFocus()) {
        QPen pen(palette().color(QPalette::ButtonText));
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        // The outline is drawn one pixel beyond the rectangle's size, so 5 at the right and bottom
        // matches 4 at the left and top.
        p.drawRect(r.adjusted(4, 4, -5, -5));
    }
}

void TextButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TextButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace owl
