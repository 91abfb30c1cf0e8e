/*
 * Draws one picture that lays two runs' per-minute results side by side, as bars for accuracy or
 * dots with SD whiskers for reaction time. The entry point builds a stand-alone session record and
 * graph settings, has the shared background layer paint from them, then paints the earlier and the
 * current run over it and adds a legend. Both runs use the same settings object, so a minute or a
 * reaction time falls at the same place for either. The background has to come first, since the
 * runs and the legend are painted on top of it.
 */
#include "views/comparison_graph.h"

#include "results/result_analysis.h"
#include "views/graph_background_layer.h"
#include "views/graph_control_data.h"
#include "views/graph_data_series.h"
#include "views/view_context.h"
#include "wintools/tool_fonts.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <array>

namespace owl {

namespace {

QColor outsideColour(const QColor& colour)
{
    QColor pale = colour;
    // 90 of 255 is about 35% opacity, so the background and grid show through a pale mark.
    pale.setAlpha(90);
    return pale;
}

// Whether a minute counts in the run's own minute summary: a minute before the window, past it, or a
// last fragment under 30 s is drawn pale, as the run's own graph greys it.
bool summarised(const ResultAnalysis& run, int minute, int columns)
{
    // Runs with an area are classed from their conditions, and any class but Outside counts; for
    // other runs the panel figures decide and the column count plays no part.
    if (run.panel.Figures.Area)
        return GraphDataSeries::minuteClass(run.record.Conditions, minute, columns, false) !=
               MinuteClass::Outside;
    return minuteSummarised(run.panel.Figures, minute);
}

void drawRun(QPainter& p, const GraphControlData& d, const ResultAnalysis& run, int columns, int family,
             int side, const QColor& colour)
{
    const SessionRecord& r = run.record;
    const InnerArea a = d.innerArea();
    // Only the loop is capped: column widths still come from the full count, so minutes past the
    // cap leave their columns blank.
    const int drawn = std::min(columns, GraphDataSeries::kMaxColumns);
    const double scale = d.effectiveResponseScale();
    const std::array<int, kMinuteBins> samples = minuteRtSamples(r);
    for (int i = 0; i < drawn; ++i) {
        const MinuteBin& bin = r.Statistics.MinuteBins[static_cast<std::size_t>(i)];
        const QColor c = summarised(run, i, columns) ? colour : outsideColour(colour);
        // Both edges are computed from the index, so rounding never adds up and neighbouring
        // columns meet exactly.
        const int colLeft = a.Left + i * a.Width / columns;
        const int colRight = a.Left + (i + 1) * a.Width / columns;
        const int colWidth = colRight - colLeft;
        if (family == GraphControlData::kAccuracyFamily) {
            if (bin.Count <= 0) {
                continue;
            }
            const double share = static_cast<double>(bin.Correct) / bin.Count;
            const int top = a.Bottom - static_cast<int>(share * (a.Height - 1));
            // The two bars share about four fifths of the column. At 40 pixels wide, inner is 32
            // and half 16: side 0 starts 4 pixels in, side 1 at 20, each 15 wide with a pixel
            // between them.
            const int inner = std::max(2, colWidth - std::max(2, colWidth / 5));
            const int half = inner / 2;
            const int x0 = colLeft + (colWidth - inner) / 2 + side * half;
            p.fillRect(QRect(x0, top, std::max(1, half - 1), a.Bottom - top), c);
        } else {
            if (bin.RtMean <= 0) {
                continue;
            }
            const int x = colLeft + colWidth / 2 + (side == 0 ? -1 : 1) * std::max(2, colWidth / 6);
            // With a scale of 500 and a height of 201, a mean of 400 lies 160 pixels above the
            // bottom.
            const int y = a.Bottom - static_cast<int>(bin.RtMean / scale * (a.Height - 1));
            const int s = static_cast<int>(bin.RtSd / scale * (a.Height - 1));
            const int cap = std::max(2, colWidth / 8);
            p.setPen(QPen(c, std::max(1, d.CharWidth / 5)));
            // A minute of one reaction time has no SD: its dot stands without a whisker.
            if (minuteSdComputed(samples[static_cast<std::size_t>(i)])) {
                const int top = std::max(a.Top + 1, y - s);
                const int bottom = std::min(a.Bottom - 1, y + s);
                p.drawLine(x, top, x, bottom);
                // A whisker cut off at the top edge gets no cap, so it doesn't look as if the SD
                // ended there.
                if (y - s > a.Top) {
                    p.drawLine(x - cap, top, x + cap, top);
                }
                p.drawLine(x - cap, bottom, x + cap, bottom);
            }
            const int radius = std::max(3, d.CharWidth / 2);
            p.setBrush(c);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPoint(x, y), radius, radius);
            p.setBrush(Qt::NoBrush);
        }
    }
}

} // namespace

