/*
 * Paints the surround, frame, title, legend, axis labels and grid that the results are then drawn
 * on. draw() takes its layout from a GraphControlData whose character size, margins and plot
 * rectangle must already be set, since innerArea() is derived from them. The run length gives the
 * number of minute columns, while family and kind choose the title, legend and y axis. It has to
 * run before GraphDataSeries, because its fills cover the plot rectangle. Both use the same column
 * and height arithmetic, so a change on one side alone would shift the marks against their ticks.
 */
#include "views/graph_background_layer.h"

#include "session/session_record.h"
#include "settings/app_state.h"
#include "views/graph_control_data.h"
#include "views/pixel_draw.h"
#include "views/view_context.h"

#include <QImage>
#include <QPainter>

#include <cstdint>

namespace owl {

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kGridColour(208, 208, 208);

// A label of n characters is placed by its count, each taken as one average character wide.
int nominalWidth(const QString& label, int cw)
{
    return static_cast<int>(label.size()) * cw;
}

} // namespace

// A family other than accuracy is taken as reaction time, and an unknown kind gives an empty
// title.
QString GraphBackgroundLayer::title(int family, int kind)
{
    if (family == GraphControlData::kAccuracyFamily) {
        switch (kind) {
        case 0:
            return QStringLiteral("回答含有率グラフ");
        case 1:
            return QStringLiteral("正答率グラフ");
        case 2:
            return QStringLiteral("見逃し率(OE)グラフ");
        case 3:
            return QStringLiteral("お手つき率(CE)グラフ");
        default:
            return {};
        }
    }
    switch (kind) {
    case 0:
        return QStringLiteral("反応時間(平均・SD)グラフ");
    case 1:
        return QStringLiteral("反応時間(変動率)グラフ");
    default:
        return {};
    }
}

int GraphBackgroundLayer::runSeconds(const GraphControlData& data)
{
    const ViewContext* ctx = data.StateRecord;
    if (ctx == nullptr)
        return 0;
    if (ctx->Record != nullptr)
        return ctx->Record->Conditions.TotalTaskTime;
    return ctx->State != nullptr ? ctx->State->Conditions.TotalTaskTime : 0;
}

int GraphBackgroundLayer::columnCount(int seconds)
{
    // 60 s gives 119 / 60 = 1 column and 61 s gives 120 / 60 = 2. Without the test, -120 s would
    // give -1.
    return seconds > 0 ? (seconds + 59) / 60 : 0;
}

QString GraphBackgroundLayer::responseLabel(int responseScale, int j)
{
    // The factor is single precision and the product is taken in double, so 750 x 1 x 0.0002 lies just
    // below 0.15 and reads "0.1s".
    const double value =
        static_cast<double>(static_cast<std::int64_t>(responseScale) * j) * static_cast<double>(0.0002f);
    return QString::asprintf("%2.1fs ", value);
}

QString GraphBackgroundLayer::variationLabel(int cvScale, int j)
{
    // A fifth of the scale per tick, from thousandths to a ratio: scale 1000 at j = 2 gives 2000 x
    // 0.0002, "0.40 ". The product is widened to 64 bits so that a large scale cannot overflow.
    const double value =
        static_cast<double>(static_cast<std::int64_t>(cvScale) * j) * static_cast<double>(0.0002f);
    return QString::asprintf("%1.2f ", value);
}

void GraphBackgroundLayer::draw(QImage& surface, const GraphControlData& data)
{
    QPainter p(&surface);
    draw(p, data);
}

