/*
 * Checks ResultTable by comparing its computed geometry with the pixels it paints. Tests build a
 * table over a fixture context, then read geometryForPaint() for cell edges and probe a rendered
 * image at those places. The number of rows comes from the record's run time, or from the current
 * conditions while there is no record. resultsChanged() has to follow a change of record, and the
 * tests also call it after changing the font. Scrolling is driven through the scroll bar and
 * through wheel events sent to the table, and is followed with firstRow().
 */
#include "views/result_table.h"

#include "view_fixture.h"

#include "wintools/tool_fonts.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace owl {
namespace {

using test::pixel;

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

// resultsChanged() comes last, once font, context and size are in place. The context may be null,
// which gives a table without state.
std::unique_ptr<ResultTable> makeTable(ViewContext* context, int width, int height)
{
    auto table = std::make_unique<ResultTable>();
    table->setTableFont(test::testFont());
    table->attachState(context);
    table->resize(width, height);
    table->resultsChanged();
    return table;
}

QImage render(ResultTable& table)
{
    return table.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Counts pixels with a lightness below 100 out of 255, which catches black text and lines. The
// right and bottom bounds are excluded, so passing a cell's columnRight and row bottom leaves out
// the black line drawn there.
int darkPixels(const QImage& image, int left, int top, int right, int bottom)
{
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (image.pixelColor(x, y).lightness() < 100)
                ++n;
    return n;
}

TEST(ResultTable, RowsOfARun)
{
    // A started minute gets its own row: 599 seconds still need 10 rows, and 601 need 11.
    for (auto [seconds, rows] : {std::pair{600, 10}, {599, 10}, {601, 11}}) {
        test::ResultsFixture f;
        f.handRecord(seconds);
        // This has to follow handRecord(), which writes the same field. Reading it instead of the
        // record would give 5 rows.
        f.state.Conditions.TotalTaskTime = 300; // the current task is not what the table shows
        auto table = makeTable(&f.context, 500, 600);
        EXPECT_EQ(table->rowCount(), rows) << seconds;
        EXPECT_EQ(table->geometryForPaint().rows.size(), static_cast<std::size_t>(rows)) << seconds;
        // The table is not shown in this test, so isVisible() would be false in any case;
        // isVisibleTo() tells whether the bar would appear along with the table.
        EXPECT_FALSE(table->scrollBar()->isVisibleTo(table.get())) << seconds;
    }
}

TEST(ResultTable, RowAndColumnGeometry)
{
    test::ResultsFixture f;
    f.handRecord(600);
    auto table = makeTable(&f.context, 400, 600);
    const int H = table->rowHeight();
    EXPECT_EQ(H, QFontMetrics(test::testFont()).height() + 6);
    EXPECT_EQ(table->rowsVisible(), (600 - 2) / H);
    const ResultTable::Geometry g = table->geometryForPaint();
    EXPECT_EQ(g.inner, QRect(1, 1, 398, 598));
    const int x1 = 51;
    // W is 399 - 51 + 1 = 349. Columns 1 to 4 take a fifth of it each and the last two a tenth,
    // which gives left edges at 51, 120, 190, 260, 330 and 365.
    const int W = 399 - x1 + 1;
    const std::array<int, 7> lefts = {
        1, x1, x1 + W / 5, x1 + 2 * W / 5, x1 + 3 * W / 5, x1 + 8 * W / 10, x1 + 9 * W / 10};
    EXPECT_EQ(g.columnLeft, lefts);
    EXPECT_EQ(g.columnRight[0], 49);
    EXPECT_EQ(g.columnRight[4], x1 + 4 * W / 5 - 1);
    EXPECT_EQ(g.columnRight[6], 399);
    const int V = table->rowsVisible();
    const int D = 598 - H;
    EXPECT_EQ(g.headerBottom, 1 + H - 1);
    // The height below the header is spread over the V rows, multiplying before dividing, so that
    // rounding leaves no gaps. With H = 20, V is 29 and D is 578: row 3 runs from 80 to 99 and row
    // 4 starts at 100.
    EXPECT_EQ(g.rows[3], std::make_pair(1 + H + 3 * D / V, 1 + H + 4 * D / V - 1));

    const QImage img = render(*table);
    EXPECT_EQ(pixel(img, 10, 5), ResultTable::kHeaderColour);
    EXPECT_EQ(pixel(img, 10, g.rows[0].first + 1), ResultTable::kHeaderColour) << "minute column";
    EXPECT_EQ(pixel(img, x1 + 2, g.rows[0].first + 1), kWhite);
    EXPECT_EQ(pixel(img, 49, g.rows[0].first + 1), kBlack) << "black lines between cells";
    EXPECT_EQ(pixel(img, x1 + 2, g.rows[0].second), kBlack);
    EXPECT_EQ(pixel(img, 0, 0), kBlack) << "the black reaches one pixel outside the inner area";
}

TEST(ResultTable, BlackAreaEndsBelowTheLastRow)
{
    test::ResultsFixture f;
    f.handRecord(300);
    auto table = makeTable(&f.context, 400, 600);
    const ResultTable::Geometry g = table->geometryForPaint();
    ASSERT_EQ(g.rows.size(), 5u);
    const QImage img = render(*table);
    const int lastBottom = g.rows.back().second;
    EXPECT_EQ(pixel(img, 100, lastBottom - 1), kWhite);
    EXPECT_EQ(pixel(img, 100, lastBottom), kBlack);
    EXPECT_GE(g.blackBottom, lastBottom + 1);
    EXPECT_LE(g.blackBottom, lastBottom + 3);
    // blackBottom is exclusive: the line above it is the last black one, and the button colour
    // starts at blackBottom itself.
    EXPECT_EQ(pixel(img, 100, g.blackBottom - 1), kBlack);
    EXPECT_EQ(pixel(img, 100, g.blackBottom), table->palette().color(QPalette::Button));
    EXPECT_EQ(pixel(img, 100, 590), table->palette().color(QPalette::Button));
}

TEST(ResultTable, BeforeAnyRunHeaderAndMinuteNumbersOnly)
{
    test::ResultsFixture f;
    // Without a record the rows come from the current conditions: 360 seconds make 6.
    f.state.Conditions.TotalTaskTime = 360;
    auto table = makeTable(&f.context, 400, 400);
    EXPECT_EQ(table->rowCount(), 6);
    const ResultTable::Geometry g = table->geometryForPaint();
    const QImage img = render(*table);
    const auto [top, bottom] = g.rows[0];
    EXPECT_GT(darkPixels(img, g.columnLeft[0], top, g.columnRight[0], bottom), 0);
    for (std::size_t c = 1; c < 7; ++c)
        EXPECT_EQ(darkPixels(img, g.columnLeft[c], top, g.columnRight[c], bottom), 0) << c;
    EXPECT_GT(darkPixels(img, g.columnLeft[1], g.headerTop, g.columnRight[1], g.headerBottom), 0);
}

TEST(ResultTable, HeadersStayInsideTheirCellsWhenNarrow)
{
    test::ResultsFixture f;
    f.state.Conditions.TotalTaskTime = 60;
    auto table = makeTable(&f.context, 330, 200);
    table->setTableFont(ToolFonts::font(ToolFonts::kFontSmall));
    table->resultsChanged();
    const ResultTable::Geometry g = table->geometryForPaint();
    const QImage img = render(*table);
    for (std::size_t c = 0; c < 7; ++c) {
        const int left = g.columnLeft[c];
        const int right = g.columnRight[c];
        // The header text must leave marks inside the cell, while the one-pixel strips at its left
        // and right edges stay free of them.
        EXPECT_GT(darkPixels(img, left + 1, g.headerTop, right - 1, g.headerBottom), 0) << c;
        EXPECT_EQ(darkPixels(img, left, g.headerTop, left + 1, g.headerBottom), 0) << "left edge " << c;
        EXPECT_EQ(darkPixels(img, right - 1, g.headerTop, right, g.headerBottom), 0) << "right edge " << c;
    }
}

TEST(ResultTable, NothingButBackgroundWithoutState)
{
    auto table = makeTable(nullptr, 200, 200);
    const QImage img = render(*table);
    EXPECT_EQ(pixel(img, 0, 0), table->palette().color(QPalette::Button));
    EXPECT_EQ(pixel(img, 100, 100), table->palette().color(QPalette::Button));
}

TEST(ResultTable, ScrollsByWholeRows)
{
    test::ResultsFixture f;
    f.handRecord(1200); // 20 minutes
    auto table = makeTable(&f.context, 400, 200);
    // The scroll bar can report itself visible only once the table is shown.
    table->show();
    const int V = table->rowsVisible();
    ASSERT_LT(V, 20);
    QScrollBar* bar = table->scrollBar();
    EXPECT_TRUE(bar->isVisible());
    // The last possible first row is 20 - V, which puts the final minute on the bottom row.
    EXPECT_EQ(bar->maximum(), 20 - V);
    EXPECT_LT(table->geometryForPaint().inner.right(), table->width() - bar->width());

    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(table->firstRow(), 1) << "a page is one row";
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    // One step more than needed: the first goes back to row 0 and the second must stay there.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(table->firstRow(), 0);

    // Dragging moves only the thumb; the rows follow on release.
    bar->setSliderDown(true);
    bar->setSliderPosition(5);
    EXPECT_EQ(table->firstRow(), 0);
    // Letting go makes Qt apply the pending slider position, and the first row jumps to 5.
    bar->setSliderDown(false);
    EXPECT_EQ(table->firstRow(), 5);

    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(table->firstRow(), 20 - V);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(table->firstRow(), 20 - V);
    EXPECT_EQ(table->geometryForPaint().rows.size(), static_cast<std::size_t>(V));

    // The wheel over the rows: one row per notch, half notches add up, never past either end.
    const auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(20, 50), table->mapToGlobal(QPointF(20, 50)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(table.get(), &event);
    };
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    wheel(-120);
    EXPECT_EQ(table->firstRow(), 1) << "wheel down";
    wheel(-60);
    EXPECT_EQ(table->firstRow(), 1) << "half a notch";
    wheel(-60);
    EXPECT_EQ(table->firstRow(), 2) << "the second half";
    wheel(3 * 120);
    EXPECT_EQ(table->firstRow(), 0) << "wheel up stops at the first row";
    // Forty notches are more than the 20 rows of this run, so the end is reached whatever V is.
    wheel(-120 * 40);
    EXPECT_EQ(table->firstRow(), 20 - V) << "and at the last";

    // A following 5-minute run is shown from its first row, not scrolled past its end.
    f.handRecord(300);
    table->resultsChanged();
    EXPECT_EQ(table->firstRow(), 0);
    EXPECT_EQ(table->geometryForPaint().rows.size(), 5u);
    EXPECT_FALSE(bar->isVisible());
}

TEST(ResultTable, TinyControlNeverDividesByZero)
{
    test::ResultsFixture f;
    f.handRecord(600);
    auto table = makeTable(&f.context, 300, 8);
    // Inside the frame 6 pixels remain, less than one row, so V is 0. The geometry must still give
    // one row without dividing by V.
    EXPECT_EQ(table->rowsVisible(), 0);
    EXPECT_EQ(table->geometryForPaint().rows.size(), 1u);
    // Nothing is compared here; painting just has to finish at this size.
    render(*table);
}

TEST(ResultTable, SimulatedRunFillsEveryCell)
{
    test::ResultsFixture f;
    applyPreset(f.state.Conditions, 2);
    f.simulatedRecord();
    auto table = makeTable(&f.context, 460, 330);
    table->setTableFont(ToolFonts::font(ToolFonts::kFontSmall));
    table->resultsChanged();
    const QImage img = render(*table);
    test::saveShot(img, QStringLiteral("result_table.png"));
    const ResultTable::Geometry g = table->geometryForPaint();
    // The geometry lists only the rows that fit, so getting 10 also shows that a height of 330
    // holds the whole run without scrolling.
    ASSERT_EQ(g.rows.size(), 10u);
    for (std::size_t i = 0; i < g.rows.size(); ++i)
        for (std::size_t c = 0; c < 7; ++c)
            EXPECT_GT(darkPixels(img, g.columnLeft[c], g.rows[i].first, g.columnRight[c], g.rows[i].second),
                      0)
                << "minute " << i << " column " << c;
}

} // namespace
} // namespace owl
