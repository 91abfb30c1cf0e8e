/*
 * Shows the minute rows of the last run and scrolls them by whole rows; the drawing itself is left
 * to ResultTablePainter. recomputeRows() sets the row height, the visible count, the scroll range
 * and the first row, and a paint passes these on through layoutForPaint(). Attaching a state or
 * setting a font does not recount, so resultsChanged() has to follow before the rows are right.
 */
#include "views/result_table.h"

#include "results/result_panel_texts.h"
#include "session/session_record.h"
#include "settings/app_state.h"
#include "views/result_table_painter.h"
#include "views/view_context.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace owl {

const QColor ResultTable::kHeaderColour(160, 200, 240); // as ResultTablePainter::kHeaderColour

ResultTable::ResultTable(QWidget* parent, int inset)
    : QWidget(parent), m_scrollBar(new QScrollBar(Qt::Vertical, this)), m_inset(std::clamp(inset, 0, 15))
{
    // paintEvent() fills the whole widget, as this attribute requires: Qt no longer clears the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    m_scrollBar->setRange(0, 0);
    m_scrollBar->setSingleStep(1);
    m_scrollBar->setPageStep(1);
    // Dragging the thumb moves only the thumb; the rows follow when it is released.
    m_scrollBar->setTracking(false);
    m_scrollBar->hide();
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        m_firstRow = value;
        update();
    });
}

ResultTable::~ResultTable() = default;

// The wheel over the rows scrolls as it does over the bar: one row per notch step, whole rows only.
void ResultTable::wheelEvent(QWheelEvent* event)
{
    if (!m_scrollBar->isVisibleTo(this) || event->angleDelta().y() == 0) {
        event->ignore();
        return;
    }
    // Small deltas add up until they make a step of 120: three of 50 give 0 rows with 50 kept, 0
    // with 100 kept, then 1 with 30 kept. Division truncates towards zero, so negative values work
    // the same way downwards.
    const int notches = (m_wheelRemainder + event->angleDelta().y()) / QWheelEvent::DefaultDeltasPerStep;
    m_wheelRemainder = (m_wheelRemainder + event->angleDelta().y()) % QWheelEvent::DefaultDeltasPerStep;
    const QAbstractSlider::SliderAction action =
        notches > 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd;
    // triggerAction() sets the value at once, even with tracking off, and keeps it in range.
    for (int i = 0; i < std::abs(notches); ++i)
        m_scrollBar->triggerAction(action);
    event->accept();
}

void ResultTable::attachState(ViewContext* context)
{
    m_context = context;
}

void ResultTable::setTableFont(const QFont& font)
{
    m_font = font;
    m_hasFont = true;
}

QFont ResultTable::tableFont() const
{
    return m_hasFont ? m_font : font();
}

bool ResultTable::showsResults() const
{
    return m_context != nullptr && m_context->State != nullptr && m_context->State->HasResult != 0 &&
           m_context->Record != nullptr;
}

int ResultTable::rowCount() const
{
    if (m_context == nullptr || m_context->State == nullptr)
        return 0;
    // A finished run counts by its own conditions, which may differ from those now in the state.
    if (showsResults())
        return minuteRowCount(m_context->Record->Conditions.TotalTaskTime);
    return minuteRowCount(m_context->State->Conditions.TotalTaskTime);
}

QRect ResultTable::clientRect() const
{
    // isVisibleTo() also answers correctly before the table itself is on screen.
    const int barWidth = m_scrollBar->isVisibleTo(this) ? m_scrollBar->width() : 0;
    return QRect(0, 0, std::max(0, width() - barWidth), height());
}

void ResultTable::recomputeRows()
{
    if (m_context == nullptr || m_context->State == nullptr)
        return;
    m_rowHeight = QFontMetrics(tableFont()).height() + 6;
    // The header takes one of these heights too: 290 pixels with inset 1 and rows of 20 give 288 /
    // 20 = 14.
    m_rowsVisible = std::max(0, (height() - 2 * m_inset) / m_rowHeight) & 0xFFFF;
    const int R = rowCount();
    const int barWidth = m_scrollBar->sizeHint().width();
    m_scrollBar->setGeometry(width() - barWidth, 0, barWidth, height());
    if (m_rowsVisible >= R) {
        m_scrollBar->setRange(0, 0);
        m_scrollBar->hide();
        m_firstRow = 0;
    } else {
        // With 20 minutes and 14 visible the last possible first row is 6, so a table scrolled to
        // 9 comes back to 6.
        m_scrollBar->setRange(0, R - m_rowsVisible);
        m_firstRow = std::min(m_firstRow, R - m_rowsVisible);
        m_scrollBar->show();
    }
}

void ResultTable::resultsChanged()
{
    recomputeRows();
    update();
}

void ResultTable::resizeEvent(QResizeEvent*)
{
    recomputeRows();
}

void ResultTable::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

ResultTableLayout ResultTable::layoutForPaint() const
{
    ResultTableLayout l;
    l.client = clientRect();
    l.inset = m_inset;
    l.rowHeight = m_rowHeight;
    l.rowsVisible = m_rowsVisible;
    l.rowCount = rowCount();
    l.firstRow = m_firstRow;
    return l;
}

ResultTable::Geometry ResultTable::geometryForPaint() const
{
    return ResultTablePainter::geometry(layoutForPaint());
}

void ResultTable::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    if (m_context == nullptr || m_context->State == nullptr)
        return;
    ResultTablePainter::paint(p, layoutForPaint(), tableFont(), showsResults() ? m_context->Record : nullptr);
}

} // namespace owl
