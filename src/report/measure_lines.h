#pragma once

#include "results/measures.h"

#include <QString>

#include <vector>

namespace owl {

// One measure of a report: its name, its value as printed and one line saying what it means.
struct MeasureLine {
    QString name;
    QString value;
    QString meaning;
};

// The report's measures (reportedMeasures), in their order, with the table's names and meanings.
// A figure without basis prints as "....", as the result panel prints one.
std::vector<MeasureLine> measureLines(const CptMeasures& measures, int commissionTime);

} // namespace owl
