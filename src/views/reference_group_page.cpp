/*
 * Paints a run's place within a reference group as a page: heading, group and source lines, alerts
 * and, when a group matched, a table of scores with notes below. Each part is drawn at y and then
 * moves y down by the height it took, so the parts depend on their order and the final y gives the
 * height used. Row height, insets and font all come from one unit derived from the rectangle.
 */
#include "views/reference_group_page.h"
#include "views/fitted_text.h"

#include "results/decimal_text.h"
#include "results/result_panel_texts.h"

#include "wintools/tool_fonts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>

#include <algorithm>

namespace owl {

namespace {

const QColor kInk(30, 30, 30);
const QColor kMuted(110, 110, 110);
const QColor kRule(200, 200, 200);
const QColor kBand(244, 246, 250);

// Any code other than M or F, an empty one included, reads as not stated.
QString sexText(const std::string& sex)
{
    // The printed report's words for the same thing.
    return sex == "M"   ? QStringLiteral("男")
           : sex == "F" ? QStringLiteral("女")
                        : QStringLiteral("性別記載なし");
}

// A missing value shows as dots, which keeps it apart from a real 0.
QString number(const std::optional<double>& value, int decimals)
{
    return value ? QString::fromStdString(decimalText(*value, decimals)) : QStringLiteral("....");
}

} // namespace

// Returns the height used, counted from the top of rect. Drawing is not cut off at the bottom of
// rect, so the result can be larger than its height.
int ReferenceGroupPage::paint(QPainter& p, const QRect& rect, const NormsLookup& lookup,
                              const QString& normsFile, const QString& runNote)
{
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // The unit is the font's pixel size. A rectangle 900 wide and 264 high gives min(12, 15) = 12,
    // so rows are 18 high and the text width is 888. The lower limit of 10 holds even when the
    // rectangle is too small for the page.
    const int u = std::clamp(std::min(rect.height() / 22, rect.width() / 60), 10, 20);
    QFont font = ToolFonts::font(ToolFonts::kFontSmall);
    font.setPixelSize(u);
    QFont bold = font;
    bold.setBold(true);
    const int rowH = u * 3 / 2;
    const int left = rect.left() + u / 2;
    const int width = rect.width() - u;
    int y = rect.top();

    p.setFont(bold);
    p.setPen(kInk);
    p.drawText(QRect(left, y, width, rowH), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("参照群での位置"));
    p.setFont(font);
    y += rowH;
    QString band;
    if (lookup.matched) {
        band = QStringLiteral("%1 歳 %2・%3 件")
                   .arg(QString::fromStdString(lookup.Band.label()), sexText(lookup.Sex))
                   .arg(lookup.Runs);
    }
    p.setPen(kMuted);
    drawFittedText(
        p, QRect(left, y, width, rowH), Qt::AlignLeft | Qt::AlignVCenter,
        (band.isEmpty() ? QString() : band + QStringLiteral("   ")) +
            QStringLiteral("この施設の結果ファイルから作った参照値です(公表された基準値ではありません)"));
    y += rowH;
    drawFittedText(p, QRect(left, y, width, rowH), Qt::AlignLeft | Qt::AlignVCenter, normsFile);
    y += rowH;
    p.setPen(QPen(kRule, 1));
    p.drawLine(left, y, left + width, y);
    y += u / 3;

    // The placement's own message carries the note on a run that ended early: said once.
    const QString message = QString::fromStdString(lookup.Message);
    // An empty runNote counts as contained in the message, so it too becomes an empty string and
    // is skipped. The loop draws a row only for text that is there, and y stays put otherwise.
    for (const QString& alert : {message.contains(runNote) ? QString() : runNote, message}) {
        if (alert.isEmpty()) {
            continue;
        }
        p.setFont(bold);
        p.setPen(QColor(178, 34, 34));
        drawFittedText(p, QRect(left, y, width, rowH), Qt::AlignLeft | Qt::AlignVCenter, alert);
        p.setFont(font);
        y += rowH;
    }
    if (lookup.matched) {
        // Right edges of the eight columns as fractions of the width; each column starts where the
        // one before ends. At width 888 the second runs from 239 to 328, and with a unit of 12 its
        // text gets 89 - 6 = 83 pixels. A row must not have more cells than there are edges.
        const double edges[] = {0.27, 0.37, 0.47, 0.56, 0.64, 0.77, 0.91, 1.0};
        // Draws at the current y and then advances it, so a caller that needs the row's top
        // afterwards must save it first.
        auto row = [&](const QStringList& cells, const QColor& ink) {
            double from = 0;
            for (int i = 0; i < cells.size(); ++i) {
                const int x0 = left + static_cast<int>(from * width);
                const int x1 = left + static_cast<int>(edges[i] * width);
                p.setPen(ink);
                drawFittedText(p, QRect(x0 + u / 4, y, x1 - x0 - u / 2, rowH),
                               (i == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, cells[i]);
                from = edges[i];
            }
            y += rowH;
        };
        row({QString(), QStringLiteral("今回"), QStringLiteral("平均"), QStringLiteral("SD"),
             QStringLiteral("z"), QStringLiteral("位置"), QStringLiteral("パーセンタイル"),
             QStringLiteral("n")},
            kMuted);
        QString percentileReason;
        bool shade = false;
        for (const NormScore& s : lookup.Scores) {
            // The band is filled before row draws, or it would cover the text. Shading starts with
            // the second score.
            if (shade) {
                p.fillRect(QRect(left, y, width, rowH), kBand);
            }
            shade = !shade;
            const int d = s.info->decimals;
            const QString label = QString::fromStdString(labelWithUnit(*s.info));
            // Without a z the mean, SD and percentile columns are left empty and the reason is
            // written across them. A score can have a z and still lack a percentile, which then
            // shows as a dash.
            if (s.Z) {
                row({label, number(s.value, d), number(s.Mean, d), number(s.Sd, d), number(s.Z, 2),
                     QString::fromStdString(s.Side),
                     s.PercentileText.empty() ? QStringLiteral("—")
                                              : QString::fromStdString(s.PercentileText),
                     QString::number(s.N)},
                    kInk);
                // Only the first reason found is kept, so it appears once in the notes and not on
                // each row.
                if (percentileReason.isEmpty()) {
                    percentileReason = QString::fromStdString(s.PercentileMessage);
                }
            } else {
                // The reason spans the columns the figures would take.
                const int top = y;
                row({label, number(s.value, d), QString(), QString(), QString(), QString(), QString(),
                     QString::number(s.N)},
                    kInk);
                p.setPen(kMuted);
                // Runs from the start of the mean column to just before the n column, whose count
                // is still shown. It uses the saved top because row has already moved y to the
                // next line.
                drawFittedText(p,
                               QRect(left + static_cast<int>(edges[1] * width), top,
                                     static_cast<int>((edges[6] - edges[1]) * width) - u / 4, rowH),
                               Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(s.Message));
            }
        }
        p.setPen(kMuted);
        QString notes =
            QStringLiteral("z = (今回 − 平均) / SD。位置: ") + QString::fromStdString(favourableWaysText()) +
            QStringLiteral(
                "、平均より良好な側か不良な側か(表示の桁で平均と差がなければ「%1」)。"
                "パーセンタイルは参照群が30件以上のとき、群の値の中での順位(同じ値は中間の順位)です。"
                "20件未満の群では z を出しません。")
                .arg(QString::fromUtf8(kSameAsMeanText)) +
            QString::fromUtf8(measureRatesMeaning()) + QStringLiteral("。");
        if (!percentileReason.isEmpty()) {
            notes += QStringLiteral("\n") + percentileReason + QStringLiteral("。");
        }
        // Measured with the same font and width as the drawing below, so the wrapping agrees. The
        // six rows are only the layout rectangle; the height drawn is the measured one.
        const QRect bounds = p.boundingRect(QRect(left, y, width, rowH * 6), Qt::TextWordWrap, notes);
        p.drawText(QRect(left, y, width, bounds.height()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                   notes);
        y += bounds.height() + u / 2;
    }
    // Gives the caller back its own font, pen and render hints.
    p.restore();
    return y - rect.top();
}

} // namespace owl
