/*
 * Paints a text on a filled background and tells layouts how much room it wants. The style bits
 * fix the frame width, the side margin and the alignment flags, and both measuring and drawing use
 * these, so the size hints agree with what paintEvent() draws. Setters that can change the size
 * call updateGeometry() and update(), while the colour setters only repaint. For wrapped text the
 * height depends on the width, so a resize may send the layout back for a new hint.
 */
#include "wintools/colour_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace owl {

ColourLabel::ColourLabel(QWidget* parent, unsigned style) : QWidget(parent), m_style(style)
{
    // Qt no longer erases the background before a paint, so paintEvent() must fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

ColourLabel::ColourLabel(const QString& text, unsigned style, QWidget* parent) : ColourLabel(parent, style)
{
    m_text = text;
}

void ColourLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

QColor ColourLabel::textColour() const
{
    // Looked up on each call, so a label without a colour of its own follows later palette
    // changes.
    return m_textColour.isValid() ? m_textColour : palette().color(QPalette::WindowText);
}

void ColourLabel::setTextColour(const QColor& colour)
{
    m_textColour = colour;
    update();
}

QColor ColourLabel::backgroundColour() const
{
    return m_background.isValid() ? m_background : palette().color(QPalette::Window);
}

void ColourLabel::setBackgroundColour(const QColor& colour)
{
    m_background = colour;
    update();
}

void ColourLabel::setStyleBits(unsigned style)
{
    m_style = style;
    updateGeometry();
    update();
}

int ColourLabel::frameWidth() const
{
    // Sunken wins when both frame bits are set; paintEvent() tests them in the same order.
    if (m_style & kSunken)
        return 2;
    return (m_style & kBorder) ? 1 : 0;
}

int ColourLabel::sideMargin() const
{
    return (m_style & kMargin) ? fontMetrics().averageCharWidth() / 2 : 0;
}

QRect ColourLabel::textRect() const
{
    const int f = frameWidth();
    const int m = sideMargin();
    // For a sunken label of 100 by 20 with a 3-pixel margin, the text gets 90 by 16 at (5, 2).
    return rect().adjusted(f + m, f, -(f + m), -f);
}

int ColourLabel::textFlags() const
{
    int flags = 0;
    // The centre bit wins over the right bit when both are set.
    if (m_style & kCentre)
        flags |= Qt::AlignHCenter;
    else if (m_style & kRight)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    if (m_style & kSingleLine)
        flags |= Qt::AlignVCenter | Qt::TextSingleLine;
    else
        flags |= Qt::AlignTop | Qt::TextWordWrap;
    return flags;
}

int ColourLabel::laidOutWidth() const
{
    // Before a layout or the owner has given the label its width, width() is a placeholder.
    return testAttribute(Qt::WA_Resized) ? width() : 0;
}

QSize ColourLabel::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const int extra = 2 * (frameWidth() + sideMargin());
    // Measured without wrapping, so this is the text's natural width; 4096 is just ample room.
    const QRect text = fm.boundingRect(QRect(0, 0, 4096, 4096), textFlags() & ~Qt::TextWordWrap, m_text);
    if (!(m_style & kSingleLine)) {
        // Wrapped text asks for no more than a moderate width and for the height its lines need at
        // the width it has, so a longer text makes its window taller instead of cutting lines off.
        const int width = std::min(text.width() + extra + 2, fm.averageCharWidth() * kWrapChars + extra);
        return {width, heightForWidth(laidOutWidth() > 0 ? laidOutWidth() : width)};
    }
    // The font height is the least text height, so an empty label keeps one line: 16 pixels of
    // font and a sunken frame give 16 + 4 + 4 = 24.
    return {text.width() + extra + 2, std::max(text.height(), fm.height()) + 2 * frameWidth() + 4};
}

QSize ColourLabel::minimumSizeHint() const
{
    if (m_style & kSingleLine)
        return sizeHint();
    const int extra = 2 * (frameWidth() + sideMargin());
    const int width = fontMetrics().averageCharWidth() * 8 + extra;
    return {width, heightForWidth(laidOutWidth() > 0 ? laidOutWidth() : sizeHint().width())};
}

int ColourLabel::heightForWidth(int width) const
{
    // sizeHint() calls this method only for wrapped text, so the two do not call each other
    // endlessly.
    if (m_style & kSingleLine)
        return sizeHint().height();
    const int extra = 2 * (frameWidth() + sideMargin());
    // A width smaller than the frame and margins would give a negative rectangle; it is raised to
    // 1.
    const QRect text =
        fontMetrics().boundingRect(QRect(0, 0, std::max(1, width - extra), 4096), textFlags(), m_text);
    return std::max(text.height(), fontMetrics().height()) + 2 * frameWidth() + 4;
}

void ColourLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), backgroundColour());
    if (m_style & kSunken) {
        QStyleOptionFrame opt;
        opt.initFrom(this);
        opt.lineWidth = 1;
        opt.midLineWidth = 0;
        opt.state |= QStyle::State_Sunken;
        opt.frameShape = QFrame::Panel;
        style()->drawPrimitive(QStyle::PE_Frame, &opt, &p, this);
    } else if (m_style & kBorder) {
        p.setPen(palette().color(QPalette::Dark));
        // A one-pixel outline reaches one pixel past the rectangle's size, so it is shrunk to stay
        // inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    p.setPen(textColour());
    p.setFont(font());
    p.drawText(textRect(), textFlags(), m_text);
}

void ColourLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width can change the number of lines. The layout is asked again only while the height
    // differs from what the text needs, so resizing settles once they agree.
    if (!(m_style & kSingleLine) && heightForWidth(width()) != height())
        updateGeometry();
}

void ColourLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace owl
