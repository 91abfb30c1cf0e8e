/*
 * Checks the fixed parts of a result graph: margins, frame, grid, axis labels, titles and legends.
 * The label and column arithmetic is tested through static functions, the rest by drawing a view
 * with ensureLayers and probing pixels. Probe positions are computed from the view's own inner
 * area and character size, so they follow the font in use. Conditions are set before the graph is
 * made and drawn, since the picture reflects them as they were at that time.
 */
#include "views/graph_background_layer.h"

#include "view_fixture.h"

#include <gtest/gtest.h>

namespace owl {
namespace {

using test::pixel;

// With a lightness of 208 the grid stays above the limit of darkPixels and is not taken for text.
const QColor kGrid(208, 208, 208);
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

// Dark pixels (text) inside a rectangle of an image.
int darkPixels(const QImage& image, int left, int top, int right, int bottom)
{
    // The rectangle is clipped to the image, and its right and bottom edges are excluded. A
    // rectangle wholly outside gives 0.
    int n = 0;
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
        for (int x = std::max(0, left); x < std::min(right, image.width()); ++x)
            if (image.pixelColor(x, y).lightness() < 100)
                ++n;
    return n;
}

TEST(GraphBackgroundLayer, ResponseLabelsUseSinglePrecisionFactor)
{
    struct Case {
        int scale;
        std::array<const char*, 6> labels;
    };
    // Scale 750 is the telling case. Its ticks at 150, 450 and 750 ms lie halfway between two
    // tenths, and must print as 0.1, 0.4 and 0.7 because the factor is slightly below its exact
    // value. The trailing space is part of the label.
    const Case cases[] = {
        {1000, {"0.0s ", "0.2s ", "0.4s ", "0.6s ", "0.8s ", "1.0s "}},
        {750, {"0.0s ", "0.1s ", "0.3s ", "0.4s ", "0.6s ", "0.7s "}},
        {5000, {"0.0s ", "1.0s ", "2.0s ", "3.0s ", "4.0s ", "5.0s "}},
    };
    // The large scale below gives 2,000,000,000 x 5, which does not fit in 32 bits. Its label ends
    // in .9 and not at 2000000.0, again from the slightly low factor.
    for (const Case& c : cases)
        for (int j = 0; j <= 5; ++j)
            EXPECT_EQ(GraphBackgroundLayer::responseLabel(c.scale, j), QString::fromLatin1(c.labels[j]))
                << "scale " << c.scale << " tick " << j;
    // A scale from a hand-edited settings file must not overflow the product.
    EXPECT_EQ(GraphBackgroundLayer::responseLabel(2'000'000'000, 5), QStringLiteral("1999999.9s "));
    for (int j = 0; j <= 5; ++j)
        EXPECT_EQ(GraphBackgroundLayer::variationLabel(1000, j), QString::asprintf("%.2f ", j * 0.2));
}

TEST(GraphBackgroundLayer, ColumnsAreWholeMinutesRoundedUp)
{
    // 90 s is a minute and a half and takes two columns. Zero and negative lengths give 0, so no
    // loop or division sees a negative count.
    EXPECT_EQ(GraphBackgroundLayer::columnCount(600), 10);
    EXPECT_EQ(GraphBackgroundLayer::columnCount(90), 2);
    EXPECT_EQ(GraphBackgroundLayer::columnCount(0), 0);
    EXPECT_EQ(GraphBackgroundLayer::columnCount(-60), 0);
}

TEST(GraphBackgroundLayer, FrameInnerAreaAndGrid)
{
    test::ResultsFixture f;
    auto view = test::makeGraph(&f.context, 0);
    // ensureLayers draws the picture, and the geometry is read from the same view afterwards.
    const QImage& img = view->ensureLayers();
    const InnerArea a = view->data().innerArea();
    const PlotRectangle& P = view->data().PlotRect;
    EXPECT_EQ(P.Left, 0);
    EXPECT_EQ(P.Right, 480);
    EXPECT_EQ(view->data().LeftMargin, 8 * view->data().CharWidth);

    EXPECT_EQ(pixel(img, 1, 1), kWhite);
    EXPECT_EQ(pixel(img, a.Left + 3, a.Top + 3), view->data().PlotBackColor);
    // The outline runs through all four corners; the right and bottom lines are inside the fill's edge.
    for (auto [x, y] : {std::pair{a.Left, a.Top}, {a.Left, a.Bottom}, {a.Right, a.Bottom}, {a.Right, a.Top},
                        {(a.Left + a.Right) / 2, a.Bottom}, {a.Right, (a.Top + a.Bottom) / 2}})
        EXPECT_EQ(pixel(img, x, y), kBlack) << x << "," << y;
    // One pixel beyond the right line is no longer black.
    EXPECT_NE(pixel(img, a.Right + 1, a.Top + 5), kBlack);

    // Grid lines at 20 % to 80 %, from il + 1 to ir - 1 (excluded); none at 0 % or 100 %.
    for (int k = 20; k <= 80; k += 20) {
        // Integer division truncates, and the expected row has to round in the same way to hit a
        // line one pixel high.
        const int y = a.Bottom - k * a.Height / 100;
        EXPECT_EQ(pixel(img, a.Left + 1, y), kGrid) << k;
        EXPECT_EQ(pixel(img, a.Right - 2, y), kGrid) << k;
        EXPECT_EQ(pixel(img, a.Right - 1, y), view->data().PlotBackColor) << k;
    }
    // At 100 % the row belongs to the frame, so it is black and not grid grey.
    EXPECT_EQ(pixel(img, a.Left + 1, a.Top), kBlack);
    // The y labels end two pixels left of the frame.
    EXPECT_GT(darkPixels(img, a.Left - 5 * view->data().CharWidth - 2, a.Top - 8, a.Left - 2, a.Top + 8), 0);
    // The two columns beside the frame must stay free of text. The top and bottom two rows are
    // left out of the check.
    EXPECT_EQ(darkPixels(img, a.Left - 2, a.Top + 2, a.Left, a.Bottom - 2), 0);
}

TEST(GraphBackgroundLayer, ColumnLabelsFollowTheRunLength)
{
    struct Case {
        int seconds;
        int columns;
    };
    for (const Case c : {Case{600, 10}, Case{90, 2}, Case{0, 0}}) {
        test::ResultsFixture f;
        f.state.Conditions.TotalTaskTime = c.seconds; // no record: the task conditions say
        auto view = test::makeGraph(&f.context, 0);
        const QImage& img = view->ensureLayers();
        const InnerArea a = view->data().innerArea();
        const int cw = view->data().CharWidth;
        const int ch = view->data().CharHeight;
        int labelled = 0;
        for (int i = 0; i < std::max(c.columns, 1); ++i) {
            // A run of length zero is probed as if it had one column. This avoids a division by
            // zero and looks where a stray label would stand.
            const int n = c.columns > 0 ? c.columns : 1;
            // Column centres lie at odd multiples of half a column: with two columns, at 1/4 and
            // 3/4 of the width.
            const int x = a.Left + a.Width * (2 * i + 1) / (2 * n);
            // The probe is two characters wide and one high, starting two pixels below the frame,
            // so the black frame line is not counted.
            if (darkPixels(img, x - cw, a.Bottom + 2, x + cw, a.Bottom + 2 + ch) > 0)
                ++labelled;
        }
        EXPECT_EQ(labelled, c.columns) << c.seconds << " s";
        // Title and axis title are drawn whatever the length.
        EXPECT_GT(darkPixels(img, 0, 0, 240, view->data().TopMargin), 0);
        EXPECT_GT(darkPixels(img, a.Left, a.Bottom + view->data().BottomMargin / 2, a.Right, 300), 0);
    }
}

TEST(GraphBackgroundLayer, LegendSwatches)
{
    // Probes one pixel right of the given percentage of the plot's width, at half the height of
    // the top margin.
    auto swatchAt = [](GraphView& v, int percent) {
        const QImage& img = v.ensureLayers();
        const PlotRectangle& P = v.data().PlotRect;
        return pixel(img, P.Left + (P.Right - P.Left) * percent / 100 + 1,
                     P.Top + v.data().TopMargin / 2);
    };
    {
        // Outcome mix: always its three-colour legend.
        test::ResultsFixture f;
        auto view = test::makeGraph(&f.context, 0);
        // Switches the view from its first accuracy display to the outcome mix before the layers
        // are drawn.
        view->menuCommand(GraphView::kAccuracyFirstId + 0);
        const QImage& img = view->ensureLayers();
        const PlotRectangle& P = view->data().PlotRect;
        const int TM = view->data().TopMargin;
        const int ch = view->data().CharHeight;
        EXPECT_EQ(pixel(img, P.Left + (P.Right - P.Left) * 50 / 100, P.Top + ch / 3), view->data().CorrectColor);
        EXPECT_EQ(pixel(img, P.Left + (P.Right - P.Left) * 75 / 100, P.Top + ch / 3), view->data().OmissionColor);
        EXPECT_EQ(pixel(img, P.Left + (P.Right - P.Left) * 75 / 100, P.Top + TM / 2 + ch / 3),
                  view->data().CommissionColor);
    }
    {
        // Halves legend only for a record with the reversed rule.
        test::ResultsFixture f;
        auto plain = test::makeGraph(&f.context, 1);
        // White is the view's bare background, so no swatch was drawn here.
        EXPECT_EQ(swatchAt(*plain, 50), kWhite);
        f.state.Conditions.ReverseTarget = 1;
        f.handRecord(600);
        // A new graph is made because the layers of the first were already drawn under the old
        // rule.
        auto reversed = test::makeGraph(&f.context, 1);
        EXPECT_EQ(swatchAt(*reversed, 50), reversed->data().CorrectColor);
        EXPECT_EQ(swatchAt(*reversed, 75), reversed->data().OmissionColor);
    }
}

TEST(GraphBackgroundLayer, NothingWithoutState)
{
    auto view = test::makeGraph(nullptr, 0);
    const QImage& img = view->ensureLayers();
    // Two distant pixels of the same colour stand for an empty picture, and that colour differs
    // from the white that a view with state puts behind its graph.
    EXPECT_EQ(pixel(img, 10, 10), pixel(img, 240, 150));
    EXPECT_NE(pixel(img, 10, 10), kWhite);
}

} // namespace
} // namespace owl
