#include "views/graph_data_series.h"

#include "results/decimal_text.h"
#include "results/panel_figures.h"
#include "results/result_panel_texts.h"
#include "session/session_record.h"
#include "settings/app_state.h"
#include "views/graph_background_layer.h"
#include "views/graph_control_data.h"
#include "views/label_placer.h"
#include "views/pixel_draw.h"
#include "views/view_context.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace owl {

namespace {

const QColor kGrey(128, 128, 128);
const QColor kRampMagenta(255, 0, 255);
const QColor kBlack(0, 0, 0);

// The pen serves twice: as the outer ring of the dot and as the colour and width of the whisker
// and its caps.
struct Look {
    QColor fill;
    QColor pen;
    int penWidth;
};

QColor barColour(MinuteClass c, const GraphControlData& d)
{
    switch (c) {
    case MinuteClass::SecondHalf:
        return d.OmissionColor;
    case MinuteClass::Outside:
        return kGrey;
    case MinuteClass::Ramp:
        return kRampMagenta;
    case MinuteClass::Inside:
    case MinuteClass::FirstHalf:
        break;
    }
    return d.CorrectColor;
}

Look dotLook(MinuteClass c, const GraphControlData& d)
{
    switch (c) {
    case MinuteClass::SecondHalf:
        return {d.OmissionColor, d.OmissionColor, 2};
    case MinuteClass::Outside:
        return {d.CorrectColor, kGrey, 1};
    case MinuteClass::Ramp:
        return {d.CorrectColor, kRampMagenta, 1};
    case MinuteClass::Inside:
    case MinuteClass::FirstHalf:
        break;
    }
    return {d.CorrectColor, d.CorrectColor, 2};
}

// An estimate from the average character width; drawLabels takes the larger of this and the
// measured width.
int nominalWidth(const QString& label, int cw)
{
    return static_cast<int>(label.size()) * cw;
}

// Products that may outgrow 32 bits on a tall graph with a long reaction time.
int scaled(std::int64_t value, std::int64_t height, std::int64_t divisor)
{
    // Multiplies before dividing and drops the fraction: 450 ms on a 1000 ms scale, 300 pixels
    // high, gives 135. The divisor must not be 0, which the callers check beforehand.
    return static_cast<int>(value * height / divisor);
}

// The disc of the pixels within r + 0.5 of the centre, its outer ring of the pen's width in the pen
// colour and the rest in the fill. Rasterised here so that a dot of a few pixels looks the same
// everywhere.
void drawDot(QPainter& p, int x, int y, int r, const Look& look)
{
    // With r = 2 the limit is 2.5: the pixel at (2, 1), distance 2.24, belongs to the disc, the
    // corner at (2, 2), distance 2.83, does not. With r = 0 a single pixel in the pen colour
    // remains.
    const double outer = r + 0.5;
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
            const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
            if (d > outer)
                continue;
            const QColor& colour = d > outer - look.penWidth ? look.pen : look.fill;
            p.fillRect(x + dx, y + dy, 1, 1, colour);
        }
    }
}

// Dot, whisker and caps at column centre x for a mean at height y and a spread of s pixels.
void drawGlyph(QPainter& p, int x, int y, int s, const Look& look, const GraphControlData& d,
               const InnerArea& a)
{
    const int cw = d.CharWidth;
    drawDot(p, x, y, cw / 3, look);
    if (y - s > a.Top + 1) {
        PixelDraw::line(p, x, y + s, x, y - s, look.pen, look.penWidth);
        PixelDraw::line(p, x - cw / 2, y - s, x + cw / 2, y - s, look.pen, look.penWidth);
    } else {
        // The whisker stops under the frame's top line; a cap there would read as a real end.
        PixelDraw::line(p, x, y + s, x, a.Top + 1, look.pen, look.penWidth);
    }
    PixelDraw::line(p, x - cw / 2, y + s, x + cw / 2, y + s, look.pen, look.penWidth);
}

