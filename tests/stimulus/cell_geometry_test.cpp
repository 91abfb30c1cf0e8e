/*
 * Checks how an area is cut into n by n cells and where text goes relative to a cell. The
 * constructor takes left, top, right and bottom, edges included, and then n. Cells count from 0,
 * row by row.
 */
#include "stimulus/cell_geometry.h"

#include <gtest/gtest.h>

#include <QRegion>

namespace owl {
namespace {

TEST(CellGeometry, ColumnsOfAnUnevenWidthDifferByOnePixel)
{
    // 1276 pixels for three columns: 425, 425, 426; the images are scaled to 425.
    const CellGeometry g(2, 2, 1277, 901, 3);
    ASSERT_EQ(g.width(), 1276);
    EXPECT_EQ(g.cell(0).width(), 425);
    EXPECT_EQ(g.cell(1).width(), 425);
    EXPECT_EQ(g.cell(2).width(), 426);
    // Cell 2 starts at 2 + 425 + 425 = 852 and ends at 852 + 426 - 1 = 1277, the area's right
    // edge.
    EXPECT_EQ(g.cell(2).right(), 1277);
    EXPECT_EQ(g.scaledSize().width(), 425);
}

TEST(CellGeometry, CellsTileTheAreaExactlyForEveryGridSize)
{
    for (int n = 1; n <= 5; ++n) {
        // The width of 1020 divides evenly by 1 to 5, but the height of 694 does not by 3, 4 or 5,
        // so here the rows have to take up the remainder.
        const CellGeometry g(2, 37, 1021, 730, n);
        QRegion covered;
        int cellArea = 0;
        for (int p = 0; p < n * n; ++p) {
            const QRect c = g.cell(p);
            EXPECT_LE(c.width() - g.scaledSize().width(), 1) << "n=" << n << " p=" << p;
            EXPECT_GE(c.width(), g.scaledSize().width());
            EXPECT_FALSE(covered.intersects(c)) << "overlap n=" << n << " p=" << p;
            covered += c;
            cellArea += c.width() * c.height();
        }
        EXPECT_EQ(covered, QRegion(g.area())) << "n=" << n;
        EXPECT_EQ(cellArea, g.width() * g.height());
    }
}

TEST(CellGeometry, PositionsOutsideTheGridHaveNoCell)
{
    const CellGeometry g(2, 2, 801, 601, 3);
    EXPECT_TRUE(g.cell(-1).isNull());
    EXPECT_TRUE(g.cell(9).isNull());
    EXPECT_FALSE(g.contains(9));
    EXPECT_TRUE(g.contains(8));
}

TEST(CellGeometry, TextBandIsTheRowAboveTheInstructionCell)
{
    struct Case {
        const char* name;
        int n;
        QRect band;
    };
    // Area 2..801 x 2..601: W 800, H 600.
    const Case cases[] = {
        {"N=2 figure bottom right, band top half", 2, QRect(QPoint(3, 2), QPoint(800, 301))},
        {"N=3 figure in row 2", 3, QRect(QPoint(3, 202), QPoint(800, 401))},
        {"N=4 figure in row 2", 4, QRect(QPoint(3, 152), QPoint(800, 301))},
        {"N=5 figure in row 3", 5, QRect(QPoint(3, 242), QPoint(800, 361))},
        {"N=1 band above the area", 1, QRect(QPoint(3, -598), QPoint(800, 1))},
    };
    for (const Case& c : cases) {
        const CellGeometry g(2, 2, 801, 601, c.n);
        EXPECT_EQ(g.textBand(CellGeometry::instructionCell(c.n)), c.band) << c.name;
    }
    EXPECT_EQ(CellGeometry::instructionCell(0), 0);
    EXPECT_EQ(CellGeometry::instructionCell(6), 0);
    EXPECT_EQ(CellGeometry(2, 2, 801, 601, 3).lineStep(), 120);
}

} // namespace
} // namespace owl