// Takes every minute bin of both runs, pale ones included. A top of 499 gives 500, while exactly
// 500 gives 1000, so the highest whisker always ends below the axis top.
int ComparisonGraph::responseScale(const ResultAnalysis& earlier, const ResultAnalysis& current)
{
    int top = 0;
    for (const ResultAnalysis* run : {&earlier, &current}) {
        for (const MinuteBin& bin : run->record.Statistics.MinuteBins) {
            if (bin.RtMean > 0) {
                top = std::max(top, bin.RtMean + bin.RtSd);
            }
        }
    }
    return std::max(500, (top / 500 + 1) * 500);
}

QImage ComparisonGraph::draw(const ResultAnalysis& earlier, const ResultAnalysis& current, int family,
                             int width, int height, int fontPixels, const QColor& earlierColour,
                             const QColor& currentColour, const QString& earlierName,
                             const QString& currentName)
{
    QImage image(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
    image.fill(Qt::white);

    // The background is the program's own; its run-specific legend is left out for the pair's own.
    SessionRecord frame;
    frame.Conditions = current.record.Conditions;
    // The longer task time sets the columns, so neither run is cut short; a minute without data in
    // the shorter run draws nothing.
    frame.Conditions.TotalTaskTime =
        std::max(earlier.record.Conditions.TotalTaskTime, current.record.Conditions.TotalTaskTime);
    frame.Conditions.ReverseTarget = 0;
    ViewContext context{nullptr, &frame};
    GraphControlData d;
    // The settings point to the context and that to the record, so both locals must outlive every
    // use of d.
    d.StateRecord = &context;
    d.Font = ToolFonts::font(ToolFonts::kFontSmall);
    d.Font.setPixelSize(std::max(8, fontPixels * 4 / 5));
    const QFontMetrics fm(d.Font);
    d.CharWidth = fm.averageCharWidth();
    d.CharHeight = fm.height();
    d.computeMargins();
    d.PlotRect = {0, 0, image.width() - 1, image.height() - 1};
    d.Family = static_cast<std::uint16_t>(family);
    d.AccuracyKind = 1;
    d.ResponseKind = 0;
    d.ResponseScale = responseScale(earlier, current);
    d.PlotBackColor = QColor(250, 250, 250);
    GraphBackgroundLayer::draw(image, d);

    const int columns = GraphBackgroundLayer::columnCount(frame.Conditions.TotalTaskTime);
    if (columns <= 0) {
        return image;
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setFont(d.Font);
    const InnerArea a = d.innerArea();
    // Keeps dots and bars a pixel inside the frame; clipping is lifted again for the legend, which
    // lies in the top margin.
    p.setClipRect(QRect(a.Left + 1, a.Top + 1, a.Width - 2, a.Height - 2));
    drawRun(p, d, earlier, columns, family, 0, earlierColour);
    drawRun(p, d, current, columns, family, 1, currentColour);
    p.setClipping(false);

    // Legend at the top right, where the program's graphs keep theirs.
    const int ch = d.CharHeight;
    const int box = std::max(6, ch * 2 / 3);
    int x = d.PlotRect.Left + (d.PlotRect.Right - d.PlotRect.Left) * 55 / 100;
    const int y = d.PlotRect.Top + (d.TopMargin - ch) / 2;
    for (const auto& [colour, label] :
         {std::pair{earlierColour, earlierName}, std::pair{currentColour, currentName}}) {
        p.fillRect(QRect(x, y + (ch - box) / 2, box, box), colour);
        p.setPen(Qt::black);
        p.drawText(QRect(x + box + d.CharWidth / 2, y, d.CharWidth * 6, ch), Qt::AlignLeft | Qt::AlignVCenter,
                   label);
        // The label takes half a character's gap and six widths, so a step of seven leaves half a
        // width before the next box; longer names are clipped.
        x += box + d.CharWidth * 7;
    }
    return image;
}

} // namespace owl
