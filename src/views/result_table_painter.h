#pragma once

#include <QColor>
#include <QFont>
#include <QRect>

#include <array>
#include <utility>
#include <vector>

class QPainter;

namespace owl {

struct SessionRecord;

// What the minute table is painted from: its client rectangle (the scroll bar left out), the inset,
// the row height of its font, the rows the height holds, the run's rows and the first one shown.
struct ResultTableLayout {
    QRect client;
    int inset = 0;
    int rowHeight = 0;
    int rowsVisible = 0; // header included; raised to 1 when painting
    int rowCount = 0;    // R
    int firstRow = 0;
};

// Where the table's paint puts everything, in the painter's pixels; right and bottom edges excluded.
struct ResultTableGeometry {
    QRect inner;
    int blackBottom = 0;
    std::array<int, 7> columnLeft{};
    std::array<int, 7> columnRight{};
    int headerTop = 0;
    int headerBottom = 0;
    std::vector<std::pair<int, int>> rows; // top, bottom of each visible data row
};

// The minute table's drawing, shared by the widget and the printed report.
class ResultTablePainter {
public:
    static const QColor kHeaderColour;

    static ResultTableGeometry geometry(const ResultTableLayout& layout);
    // Paints the black grid, the header and the visible rows. `results` is the record whose minute
    // bins fill the cells, or none: then only the minute numbers are shown.
    static void paint(QPainter& painter, const ResultTableLayout& layout, const QFont& font,
                      const SessionRecord* results);
    // The layout that shows every row of `rowCount` at `rowHeight`, from `firstRow`, in a table of
    // `width` with `inset`: the header and `rows` rows below it, at (x, y).
    static ResultTableLayout fullLayout(int x, int y, int width, int inset, int rowHeight, int rowCount,
                                        int firstRow, int rows);
};

} // namespace owl