// A value beyond the scale: an arrowhead pointing up from the frame's top line in place of the dot,
// and of the whisker only what lies inside, so nothing is drawn over the title and nothing reads as
// a mean at the top of the scale. Returns the bounds of what it drew.
QRect drawBeyondScale(QPainter& p, int x, int lowerEnd, const Look& look, const GraphControlData& d,
                      const InnerArea& a)
{
    const int cw = d.CharWidth;
    const int apex = a.Top + 2;
    const int height = std::max(6, cw + 1);
    for (int row = 0; row < height; ++row)
        PixelDraw::fill(p, x - row * 3 / 5, apex + row, x + row * 3 / 5 + 1, apex + row + 1, look.pen);
    const int base = apex + height - 1;
    int bottom = base;
    if (lowerEnd > base) {
        PixelDraw::line(p, x, lowerEnd, x, base, look.pen, look.penWidth);
        PixelDraw::line(p, x - cw / 2, lowerEnd, x + cw / 2, lowerEnd, look.pen, look.penWidth);
        bottom = lowerEnd;
    }
    const int half = std::max(cw / 2, height * 3 / 5);
    return QRect(QPoint(x - half, apex), QPoint(x + half, bottom));
}

// A dot with its whisker as drawn, and the label lines that belong to it.
struct LabelLine {
    QString text;
    QColor colour;
};
// The bounds are both the obstacle other labels avoid and the anchor for the mark's own lines,
// which are stacked from top to bottom.
struct Mark {
    QRect bounds;
    std::vector<LabelLine> lines;
};

// Has to follow the geometry of drawGlyph, or labels would be placed by a shape that is not the
// one drawn. With cw 9, y 100, s 20 and a.Top 40 the box spans x - 4 to x + 4 and 80 to 120.
QRect glyphBounds(int x, int y, int s, const GraphControlData& d, const InnerArea& a)
{
    const int cw = d.CharWidth;
    const int half = std::max(cw / 2, cw / 3);
    // A cut whisker ends at a.Top + 1, but a mean above the frame puts the dot higher still, hence
    // the minimum.
    const int top = y - s > a.Top + 1 ? y - s : std::min(y - cw / 3, a.Top + 1);
    return QRect(QPoint(x - half, top), QPoint(x + half, std::max(y + s, y + cw / 3)));
}

// The labels of each mark where they are read best: under it (above it for a variation), else on the
// other side, else beside it; never over the axis and its minute numbers, the title band, another mark
// or another label. A label with no free place is left out rather than drawn over something.
void drawLabels(QPainter& p, const std::vector<Mark>& marks, const GraphControlData& d, const InnerArea& a,
                bool aboveFirst)
{
    const QFontMetrics metrics(p.font());
    const int cw = d.CharWidth;
    const int lineHeight = std::max(d.CharHeight, metrics.height());
    LabelPlacer placer(QRect(QPoint(a.Left + 1, a.Top + 1), QPoint(a.Right - 1, a.Bottom - 1)));
    for (const Mark& m : marks)
        placer.addObstacle(m.bounds);
    for (const Mark& m : marks) {
        int width = 0;
        for (const LabelLine& line : m.lines)
            width = std::max({width, nominalWidth(line.text, cw), metrics.horizontalAdvance(line.text)});
        const QSize size(width, lineHeight * static_cast<int>(m.lines.size()));
        const int x = m.bounds.center().x();
        // A few pixels clear of the whisker's cap, so that a figure never reads as touching it.
        const int gap = std::max(3, d.CharHeight / 6);
        const QPoint below(x - width / 2, m.bounds.bottom() + gap);
        const QPoint above(x - width / 2, m.bounds.top() - size.height() - gap);
        const int middle = m.bounds.center().y() - size.height() / 2;
        const QPoint right(m.bounds.right() + gap + 1, middle);
        const QPoint left(m.bounds.left() - gap - 1 - width, middle);
        const std::optional<QPoint> at =
            placer.place(size, aboveFirst ? std::vector<QPoint>{above, below, right, left}
                                          : std::vector<QPoint>{below, above, right, left});
        if (!at)
            continue;
        for (std::size_t i = 0; i < m.lines.size(); ++i) {
            const LabelLine& line = m.lines[i];
            const int lineWidth = std::max(nominalWidth(line.text, cw), metrics.horizontalAdvance(line.text));
            PixelDraw::textAt(p, at->x() + (width - lineWidth) / 2,
                              at->y() + lineHeight * static_cast<int>(i), line.text, line.colour);
        }
    }
}

// How the run's columns differ from whole minutes of the summary: the window's last minute left out
// of the minute summary for its few seconds, and the seconds of each minute the run went through, so
// that a bar of a part minute is drawn as wide as the part.
struct Coverage {
    int leftOutMinute = -1;
    int runEnd = 0; // the last second of the run, as far as it went

