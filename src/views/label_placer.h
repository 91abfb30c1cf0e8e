#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

namespace owl {

// Finds room for text blocks in a graph: each block goes to the first of its candidate places that
// lies inside the area and touches neither a mark of the graph nor a block placed before it, so no
// label is drawn over another label, a dot or its whisker.
class LabelPlacer {
public:
    explicit LabelPlacer(const QRect& area) : m_area(area) {}

    // Something drawn that labels must keep clear of.
    void addObstacle(const QRect& rect) { m_taken.push_back(rect); }

    // The top-left corner chosen for a block of `size`, or nothing when no candidate is free; a chosen
    // block becomes an obstacle for the next ones.
    std::optional<QPoint> place(const QSize& size, const std::vector<QPoint>& candidates);

private:
    QRect m_area;
    std::vector<QRect> m_taken;
};

} // namespace owl
