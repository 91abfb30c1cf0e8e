/*
 * Divides a pixel area into N x N cells by computing shared edges, so neighbouring cells meet
 * without gap or overlap. Cells and text bands both take their pixels from rowEdge and columnEdge,
 * which divide by N and so need the callers' check that N is above zero.
 */
#include "stimulus/cell_geometry.h"

namespace owl {

namespace {

// Floor division: the band above row 0 starts above the grid, so the numerator can be negative.
int floorDiv(long long a, long long b)
{
    long long q = a / b;
    // Division truncates toward zero: -100 / 3 gives -33, and this step makes it -34.
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return static_cast<int>(q);
}

} // namespace

CellGeometry::CellGeometry(int left, int top, int right, int bottom, int n)
    : m_left(left), m_top(top), m_right(right), m_bottom(bottom), m_n(n > 0 ? n : 0)
{
}

int CellGeometry::rowEdge(int row) const
{
    return m_top + floorDiv(static_cast<long long>(row) * height(), m_n);
}

int CellGeometry::columnEdge(int column) const
{
    // With left 0, width 100 and N = 3 the edges are 0, 33, 66 and 100, so the last cell is one
    // pixel wider.
    return m_left + floorDiv(static_cast<long long>(column) * width(), m_n);
}

QRect CellGeometry::cell(int position) const
{
    if (!contains(position))
        return {};
    const int row = position / m_n;
    const int column = position % m_n;
    return QRect(QPoint(columnEdge(column), rowEdge(row)),
                 QPoint(columnEdge(column + 1) - 1, rowEdge(row + 1) - 1));
}

QSize CellGeometry::scaledSize() const
{
    if (m_n <= 0)
        return {};
    return QSize(width() / m_n, height() / m_n);
}

QRect CellGeometry::textBand(int referenceCell) const
{
    if (m_n <= 0)
        return {};
    // For cell 7 of a 3 x 3 grid the row is 2 and the band covers row 1; for row 0 it lies above
    // the area.
    const int row = referenceCell / m_n;
    return QRect(QPoint(m_left + 1, rowEdge(row - 1)), QPoint(m_right - 1, rowEdge(row) - 1));
}

int CellGeometry::instructionCell(int n)
{
    switch (n) {
    case 2:
        return 3;
    case 3:
        return 7;
    case 4:
        return 10;
    case 5:
        return 18;
    default:
        return 0;
    }
}

} // namespace owl