    explicit Coverage(const SessionRecord& record)
    {
        const PanelFigures figures = panelFigures(record);
        if (!figures.Area)
            leftOutMinute = figures.LeftOutMinute;
        runEnd = coveredEnd(record.Conditions.TotalTaskTime, runLength(record));
    }

    int seconds(int minute) const { return std::clamp(runEnd - 60 * minute + 1, 0, 60); }

    MinuteClass classOf(MinuteClass planned, int minute) const
    {
        return minute == leftOutMinute ? MinuteClass::Outside : planned;
    }
};

} // namespace

MinuteClass GraphDataSeries::minuteClass(const ConditionsSnapshot& c, int i, int columns, bool halves)
{
    // With a reversed target the evaluation window is ignored altogether. The division rounds
    // down, so 5 columns split into 2 and 3.
    if (halves && c.ReverseTarget != 0)
        return i < columns / 2 ? MinuteClass::FirstHalf : MinuteClass::SecondHalf;
    // The switch counts as a number of leading minutes here: a 2 leaves out two.
    const int firstExit = c.ReptFirstExitSw;
    if (i < firstExit)
        return MinuteClass::Outside;
    // Fixed window: it starts after the left-out minutes and lasts ReptCalcSession columns, or to
    // the end when that is 0. Leaving out 2 with a length of 5 makes columns 2 to 6 Inside.
    if (c.AutoAppearTimeSw == 0) {
        if (c.ReptCalcSession != 0 && i >= firstExit + c.ReptCalcSession)
            return MinuteClass::Outside;
        return MinuteClass::Inside;
    }
    // The column index is zero-based: a start of 3 makes column 3 the first ramp column, while
    // left-out leading minutes were already sorted out above.
    return i < c.AutoAppearStart ? MinuteClass::Inside : MinuteClass::Ramp;
}

void GraphDataSeries::drawAccuracy(QImage& surface, const GraphControlData& d)
{
    QPainter p(&surface);
    drawAccuracy(p, d);
}

void GraphDataSeries::drawAccuracy(QPainter& p, const GraphControlData& d)
{
    const ViewContext* ctx = d.StateRecord;
    if (ctx == nullptr || ctx->Record == nullptr)
        return;
    const SessionRecord& rec = *ctx->Record;
    const int NC = GraphBackgroundLayer::columnCount(rec.Conditions.TotalTaskTime);
    if (NC <= 0)
        return;
    const InnerArea a = d.innerArea();
    const int IW = a.Width;
    const int IH = a.Height;
    const int ib = a.Bottom;

    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(d.Font);

    const Coverage coverage(rec);
    const int drawn = std::min(NC, kMaxColumns);
    for (int i = 0; i < drawn; ++i) {
        const MinuteBin& bin = rec.Statistics.MinuteBins[static_cast<std::size_t>(i)];
        const int c = bin.Count;
        if (c <= 0)
            continue;
        const int left = a.Left + i * IW / NC + 1;
        const int fullRight = a.Left + (i + 1) * IW / NC - 2;
        // A part minute's bar covers the part of its column the run went through.
        const int right = left + std::max(1, (fullRight - left) * std::max(1, coverage.seconds(i)) / 60);
        switch (d.AccuracyKind) {
        case 0: {
            const int t1 = ib - scaled(bin.Correct, IH, c);
            PixelDraw::fill(p, left, t1, right, ib,
                            barColour(coverage.classOf(minuteClass(rec.Conditions, i, NC, false), i), d));
            int t2 = t1;
            if (bin.OeCount > 0) {
                t2 = t1 - (bin.OeCount * 100 / c) * IH / 100;
                PixelDraw::fill(p, left, t2, right, t1, d.OmissionColor);
            }
            if (bin.CeCount > 0)
                PixelDraw::fill(p, left, a.Top - 1, right, t2, d.CommissionColor);
            break;
        }
        case 1:
        case 2:
        case 3: {
            const int part = d.AccuracyKind == 1   ? bin.Correct
                             : d.AccuracyKind == 2 ? bin.OeCount
                                                   : bin.CeCount;
            const int percent = part * 100 / c;
            const int top = ib - percent * IH / 100;
            PixelDraw::fill(p, left, top, right, ib,
                            barColour(coverage.classOf(minuteClass(rec.Conditions, i, NC, true), i), d));
            if (d.AccuracyKind == 1) {
                // A part minute's bar may be too narrow for its figure: it is then written in black
                // across the whole column, so that it never runs off the bar unreadable.
                // The bar is drawn at the truncated percentage; its figure is rounded as the table's.
                const QString label = QString::fromStdString(decimalText(100.0 * part / c, 0));
                const bool fits = QFontMetrics(d.Font).horizontalAdvance(label) <= right - left;
                PixelDraw::centredText(p, left, top, fits ? right : fullRight, ib, label,
                                       fits ? d.BarLabelColor : kBlack);
            }
            break;
        }
        default:
            break;
        }
    }
    p.restore();
}

