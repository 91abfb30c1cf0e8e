#include "views/fitted_text.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace owl {

int drawFittedText(QPainter& p, const QRect& rect, int flags, const QString& text, int smallest)
{
    const QFont original = p.font();
    QFont font = original;
    // Measured on the painter's device, so that a printed page fits as the screen does.
    const auto advance = [&p, &text](const QFont& f) {
        return QFontMetrics(f, p.device()).horizontalAdvance(text);
    };
    int width = advance(font);
    int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    while (width > rect.width() && pixels > smallest) {
        font.setPixelSize(--pixels);
        width = advance(font);
    }
    p.setFont(font);
    if (width <= rect.width() || width <= 0) {
        p.drawText(rect, flags | Qt::TextSingleLine, text);
    } else {
        // Narrowed as a last resort: the whole text in the room, never a part of it.
        p.save();
        const double squeeze = static_cast<double>(std::max(1, rect.width())) / width;
        p.translate(rect.left(), rect.top());
        p.scale(squeeze, 1.0);
        const int vertical = flags & ~Qt::AlignHorizontal_Mask;
        p.drawText(QRect(0, 0, width, rect.height()), vertical | Qt::AlignLeft | Qt::TextSingleLine, text);
        p.restore();
        width = rect.width();
    }
    p.setFont(original);
    return width;
}

} // namespace owl
