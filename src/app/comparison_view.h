#pragma once

#include "views/comparison_page.h"

#include <QWidget>

namespace owl {

// The comparison page on screen: paints ComparisonPage into the whole widget, never smaller than
// its text needs (see heightForWidth): held in a scroll area, a small window scrolls the page.
class ComparisonView : public QWidget {
    Q_OBJECT
public:
    explicit ComparisonView(QWidget* parent = nullptr);
    void setData(ComparisonPageData data);
    const ComparisonPageData& data() const { return m_data; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ComparisonPageData m_data;
};

} // namespace owl
