#pragma once

#include "views/comparison_page.h"

#include <QWidget>

namespace owl {

// The comparison page on screen: paints ComparisonPage into the whole widget.
class ComparisonView : public QWidget {
    Q_OBJECT
public:
    explicit ComparisonView(QWidget* parent = nullptr);
    void setData(ComparisonPageData data);
    const ComparisonPageData& data() const { return m_data; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ComparisonPageData m_data;
};

} // namespace owl
