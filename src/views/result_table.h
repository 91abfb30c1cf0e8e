#pragma once

#include "views/result_table_painter.h"

#include <QFont>
#include <QRect>
#include <QWidget>

#include <array>
#include <vector>

class QScrollBar;

namespace owl {

struct ViewContext;

// The minute-by-minute table of the last run: a header row and one row per minute, seven columns,
// scrolled vertically by whole rows. Until it is given the program's state it paints only its
// background.
class ResultTable : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultInset = 1;
    static const QColor kHeaderColour;

    // `inset`: the blank border kept inside the control's edge, pixels (0 to 15).
    explicit ResultTable(QWidget* parent = nullptr, int inset = kDefaultInset);
    ~ResultTable() override;

    // No repaint; the owner refreshes.
    void attachState(ViewContext* context);
    void setTableFont(const QFont& font);

    // The results have changed (a run ended or was released): recount the rows and the scroll range, so
    // that a shorter run is never left scrolled past its last row.
    void resultsChanged();

    int rowHeight() const { return m_rowHeight; }
    int rowsVisible() const { return m_rowsVisible; }
    int firstRow() const { return m_firstRow; }
    // R: the minute rows of the run on show, or of the task chosen when there is no result.
    int rowCount() const;
    QScrollBar* scrollBar() const { return m_scrollBar; }

    // Where paint puts everything, in widget pixels; right and bottom edges excluded.
    using Geometry = ResultTableGeometry;
    ResultTableLayout layoutForPaint() const;
    Geometry geometryForPaint() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void recomputeRows();
    QRect clientRect() const;
    bool showsResults() const;
    QFont tableFont() const;

    ViewContext* m_context = nullptr;
    QScrollBar* const m_scrollBar;
    QFont m_font;
    bool m_hasFont = false;
    int m_inset;
    int m_rowHeight = 0;
    int m_rowsVisible = 0;
    int m_firstRow = 0;
    int m_wheelRemainder = 0; // eighths of a degree not yet turned into a row
};

} // namespace owl
