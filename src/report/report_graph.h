#pragma once

#include "report/report_page.h"

#include <QFont>
#include <QRect>

class QPainter;

namespace owl {

struct RunReport;

// A run's graph on a report page, drawn by the screen's own graph code at the size of `target`:
// family 0 the accuracy graph, 1 the reaction-time graph, of the kinds and scale of report.graphs.
void paintReportGraph(QPainter& painter, const QRect& target, int family, const RunReport& report,
                      const ReportSheet& sheet);

// The font the report's graphs are drawn with.
QFont reportGraphFont(const ReportSheet& sheet);

} // namespace owl
