#pragma once

#include <QRect>
#include <QSize>

namespace owl {

// The grid area of the stimulus window (inclusive pixel edges) and the N x N cells that tile it.
// The integer divisions are those the cell layout has always used, so that every cell, text band
// and scaled image lands on the same pixels as before.
class CellGeometry {
public:
    CellGeometry() = default;
    CellGeometry(int left, int top, int right, int bottom, int n);

    int n() const { return m_n; }
    int width() const { return m_right - m_left + 1; }
    int height() const { return m_bottom - m_top + 1; }
    QRect area() const { return QRect(QPoint(m_left, m_top), QPoint(m_right, m_bottom)); }

    bool contains(int position) const { return m_n > 0 && position >= 0 && position < m_n * m_n; }
    // The pixels of a cell; an empty rectangle for a position outside the grid.
    QRect cell(int position) const;
    // Size every cell image is scaled to: the area divided by N, truncated.
    QSize scaledSize() const;
    // The band of the row above the reference cell's row, where the text lines go.
    QRect textBand(int referenceCell) const;
    // The step between text lines: a fifth of the area's height.
    int lineStep() const { return height() / 5; }

    // The cell the instruction figure is drawn in for a grid of n.
    static int instructionCell(int n);

private:
    int rowEdge(int row) const;
    int columnEdge(int column) const;

    int m_left = 0;
    int m_top = 0;
    int m_right = -1;
    int m_bottom = -1;
    int m_n = 0;
};

} // namespace owl
