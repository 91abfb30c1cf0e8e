#include "views/result_table.h"

#include "results/result_panel_texts.h"
#include "results/session_record.h"
#include "settings/app_state.h"
#include "views/pixel_draw.h"
#include "views/view_context.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace owl {

const QColor ResultTable::kHeaderColour(160, 200, 240);

namespace {
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
constexpr int kSmallestHeaderPixels = 8;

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

ResultTable::ResultTable(QWidget* parent, int inset)
    : QWidget(parent), m_scrollBar(new QScrollBar(Qt::Vertical, this)), m_inset(std::clamp(inset, 0, 15))
{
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
    const int notches = (m_wheelRemainder + event->angleDelta().y()) / QWheelEvent::DefaultDeltasPerStep;
    m_wheelRemainder = (m_wheelRemainder + event->angleDelta().y()) % QWheelEvent::DefaultDeltasPerStep;
    const QAbstractSlider::SliderAction action =
        notches > 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd;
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
    if (showsResults())
        return minuteRowCount(m_context->Record->Conditions.TotalTaskTime);
    return minuteRowCount(m_context->State->Conditions.TotalTaskTime);
}

QRect ResultTable::clientRect() const
{
    const int barWidth = m_scrollBar->isVisibleTo(this) ? m_scrollBar->width() : 0;
    return QRect(0, 0, std::max(0, width() - barWidth), height());
}

void ResultTable::recomputeRows()
{
    if (m_context == nullptr || m_context->State == nullptr)
        return;
    m_rowHeight = QFontMetrics(tableFont()).height() + 6;
    m_rowsVisible = std::max(0, (height() - 2 * m_inset) / m_rowHeight) & 0xFFFF;
    const int R = rowCount();
    const int barWidth = m_scrollBar->sizeHint().width();
    m_scrollBar->setGeometry(width() - barWidth, 0, barWidth, height());
    if (m_rowsVisible >= R) {
        m_scrollBar->setRange(0, 0);
        m_scrollBar->hide();
        m_firstRow = 0;
    } else {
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

ResultTable::Geometry ResultTable::geometryForPaint() const
{
    Geometry g;
    const QRect client = clientRect();
    const int k = m_inset;
    const int left = client.left() + k;
    const int top = client.top() + k;
    const int right = client.left() + client.width() - k;  // excluded
    const int bottom = client.top() + client.height() - k; // excluded
    g.inner = QRect(left, top, right - left, bottom - top);
    const int V = std::max(1, m_rowsVisible);
    const int H = m_rowHeight;
    const int R = rowCount();
    const int D = (bottom - top) - H;

    g.blackBottom = bottom;
    if ((R + 1) * H < bottom)
        g.blackBottom = top + (R + 1) * D / V + 1;

    const int x0 = left;
    const int x1 = x0 + 50;
    const int W = right - x1 + 1;
    g.columnLeft = {x0, x1, x1 + W / 5, x1 + 2 * W / 5, x1 + 3 * W / 5, x1 + 8 * W / 10, x1 + 9 * W / 10};
    g.columnRight[0] = x0 + 48;
    for (int c = 1; c < 6; ++c)
        g.columnRight[static_cast<std::size_t>(c)] = g.columnLeft[static_cast<std::size_t>(c) + 1] - 1;
    g.columnRight[6] = right;

    g.headerTop = top;
    g.headerBottom = top + H - 1;
    for (int i = 0; i < V && m_firstRow + i < R; ++i)
        g.rows.emplace_back(top + H + (i * D) / V, top + H + ((i + 1) * D) / V - 1);
    return g;
}

void ResultTable::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    if (m_context == nullptr || m_context->State == nullptr)
        return;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(tableFont());

    const Geometry g = geometryForPaint();
    PixelDraw::fill(p, g.inner.left() - 1, g.inner.top() - 1, g.inner.left() + g.inner.width() + 1,
                    g.blackBottom, kBlack);

    const MinuteRowTexts& headers = minuteTableHeaders();
    for (std::size_t c = 0; c < headers.size(); ++c) {
        PixelDraw::fill(p, g.columnLeft[c], g.headerTop, g.columnRight[c], g.headerBottom, kHeaderColour);
        const QString text = QString::fromStdString(headers[c]);
        // A narrow table would let the long headers run into their neighbours: such a header gets a
        // smaller size of the same face, so every column stays labelled.
        p.setFont(fittedFont(tableFont(), text, g.columnRight[c] - g.columnLeft[c] - 2));
        PixelDraw::centredText(p, g.columnLeft[c], g.headerTop, g.columnRight[c], g.headerBottom, text,
                               kBlack);
    }
    p.setFont(tableFont());

    const bool results = showsResults();
    for (std::size_t i = 0; i < g.rows.size(); ++i) {
        const int minute = m_firstRow + static_cast<int>(i);
        const auto [top, bottom] = g.rows[i];
        MinuteRowTexts texts;
        if (results)
            texts = minuteRowTexts(minuteBinOrEmpty(*m_context->Record, minute), minute);
        else
            texts[0] = formatText("%i", minute + 1);
        for (std::size_t c = 0; c < texts.size(); ++c) {
            PixelDraw::fill(p, g.columnLeft[c], top, g.columnRight[c], bottom,
                            c == 0 ? kHeaderColour : kWhite);
            if (!texts[c].empty())
                PixelDraw::centredText(p, g.columnLeft[c], top, g.columnRight[c], bottom,
                                       QString::fromStdString(texts[c]), kBlack);
        }
    }
}

} // namespace owl
