/*
 * Keeps the page data given to setData and draws it afresh on every paint through ComparisonPage,
 * scaled to the widget's current rectangle.
 */
#include "app/comparison_view.h"

#include <QPainter>

namespace owl {

ComparisonView::ComparisonView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("comparisonPage"));
    setMinimumSize(900, 560);
    // Qt no longer clears the background, so paintEvent has to fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ComparisonView::setData(ComparisonPageData data)
{
    m_data = std::move(data);
    update();
}

void ComparisonView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    ComparisonPage::paint(p, rect(), m_data);
}

} // namespace owl