void GraphBackgroundLayer::draw(QPainter& p, const GraphControlData& data)
{
    const ViewContext* ctx = data.StateRecord;
    if (ctx == nullptr)
        return;

    const int T = runSeconds(data);
    const int NC = columnCount(T);
    const PlotRectangle& P = data.PlotRect;
    const InnerArea a = data.innerArea();
    const int cw = data.CharWidth;
    const int ch = data.CharHeight;
    const int TM = data.TopMargin;
    const int BM = data.BottomMargin;
    // Legend positions are percentages of the plot's width, so they move with the window;
    // multiplying before dividing keeps the integer result from collapsing to 0.
    auto X = [&P](int percent) { return P.Left + (P.Right - P.Left) * percent / 100; };

    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(data.Font);

    PixelDraw::fill(p, P.Left, P.Top, P.Right, P.Bottom, kWhite);
    // Painted after the white surround, which would otherwise cover it, and before the frame,
    // whose lines lie on this area's edges.
    PixelDraw::fill(p, a.Left, a.Top, a.Right, a.Bottom, data.PlotBackColor);
    PixelDraw::line(p, a.Left, a.Top, a.Left, a.Bottom, kBlack);
    PixelDraw::line(p, a.Left, a.Bottom, a.Right, a.Bottom, kBlack);
    PixelDraw::line(p, a.Right, a.Bottom, a.Right, a.Top, kBlack);
    PixelDraw::line(p, a.Right, a.Top, a.Left, a.Top, kBlack);

    const int kind = data.Family == GraphControlData::kAccuracyFamily ? data.AccuracyKind : data.ResponseKind;
    PixelDraw::centredText(p, P.Left, P.Top, X(50), P.Top + TM - 2, title(data.Family, kind), kBlack);

    if (data.Family == GraphControlData::kAccuracyFamily && data.AccuracyKind == 0) {
        PixelDraw::fill(p, X(50), P.Top + ch / 3, X(53), P.Top + TM / 2 - ch / 3, data.CorrectColor);
        PixelDraw::textAt(p, X(54), P.Top + 2, QStringLiteral("Correct"), kBlack);
        PixelDraw::fill(p, X(75), P.Top + ch / 3, X(78), P.Top + TM / 2 - ch / 3, data.OmissionColor);
        PixelDraw::textAt(p, X(79), P.Top + 2, QStringLiteral("Omission"), kBlack);
        PixelDraw::fill(p, X(75), P.Top + TM / 2 + ch / 3, X(78), P.Top + TM - ch / 3, data.CommissionColor);
        PixelDraw::textAt(p, X(79), P.Top + TM / 2 + 2, QStringLiteral("Commission"), kBlack);
    } else if (ctx->Record != nullptr && ctx->Record->Conditions.ReverseTarget != 0) {
        const int q = (3 * ch) / 4;
        PixelDraw::fill(p, X(50), P.Top + q, X(53), P.Top + TM - q, data.CorrectColor);
        PixelDraw::textAt(p, X(54), P.Top + q, QStringLiteral("前半"), kBlack);
        PixelDraw::fill(p, X(75), P.Top + q, X(78), P.Top + TM - q, data.OmissionColor);
        PixelDraw::textAt(p, X(79), P.Top + q, QStringLiteral("後半"), kBlack);
    }

    PixelDraw::centredText(p, a.Left, a.Bottom + BM / 2, a.Right, P.Bottom, QStringLiteral("Time(min)"),
                           kBlack);

    if (2 * NC > 1) {
        for (int i = 0; i < NC; ++i) {
            // The middle of column i, as drawResponse() places its dots: with a width of 600 and
            // 10 columns, i = 0 lies 30 pixels in and i = 9 lies 570.
            const int x = a.Left + a.Width * (2 * i + 1) / (2 * NC);
            const QString label = QString::number(i + 1);
            PixelDraw::textAt(p, x - nominalWidth(label, cw) / 2, a.Bottom + 2, label, kBlack);
        }
    }

    auto yTick = [&](int y, const QString& label, bool grid) {
        // The label ends two pixels left of the axis by its nominal width, trailing space
        // included, and is raised half a line to centre on the tick.
        PixelDraw::textAt(p, a.Left - nominalWidth(label, cw) - 2, y - ch / 2, label, kBlack);
        if (grid)
            PixelDraw::line(p, a.Left + 1, y, a.Right - 1, y, kGridColour);
    };
    if (data.Family == GraphControlData::kAccuracyFamily) {
        // The end ticks get no grid line because the frame is there. Height counts both edge rows,
        // so 100 falls one pixel above a.Top, just as a full bar does.
        for (int k = 0; k <= 100; k += 20)
            yTick(a.Bottom - k * a.Height / 100, QString::asprintf("%3i%% ", k), k > 0 && k < 100);
    } else {
        for (int j = 0; j <= 5; ++j) {
            // The effective scale is also the one the dots are drawn with, so labels and dots
            // agree even when the stored scale is 0 or less.
            const QString label = data.ResponseKind == 0 ? responseLabel(data.effectiveResponseScale(), j)
                                                         : variationLabel(data.CvScale, j);
            yTick(a.Bottom - j * a.Height / 5, label, j > 0 && j < 5);
        }
    }
    p.restore();
}

} // namespace owl