void GraphDataSeries::drawResponse(QImage& surface, const GraphControlData& d)
{
    QPainter p(&surface);
    drawResponse(p, d);
}

void GraphDataSeries::drawResponse(QPainter& p, const GraphControlData& d)
{
    const ViewContext* ctx = d.StateRecord;
    if (ctx == nullptr || ctx->Record == nullptr)
        return;
    const SessionRecord& rec = *ctx->Record;
    const int NC = GraphBackgroundLayer::columnCount(rec.Conditions.TotalTaskTime);
    if (NC <= 0)
        return;
    const bool showMean = ctx->State != nullptr && ctx->State->Conditions.ShowRespMean != 0;
    const InnerArea a = d.innerArea();
    const int IW = a.Width;
    const int IH = a.Height;
    const int ib = a.Bottom;
    const int cw = d.CharWidth;
    const std::int32_t scale = d.effectiveResponseScale();

    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(d.Font);

    // Every mark first, then the labels in the room the marks leave, so that no label covers a dot.
    std::vector<Mark> marks;
    const Coverage coverage(rec);
    const int drawn = std::min(NC, kMaxColumns);
    const std::array<int, kMinuteBins> samples = minuteRtSamples(rec);
    for (int i = 0; i < drawn; ++i) {
        const MinuteBin& bin = rec.Statistics.MinuteBins[static_cast<std::size_t>(i)];
        // A minute of one reaction time has no SD: its mean stands alone, without whisker or "(0)".
        const bool sd = minuteSdComputed(samples[static_cast<std::size_t>(i)]);
        const int x = a.Left + IW * (2 * i + 1) / (2 * NC);
        const Look look = dotLook(coverage.classOf(minuteClass(rec.Conditions, i, NC, true), i), d);
        if (d.ResponseKind == 0) {
            if (bin.RtMean <= 0)
                continue;
            const int y = ib - scaled(bin.RtMean, IH, scale);
            if (!sd) {
                const int r = cw / 3;
                drawDot(p, x, y, r, look);
                marks.push_back({QRect(QPoint(x - r, y - r), QPoint(x + r, y + r)),
                                 {{QString::number(bin.RtMean), kBlack}}});
                continue;
            }
            const int s = scaled(bin.RtSd, IH, scale);
            QRect bounds;
            if (bin.RtMean > scale) {
                bounds = drawBeyondScale(p, x, y + s, look, d, a);
            } else {
                drawGlyph(p, x, y, s, look, d, a);
                bounds = glyphBounds(x, y, s, d, a);
            }
            marks.push_back({bounds,
                             {{QString::number(bin.RtMean), kBlack},
                              {QStringLiteral("(%1)").arg(bin.RtSd), d.SdLabelColor}}});
        } else if (d.ResponseKind == 1) {
            if (bin.RtMean <= 0 || !sd || d.CvScale <= 0)
                continue;
            const std::int64_t variation = static_cast<std::int64_t>(bin.RtSd) * 1000;
            const std::int64_t divisor = static_cast<std::int64_t>(d.CvScale) * bin.RtMean;
            const int y = ib - scaled(variation, IH, divisor);
            const int r = cw / 3;
            QRect bounds(QPoint(x - r, y - r), QPoint(x + r, y + r));
            if (variation > divisor)
                bounds = drawBeyondScale(p, x, a.Top, look, d, a);
            else
                drawDot(p, x, y, r, look);
            marks.push_back({bounds, {{QString::fromStdString(decimalText(minuteCv(bin), 3)), kBlack}}});
        }
    }
    if (showMean)
        drawLabels(p, marks, d, a, d.ResponseKind == 1);
    p.restore();
}

void GraphDataSeries::draw(QPainter& p, const GraphControlData& d)
{
    // Any family value other than accuracy is drawn as reaction time.
    if (d.Family == GraphControlData::kAccuracyFamily)
        drawAccuracy(p, d);
    else
        drawResponse(p, d);
}

} // namespace owl
