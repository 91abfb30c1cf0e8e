/*
 * Takes the candidates in the caller's order and adds the chosen block to m_taken, so both the
 * candidate order and the order of calls decide which labels find room.
 */
#include "views/label_placer.h"

#include <algorithm>

namespace owl {

std::optional<QPoint> LabelPlacer::place(const QSize& size, const std::vector<QPoint>& candidates)
{
    for (const QPoint& topLeft : candidates) {
        const QRect block(topLeft, size);
        if (!m_area.contains(block))
            continue;
        const bool clear = std::none_of(m_taken.begin(), m_taken.end(),
                                        [&](const QRect& taken) { return taken.intersects(block); });
        if (clear) {
            m_taken.push_back(block);
            return topLeft;
        }
    }
    return std::nullopt;
}

} // namespace owl
