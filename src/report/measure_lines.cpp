#include "report/measure_lines.h"

#include "results/run_measures.h"

namespace owl {

std::vector<MeasureLine> measureLines(const CptMeasures& m, int commissionTime)
{
    std::vector<MeasureLine> lines;
    for (const MeasureInfo& info : reportedMeasures()) {
        const std::optional<double> value = measureValue(m, info.id);
        // The slope's sign is its way (slowing or quickening); a rate of anticipations reads with its count.
        QString text = QString::fromStdString(shownValue(info, value, info.id == MeasureId::HitRtSlope));
        if (value && *info.unit != '\0') {
            text += QStringLiteral(" ") + QString::fromUtf8(info.unit);
        }
        if (info.id == MeasureId::AnticipationRate) {
            text = QStringLiteral("%1 回").arg(m.Anticipations) +
                   (value ? QStringLiteral("(%1)").arg(text) : QString());
        }
        lines.push_back(
            {QString::fromUtf8(info.label), text, QString::fromStdString(meaningText(info, commissionTime))});
    }
    return lines;
}

} // namespace owl
