/*
 * Draws the minute table in two steps: geometry() turns a layout into pixel edges for columns and
 * rows, and paint() fills a black area and lays coloured cells over it, so that the gaps between
 * cells become the grid lines. Neither keeps any state. The widget and fullLayout() supply the
 * same layout structure, so one drawing serves both.
 */
#include "views/result_table_painter.h"

#include "results/result_panel_texts.h"
#include "views/pixel_draw.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <optional>

namespace owl {

const QColor ResultTablePainter::kHeaderColour(160, 200, 240);

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
// A minute the minute summary left out (outside the window, or a last fragment of it).
const QColor kLeftOutFill(228, 228, 228);
const QColor kLeftOutText(96, 96, 96);
constexpr int kSmallestHeaderPixels = 8;

// Scales the size by room over need: 16 pixels with a text 80 wide in a room of 60 give 16 * 60 /
// 80 = 12. The floor of 8 wins over fitting, and a width of zero or less leaves the font as it is.
QFont fittedFont(const QFont& font, const QString& text, int width)
{
    const int advance = QFontMetrics(font).horizontalAdvance(text);
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
    if (advance <= width || advance <= 0 || width <= 0)
        return font;
    QFont smaller(font);
    smaller.setPixelSize(std::max(kSmallestHeaderPixels, pixels * width / advance));
    return smaller;
}

} // namespace

ResultTableGeometry ResultTablePainter::geometry(const ResultTableLayout& l)
{
    ResultTableGeometry g;
    const QRect& client = l.client;
    const int k = l.inset;
    const int left = client.left() + k;
    const int top = client.top() + k;
    const int right = client.left() + client.width() - k;  // excluded
    const int bottom = client.top() + client.height() - k; // excluded
    g.inner = QRect(left, top, right - left, bottom - top);
    const int V = std::max(1, l.rowsVisible);
    const int H = l.rowHeight;
    const int R = l.rowCount;
    // The height below the header, shared by V rows: 288 pixels with H 20 and V 14 leave 268,
    // about 19 a row.
    const int D = (bottom - top) - H;

    g.blackBottom = bottom;
    // A short run ends the black below its last row: with those numbers, top 1 and R 5 it stops at
    // 1 + 6 * 268 / 14 + 1 = 116, one pixel past the last row's bottom at 115.
    if ((R + 1) * H < bottom)
        g.blackBottom = top + (R + 1) * D / V + 1;

    const int x0 = left;
    const int x1 = x0 + 50;
    const int W = right - x1 + 1;
    // After the minute column, four columns take a fifth of W each and the last two a tenth.
    g.columnLeft = {x0, x1, x1 + W / 5, x1 + 2 * W / 5, x1 + 3 * W / 5, x1 + 8 * W / 10, x1 + 9 * W / 10};
    // Leaves a two-pixel line after the minute column; the lines between the other columns are one
    // pixel.
    g.columnRight[0] = x0 + 48;
    for (int c = 1; c < 6; ++c)
        g.columnRight[static_cast<std::size_t>(c)] = g.columnLeft[static_cast<std::size_t>(c) + 1] - 1;
    g.columnRight[6] = right;

    g.headerTop = top;
    g.headerBottom = top + H - 1;
    // Multiplying before dividing spreads the leftover pixels over the rows instead of leaving
    // them at the bottom.
    for (int i = 0; i < V && l.firstRow + i < R; ++i)
        g.rows.emplace_back(top + H + (i * D) / V, top + H + ((i + 1) * D) / V - 1);
    return g;
}

void ResultTablePainter::paint(QPainter& p, const ResultTableLayout& layout, const QFont& font,
                               const SessionRecord* results)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(font);

    const ResultTableGeometry g = geometry(layout);
    // Reaches one pixel beyond the cells at the left, top and right, which gives the outer line.
    PixelDraw::fill(p, g.inner.left() - 1, g.inner.top() - 1, g.inner.left() + g.inner.width() + 1,
                    g.blackBottom, kBlack);

    const MinuteRowTexts& headers = minuteTableHeaders();
    for (std::size_t c = 0; c < headers.size(); ++c) {
        PixelDraw::fill(p, g.columnLeft[c], g.headerTop, g.columnRight[c], g.headerBottom, kHeaderColour);
        const QString text = QString::fromStdString(headers[c]);
        // A narrow table would let the long headers run into their neighbours: such a header gets a
        // smaller size of the same face, so every column stays labelled.
        p.setFont(fittedFont(font, text, g.columnRight[c] - g.columnLeft[c] - 2));
        PixelDraw::centredText(p, g.columnLeft[c], g.headerTop, g.columnRight[c], g.headerBottom, text,
                               kBlack);
    }
    // The header loop may have left a reduced font set.
    p.setFont(font);

    const std::optional<PanelFigures> figures =
        results != nullptr ? std::optional<PanelFigures>(panelFigures(*results)) : std::nullopt;
    for (std::size_t i = 0; i < g.rows.size(); ++i) {
        const int minute = layout.firstRow + static_cast<int>(i);
        const auto [top, bottom] = g.rows[i];
        MinuteRowTexts texts;
        bool leftOut = false;
        if (results != nullptr) {
            texts = minuteRowTexts(*results, minute);
            // Minutes with a bin count of zero stay white, and with Area set none is greyed.
            leftOut = !figures->Area && minuteBinOrEmpty(*results, minute).Count > 0 &&
                      !minuteSummarised(*figures, minute);
        } else {
            texts[0] = formatText("%i", minute + 1);
        }
        for (std::size_t c = 0; c < texts.size(); ++c) {
            // Empty cells are filled too, or the black would show through.
            PixelDraw::fill(p, g.columnLeft[c], top, g.columnRight[c], bottom,
                            c == 0    ? kHeaderColour
                            : leftOut ? kLeftOutFill
                                      : kWhite);
            if (!texts[c].empty())
                PixelDraw::centredText(p, g.columnLeft[c], top, g.columnRight[c], bottom,
                                       QString::fromStdString(texts[c]),
                                       leftOut && c > 0 ? kLeftOutText : kBlack);
        }
    }
    p.restore();
}

ResultTableLayout ResultTablePainter::fullLayout(int x, int y, int width, int inset, int rowHeight,
                                                 int rowCount, int firstRow, int rows)
{
    ResultTableLayout l;
    l.inset = inset;
    l.rowHeight = rowHeight;
    // geometry() then gets D = rows * rowHeight, so its division by the row count is exact.
    l.rowsVisible = rows;
    l.rowCount = rowCount;
    l.firstRow = firstRow;
    // The header row above the data rows, so each row gets the whole of rowHeight.
    l.client = QRect(x, y, width, (rows + 1) * rowHeight + 2 * inset);
    return l;
}

} // namespace owl
