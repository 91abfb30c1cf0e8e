#include "stimulus/text_layout.h"

#include <algorithm>
#include <numeric>

namespace owl {

namespace {

QRect centred(const QRect& in, const QSize& size)
{
    return QRect(in.center().x() - size.width() / 2, in.center().y() - size.height() / 2, size.width(),
                 size.height());
}

// The grid's own layout, or nothing when a line would leave the area or touch the figure.
bool gridLayout(const CellGeometry& grid, int referenceCell, const QRect& figure,
                const std::vector<QSize>& sizes, std::vector<QRect>* lines)
{
    QRect band = grid.textBand(referenceCell);
    for (const QSize& size : sizes) {
        // The test uses the text's drawn extent, yet the whole band is stored, so a band may
        // overlap the figure while its text does not.
        const QRect text = centred(band, size);
        if (!grid.area().contains(text) || text.intersects(figure))
            return false;
        lines->push_back(band);
        band.translate(0, grid.lineStep());
    }
    return true;
}

bool onAnyCell(const CellGeometry& grid, const QRect& text)
{
    const int cells = grid.n() * grid.n();
    for (int p = 0; p < cells; ++p)
        if (text.intersects(grid.cell(p)))
            return true;
    return false;
}

// The strips behind the lines of the grid's layout that cross a cell, or nothing when a strip would
// cover part of the figure.
bool lineBands(const CellGeometry& grid, const QRect& figure, const std::vector<QRect>& lines,
               const std::vector<QSize>& sizes, int padding, std::vector<QRect>* bands)
{
    const QRect area = grid.area();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QRect text = centred(lines[i], sizes[i]);
        if (!onAnyCell(grid, text))
            continue;
        const QRect band =
            QRect(QPoint(area.left(), text.top() - padding), QPoint(area.right(), text.bottom() + padding))
                .intersected(area);
        if (band.intersects(figure))
            return false;
        bands->push_back(band);
    }
    return true;
}

// Strips behind two lines or more would be read as separate bands with the grid showing between
// them: they become one band, from the first to the last, or nothing when that band would cover
// part of the figure.
bool joinLineBands(const QRect& figure, std::vector<QRect>* bands)
{
    if (bands->size() < 2)
        return true;
    const QRect joined = bands->front() | bands->back();
    if (joined.intersects(figure))
        return false;
    *bands = {joined};
    return true;
}

// Lines of the given sizes one under the other, the block centred in `region` across the grid's width.
std::vector<QRect> stack(const CellGeometry& grid, const QRect& region, const std::vector<QSize>& sizes,
                         int gap)
{
    // Needs at least one size, since the gaps number one less than the lines. Two lines of 20 with
    // a gap of 10 make 50; in a region 100 high starting at 0 they take 25 to 44 and 55 to 74.
    const int height = std::accumulate(sizes.begin(), sizes.end(), 0,
                                       [](int sum, const QSize& s) { return sum + s.height(); }) +
                       gap * static_cast<int>(sizes.size() - 1);
    int y = region.top() + (region.height() - height) / 2;
    std::vector<QRect> lines;
    for (const QSize& size : sizes) {
        lines.emplace_back(QPoint(grid.area().left() + 1, y),
                           QPoint(grid.area().right() - 1, y + size.height() - 1));
        y += size.height() + gap;
    }
    return lines;
}

} // namespace

TextLayout layoutTextScreen(const CellGeometry& grid, int referenceCell, int figureCell,
                            const std::vector<QSize>& sizes)
{
    TextLayout layout;
    layout.figure = grid.cell(figureCell);
    if (sizes.empty())
        return layout;
    const int lineHeight = std::max_element(sizes.begin(), sizes.end(), [](const QSize& a, const QSize& b) {
                               return a.height() < b.height();
                           })->height();
    const int gap = lineHeight / 2;
    if (gridLayout(grid, referenceCell, layout.figure, sizes, &layout.lines) &&
        lineBands(grid, layout.figure, layout.lines, sizes, gap / 2, &layout.lineBands) &&
        joinLineBands(layout.figure, &layout.lineBands))
        return layout;
    layout.lines.clear();
    layout.lineBands.clear();
    layout.ownBand = true;

    const int needed = std::accumulate(sizes.begin(), sizes.end(), 0,
                                       [](int sum, const QSize& s) { return sum + s.height(); }) +
                       gap * (static_cast<int>(sizes.size()) + 1);
    const QRect area = grid.area();
    const QRect figure =
        layout.figure.isEmpty() ? QRect(area.topLeft(), QSize(area.width(), 0)) : layout.figure;
    const int rowHeight = grid.height() / std::max(1, grid.n());
    // Near the figure first: the two rows next to it, then everything on that side.
    const QRect above(QPoint(area.left(), area.top()), QPoint(area.right(), figure.top() - 1));
    const QRect below(QPoint(area.left(), figure.bottom() + 1), QPoint(area.right(), area.bottom()));
    const QRect nearAbove(QPoint(area.left(), std::max(area.top(), figure.top() - 2 * rowHeight)),
                          above.bottomRight());
    const QRect nearBelow(below.topLeft(),
                          QPoint(area.right(), std::min(area.bottom(), figure.bottom() + 2 * rowHeight)));
    const auto bandAround = [&](const std::vector<QRect>& lines) {
        return QRect(QPoint(area.left(), lines.front().top() - gap / 2),
                     QPoint(area.right(), lines.back().bottom() + gap / 2))
            .intersected(area);
    };
    for (const QRect& region : {nearAbove, above, nearBelow, below}) {
        if (region.height() >= needed) {
            layout.lines = stack(grid, region, sizes, gap);
            layout.band = bandAround(layout.lines);
            return layout;
        }
    }
    // No free rows (a 1 x 1 grid): the text takes the top of the figure's cell and the figure, kept
    // in its proportions, the rest.
    const QRect text(area.topLeft(), QSize(area.width(), std::min(needed, area.height())));
    layout.lines = stack(grid, text, sizes, gap);
    layout.band = bandAround(layout.lines);
    if (!layout.figure.isEmpty()) {
        const QRect room(QPoint(figure.left(), std::max(figure.top(), text.bottom() + 1)),
                         figure.bottomRight());
        const QSize fitted = figure.size().scaled(room.size(), Qt::KeepAspectRatio);
        layout.figure = QRect(
            QPoint(room.center().x() - fitted.width() / 2, room.bottom() + 1 - fitted.height()), fitted);
    }
    return layout;
}

} // namespace owl
