/*
 * Shows the comparison page as a widget whose height follows its width. Size queries and painting
 * both go to ComparisonPage, so the height asked for and the page drawn come from the same code,
 * and setData only swaps the data and asks for a repaint.
 */
#include "app/comparison_view.h"

#include <QPainter>

namespace owl {

ComparisonView::ComparisonView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("comparisonPage"));
    setMinimumWidth(900);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // paintEvent fills the whole rectangle white first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ComparisonView::setData(ComparisonPageData data)
{
    m_data = std::move(data);
    update();
}

int ComparisonView::heightForWidth(int width) const
{
    return ComparisonPage::screenHeight(width);
}

QSize ComparisonView::minimumSizeHint() const
{
    return QSize(minimumWidth(), heightForWidth(minimumWidth()));
}

void ComparisonView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    ComparisonPage::paint(p, rect(), m_data, ComparisonPage::Medium::Screen);
}

} // namespace owl
