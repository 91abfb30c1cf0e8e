#pragma once

#include "results/reference_norms.h"

#include <QString>

class QPainter;
class QRect;

namespace owl {

// Where a run stands in the site's reference group, painted into any painter (a dialog, a printed
// or PDF report page): the band and its size, then each measure's value, the group's mean and SD,
// the z-score and the percentile, or why there is none ("参照群が少なすぎます").
class ReferenceGroupPage {
public:
    // Paints into rect and returns the height used. `runNote` (an early end) stands in red above the
    // table, as it qualifies every figure in it.
    static int paint(QPainter& painter, const QRect& rect, const NormsLookup& lookup,
                     const QString& normsFile, const QString& runNote = QString());
};

} // namespace owl
