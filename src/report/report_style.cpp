/*
 * Draws the parts that report pages share: a heading band, a line of labelled values and a text
 * fitted to its box. section returns the y to go on from, while after fields the caller adds
 * kLineHeight itself. Both leave the painter with the pen and font they used last, so callers set
 * their own before drawing.
 */
#include "report/report_style.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace owl::ReportStyle {

int section(QPainter& p, int y, const QString& heading, const QString& note, const ReportSheet& sheet)
{
    const QRect c = ReportSheet::content();
    p.fillRect(QRect(c.left(), y, c.width(), kSectionHeight - 4), kBand);
    p.fillRect(QRect(c.left(), y, 4, kSectionHeight - 4), kAccent);
    p.setPen(kAccent);
    p.setFont(sheet.font(13, true));
    const QRect band(c.left() + 12, y, c.width() - 20, kSectionHeight - 4);
    p.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, heading);
    // The heading is measured while its font is still set. A heading 184 wide leaves 684 - 184 -
    // 16 = 484 for the note; one wider than the band makes the room negative, which max turns into
    // 0.
    if (!note.isEmpty()) {
        // The note gets what the heading leaves, in a smaller size when it needs to.
        const int room = band.width() - QFontMetrics(p.font()).horizontalAdvance(heading) - 16;
        p.setPen(kMuted);
        p.setFont(sheet.font(11));
        fittedText(p,
                   QRect(band.right() - std::max(0, room) + 1, band.top(), std::max(0, room), band.height()),
                   Qt::AlignRight | Qt::AlignVCenter, note);
    }
    return y + kSectionHeight;
}

void fields(QPainter& p, int y, const std::vector<std::pair<QString, QString>>& pairs,
            const ReportSheet& sheet)
{
    const QRect c = ReportSheet::content();
    int x = c.left();
    const QFont labelFont = sheet.font(11);
    const QFont valueFont = sheet.font(12, true);
    for (const auto& [label, value] : pairs) {
        // Pairs that would start at or past the right margin are left out, so the order of the
        // pairs matters.
        if (x >= c.right())
            return;
        p.setFont(labelFont);
        p.setPen(kMuted);
        const int lw = QFontMetrics(labelFont).horizontalAdvance(label);
        p.drawText(QRect(x, y, lw + 2, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter, label);
        x += lw + 6;
        p.setFont(valueFont);
        p.setPen(kInk);
        const int vw = fittedText(p, QRect(x, y, std::max(0, c.right() - x), kLineHeight),
                                  Qt::AlignLeft | Qt::AlignVCenter, value);
        x += vw + 22;
    }
}

int fittedText(QPainter& p, const QRect& rect, int flags, const QString& text)
{
    return owl::drawFittedText(p, rect, flags, text);
}

} // namespace owl::ReportStyle
