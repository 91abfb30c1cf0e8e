/*
 * Draws one of a run's graphs inside a rectangle of a report page by giving the screen's graph
 * layers a temporary state. Data passes from the report through a local AppState, ViewContext and
 * GraphControlData to the background layer, and then to the data layer painted over it.
 */
#include "report/report_graph.h"

#include "report/run_report.h"
#include "settings/app_state.h"
#include "views/graph_background_layer.h"
#include "views/graph_control_data.h"
#include "views/graph_data_series.h"
#include "views/view_context.h"

#include <QPainter>

namespace owl {

namespace {
constexpr int kGraphFontPixels = 11;
} // namespace

QFont reportGraphFont(const ReportSheet& sheet)
{
    return sheet.font(kGraphFontPixels);
}

void paintReportGraph(QPainter& p, const QRect& target, int family, const RunReport& report,
                      const ReportSheet& sheet)
{
    // The state the graph code reads: the mean labels' switch and the record with results.
    AppState state;
    state.Conditions.ShowRespMean = report.graphs.ShowRespMean ? 1 : 0;
    state.Conditions.TotalTaskTime = report.record.Conditions.TotalTaskTime;
    state.HasResult = 1;
    ViewContext context;
    context.State = &state;
    context.Record = const_cast<SessionRecord*>(&report.record); // read only: the graphs never write

    GraphControlData d;
    // Only addresses are stored here and in the context, so both locals must live until the two
    // draw calls have returned.
    d.StateRecord = &context;
    d.Family = static_cast<std::uint16_t>(family);
    d.AccuracyKind = report.graphs.AccuracyKind;
    d.ResponseKind = report.graphs.ResponseKind;
    d.ResponseScale = report.graphs.ResponseScale;
    d.setFont(reportGraphFont(sheet));
    d.computeMargins();
    d.setPlotRect(target.width(), target.height(), 0);

    p.save();
    // After this shift the clip can start at 0,0, matching the plot rectangle, which is set from
    // the target's size alone.
    p.translate(target.topLeft());
    p.setClipRect(QRect(0, 0, target.width(), target.height()));
    GraphBackgroundLayer::draw(p, d);
    GraphDataSeries::draw(p, d);
    p.restore();
}

} // namespace owl
