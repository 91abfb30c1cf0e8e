/*
 * Paints stimulus canvases off screen and reads their pixels back to check the grid, the figures
 * and the instruction lines. Setup goes from frame size through cell geometry to the images,
 * because the images are scaled to the cell size that the geometry gives. Flat colours stand in
 * for pictures, so one pixel tells which layer lies on top. Grid, figure and text are painted over
 * each other in that order, and the canvas remembers which cell shows a figure. The last test
 * needs no canvas and checks the wording of the lines.
 */
#include "stimulus/stimulus_canvas.h"
#include "stimulus/stimulus_texts.h"
#include "wintools/tool_fonts.h"

#include <gtest/gtest.h>

namespace owl {
namespace {

// One flat colour, so the colour read back from a cell does not depend on which part of the image
// a pixel was scaled from.
QImage solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The pixel checks compare exactly, so these three must differ from each other and from the
// canvas's background, text and band colours.
const QColor kBlank(0, 0, 128);
const QColor kOther(0, 160, 0);
const QColor kTarget(200, 0, 0);

// A 3 x 3 grid in a 1280 x 906 window: grid area columns 425, 425, 426.
struct CanvasFixture : ::testing::Test {
    void SetUp() override
    {
        canvas.setFrameSize(QSize(1280, 906));
        // Both corners are included: columns 2 to 1277 are 1276 = 3 * 425 + 1, and rows 2 to 903
        // are 902 = 3 * 300 + 2. Cell images are therefore 425 x 300, and the last column and row
        // have pixels left over that the image alone does not reach.
        canvas.setGeometry(CellGeometry(2, 2, 1277, 903, 3));
        canvas.setFont(ToolFonts::font(ToolFonts::kFontLarge));
        std::array<QImage, StimulusCanvas::kSlots> sources;
        sources[StimulusCanvas::kBlankSlot] = solid(QSize(64, 64), kBlank);
        // The other figure has a white last column, to see that the cell's extra column repeats it.
        QImage other = solid(QSize(50, 40), kOther);
        // Stretching 50 columns to 425 makes the white one about 8 wide, so the test can look for
        // white at the right edge and for kOther 20 columns further in.
        for (int y = 0; y < other.height(); ++y)
            other.setPixelColor(other.width() - 1, y, Qt::white);
        sources[StimulusCanvas::kOtherSlot] = other;
        sources[StimulusCanvas::kTargetSlot] = solid(QSize(80, 80), kTarget);
        canvas.scaleImages(sources);
    }
    QColor at(int x, int y) const { return canvas.frame().pixelColor(x, y); }
    StimulusCanvas canvas;
};

TEST_F(CanvasFixture, ImagesAreScaledOnceToTheCellSize)
{
    EXPECT_EQ(canvas.cellImage(StimulusCanvas::kBlankSlot).size(), QSize(425, 300));
    EXPECT_EQ(canvas.cellImage(StimulusCanvas::kTargetSlot).size(), QSize(425, 300));
    EXPECT_TRUE(canvas.cellImage(1).isNull()) << "a missing source leaves its slot empty";
}

TEST_F(CanvasFixture, ClearGridPaintsEveryCellAndForgetsTheFigure)
{
    EXPECT_EQ(at(1, 1), StimulusCanvas::background()) << "outside the area stays background";
    // The returned rectangle is the part of the frame that changed: here the whole grid area, one
    // pixel inside the background seen at (1, 1) and (1278, 904).
    const QRect changed = canvas.clearGrid();
    EXPECT_EQ(changed, canvas.geometry().area());
    EXPECT_EQ(at(2, 2), kBlank);
    EXPECT_EQ(at(1277, 903), kBlank) << "the cell's extra pixels are painted too";
    EXPECT_EQ(at(1278, 904), StimulusCanvas::background());
    EXPECT_EQ(canvas.shownPosition(), -1);
}

TEST_F(CanvasFixture, DrawFigureFillsItsCellAndSetsTheShownPosition)
{
    canvas.clearGrid();
    // Cells count from 0 along the rows, so 8 is the last cell of the 3 x 3 grid, the one that has
    // both the extra column and the extra rows.
    const QRect changed = canvas.drawFigure(StimulusCanvas::Figure::Target, 8);
    EXPECT_EQ(changed, canvas.geometry().cell(8));
    EXPECT_EQ(canvas.shownPosition(), 8);
    const QRect cell = canvas.geometry().cell(8);
    EXPECT_EQ(at(cell.left(), cell.top()), kTarget);
    EXPECT_EQ(at(cell.right(), cell.bottom()), kTarget) << "the 426th column repeats the image's edge";
    EXPECT_EQ(at(cell.left() - 1, cell.top()), kBlank);

    // The extra column of the third column copies the image's last column.
    canvas.drawFigure(StimulusCanvas::Figure::Other, 2);
    // Cell 2 spans columns 852 to 1277. The 425 image columns end at 1276, which is right() - 1,
    // and right() is the extra one.
    const QRect c2 = canvas.geometry().cell(2);
    EXPECT_EQ(at(c2.right(), c2.top() + 5), QColor(Qt::white));
    EXPECT_EQ(at(c2.right() - 1, c2.top() + 5), QColor(Qt::white)) << "last column of the scaled image";
    EXPECT_EQ(at(c2.right() - 20, c2.top() + 5), kOther);

    // Erasing paints the blank image back, over the extra column as well, and resets the shown
    // position to -1.
    canvas.eraseFigure(2);
    EXPECT_EQ(at(c2.right(), c2.top() + 5), kBlank);
    EXPECT_EQ(canvas.shownPosition(), -1);
}

TEST_F(CanvasFixture, OutOfGridOrMissingImageDrawsNothing)
{
    canvas.clearGrid();
    // A figure is shown first, so that a rejected call that still painted or reset the position
    // would be noticed.
    canvas.drawFigure(StimulusCanvas::Figure::Target, 4);
    // QImage copies share their pixels until one of them is written to, so this keeps the frame as
    // it was before the calls below.
    const QImage before = canvas.frame();
    EXPECT_TRUE(canvas.drawFigure(StimulusCanvas::Figure::Target, 9).isEmpty());
    EXPECT_EQ(canvas.shownPosition(), 4);
    EXPECT_TRUE(canvas.eraseFigure(-1).isEmpty());
    EXPECT_EQ(canvas.shownPosition(), 4) << "a negative position does nothing";
    EXPECT_EQ(canvas.frame(), before);

    StimulusCanvas bare;
    bare.setFrameSize(QSize(200, 200));
    // Columns and rows 2 to 197 make four cells of 98 x 98, so the pixel (100, 100) read below is
    // the first one of the last cell.
    bare.setGeometry(CellGeometry(2, 2, 197, 197, 2));
    bare.scaleImages({});
    EXPECT_TRUE(bare.clearGrid().isEmpty()) << "no blank image: the grid stays background";
    EXPECT_TRUE(bare.drawFigure(StimulusCanvas::Figure::Other, 0).isEmpty());
    EXPECT_EQ(bare.shownPosition(), -1);
    EXPECT_EQ(bare.frame().pixelColor(100, 100), StimulusCanvas::background());
}

// Counts the rows from top to bottom, both included, that hold at least one pixel of exactly the
// text colour. The range is cut to the image, and one that lies wholly outside it gives 0. Only
// every second column is looked at, which is enough to find a line of text but not a lone pixel in
// an odd column.
int yellowRows(const QImage& image, int top, int bottom)
{
    int rows = 0;
    for (int y = std::max(0, top); y <= std::min(bottom, image.height() - 1); ++y)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixelColor(x, y) == StimulusCanvas::textColour()) {
                ++rows;
                break;
            }
    return rows;
}

TEST(StimulusCanvasText, InstructionLinesSitCentredInTheRowAboveTheFigure)
{
    for (int n : {2, 5}) {
        StimulusCanvas canvas;
        canvas.setFrameSize(QSize(1280, 1024));
        const CellGeometry g(2, 2, 1277, 1021, n);
        canvas.setGeometry(g);
        canvas.setFont(ToolFonts::font(ToolFonts::kFontLarge));
        const int b = CellGeometry::instructionCell(n);
        InstructionChoice choice;
        // A practice run has three lines, which the checks of k = 0 to 2 below rely on.
        choice.practice = true;
        const QStringList lines = StimulusTexts::instructionLines(choice);
        ASSERT_EQ(lines.size(), 3);
        const QRect drawn = canvas.drawTextLines(lines, b);
        const QRect band = g.textBand(b);
        const int step = g.lineStep();
        SCOPED_TRACE(n);
        EXPECT_GT(yellowRows(canvas.frame(), band.top(), band.bottom()), 0) << "line 1 in the band";
        for (int k = 0; k < 3; ++k) {
            const int middle = band.center().y() + k * step;
            EXPECT_GT(yellowRows(canvas.frame(), middle - 5, middle + 5), 0) << "line " << k + 1;
        }
        // Centred horizontally: the drawn text is symmetric about the band's middle within a pixel.
        EXPECT_NEAR(drawn.center().x(), band.center().x(), 2);
        EXPECT_TRUE(canvas.frame().rect().contains(drawn)) << "nothing is cut off";
        // No text below the last line's band.
        EXPECT_EQ(yellowRows(canvas.frame(), band.bottom() + 2 * step + 1, 1023), 0);
    }
}

// The instruction screen at every grid size on common screens, with two lines (a test) and three (a
// practice): the whole figure stays visible and every line lies on the grid, clear of the figure and
// of the other lines, on a band or the plain background rather than across a cell's picture.
TEST(StimulusCanvasText, TheFigureAndEveryLineAreSeenWhole)
{
    const QSize screens[] = {{1280, 720}, {1920, 1080}, {1024, 768}};
    // Rows kept free above and below the grid: on 1280 x 720 the area is columns 2 to 1278 and
    // rows 32 to 688.
    const int strip = 30;
    for (const QSize& screen : screens) {
        for (int n = 1; n <= 5; ++n) {
            for (const bool practice : {false, true}) {
                SCOPED_TRACE(testing::Message() << screen.width() << "x" << screen.height() << " n " << n
                                                << (practice ? " practice" : " test"));
                StimulusCanvas canvas;
                canvas.setFrameSize(screen);
                const CellGeometry g(2, strip + 2, screen.width() - 2, screen.height() - strip - 2, n);
                canvas.setGeometry(g);
                canvas.setFont(ToolFonts::font(ToolFonts::kFontLarge));
                std::array<QImage, StimulusCanvas::kSlots> sources;
                sources[StimulusCanvas::kBlankSlot] = solid(QSize(64, 48), kBlank);
                sources[StimulusCanvas::kTargetSlot] = solid(QSize(64, 48), kTarget);
                canvas.scaleImages(sources);
                // The order matters: clearing paints every cell, so it must come before the
                // figure, and the lines go on last, over whatever is there.
                canvas.clearGrid();
                const int b = CellGeometry::instructionCell(n);
                canvas.drawFigure(StimulusCanvas::Figure::Target, b);
                InstructionChoice choice;
                choice.practice = practice;
                // Even grid sizes use the kana wording and odd ones the other, so both are laid
                // out on each screen.
                choice.kana = n % 2 == 0;
                const QStringList lines = StimulusTexts::instructionLines(choice);
                canvas.drawTextLines(lines, b);
                const QImage& frame = canvas.frame();

                // Where the lines went, for the sizes the canvas drew them at.
                std::vector<QRect> texts;
                // Collects each unbroken run of rows with text as one full-width rectangle: text
                // in rows 40 to 52 opens at y = 40 and closes at y = 53. The loop goes one row
                // past the frame so that a run touching the bottom is closed too. Lines that touch
                // would merge into one run and fail the count below.
                for (int y = 0, top = -1; y <= frame.height(); ++y) {
                    const bool yellow = y < frame.height() && yellowRows(frame, y, y) > 0;
                    if (yellow && top < 0)
                        top = y;
                    if (!yellow && top >= 0) {
                        texts.emplace_back(QPoint(0, top), QPoint(frame.width() - 1, y - 1));
                        top = -1;
                    }
                }
                EXPECT_EQ(static_cast<int>(texts.size()), lines.size())
                    << "every line, apart from the others";
                for (const QRect& text : texts) {
                    EXPECT_GE(text.top(), g.area().top()) << "on the grid";
                    EXPECT_LE(text.bottom(), g.area().bottom()) << "on the grid";
                    // On a band of its own or the plain background: between its first and last
                    // letter no pixel of a cell's picture, the blank cells' included.
                    int left = frame.width(), right = -1;
                    for (int y = text.top(); y <= text.bottom(); ++y)
                        for (int x = 0; x < frame.width(); ++x)
                            if (frame.pixelColor(x, y) == StimulusCanvas::textColour()) {
                                left = std::min(left, x);
                                right = std::max(right, x);
                            }
                    int onPicture = 0;
                    for (int y = text.top(); y <= text.bottom(); ++y)
                        for (int x = left; x <= right; ++x) {
                            const QColor c = frame.pixelColor(x, y);
                            onPicture += c == kBlank || c == kTarget;
                        }
                    EXPECT_EQ(onPicture, 0) << "line at " << text.top() << " read across a cell's picture";
                }
                // One band for the lines, never stripes with a cell's picture showing between them.
                int bandRows = 0, pictureRows = 0;
                // Looks down one column just inside the grid's left edge, from the top of the
                // first line to the bottom of the last. If that column meets the band at all, it
                // may not meet a picture between the lines.
                for (int y = texts.front().top(); y <= texts.back().bottom(); ++y) {
                    const QColor c = frame.pixelColor(g.area().left() + 1, y);
                    bandRows += c == StimulusCanvas::textBandColour();
                    pictureRows += c == kBlank || c == kTarget;
                }
                if (bandRows > 0) {
                    EXPECT_EQ(pictureRows, 0) << "the lines' band split with the grid showing between";
                }
                // Column 2 is the grid's first column and width - 3 the last but one. Text in
                // either means that a line ran up to the edge.
                for (int y = 0; y < frame.height(); ++y) {
                    EXPECT_NE(frame.pixelColor(2, y), StimulusCanvas::textColour())
                        << "line cut at the left " << y;
                    EXPECT_NE(frame.pixelColor(frame.width() - 3, y), StimulusCanvas::textColour())
                        << "line cut at the right " << y;
                }

                // The figure: every pixel of it still the figure's, at least half its cell high.
                QRect figure;
                // Bounding box of the figure's pixels, taken from every third column, so its sides
                // may lie up to 2 columns inside the real ones while its height is exact.
                for (int y = 0; y < frame.height(); ++y)
                    for (int x = 0; x < frame.width(); x += 3)
                        if (frame.pixelColor(x, y) == kTarget)
                            figure |= QRect(x, y, 1, 1);
                const QRect cell = g.cell(b);
                ASSERT_FALSE(figure.isEmpty());
                EXPECT_TRUE(cell.contains(figure));
                // Doubled to avoid halving an odd height: a cell of 131 rows needs a figure of at
                // least 66.
                EXPECT_GE(figure.height() * 2, cell.height());
                int covered = 0;
                // The box alone would not show a line drawn across the middle, so the inside is
                // searched for other colours. figure.left() is a multiple of 3, so these are the
                // columns sampled above, without the outermost ones.
                for (int y = figure.top() + 1; y < figure.bottom(); ++y)
                    for (int x = figure.left() + 3; x < figure.right() - 3; x += 3)
                        covered += frame.pixelColor(x, y) != kTarget;
                EXPECT_EQ(covered, 0) << "nothing drawn over the figure";
                // The text rectangles are as wide as the frame, so intersecting means sharing a
                // row. With n = 1 the only cell is the whole grid, and lines may stand in the
                // figure's rows.
                for (const QRect& text : texts)
                    EXPECT_FALSE(text.intersects(QRect(0, figure.top(), frame.width(), figure.height())) &&
                                 n > 1)
                        << "no line across the figure's row";
            }
        }
    }
}

TEST(StimulusTexts, InstructionLinesFollowTheRunAndTheKanaMode)
{
    struct Case {
        const char* name;
        // The progressive case sets the third and fourth values together and still gets 途中から,
        // while the random case sets the fourth without the third and gets みえるじかん, so progressive
        // is decided first.
        InstructionChoice choice;
        int lines;
        // Only the beginnings of the first two lines are compared. A third line is checked by the
        // count alone.
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"figure test", {0, false, false, false, false}, 2, "このメガネミミズクが出てきたら", "始めるには"},
        {"place practice", {1, true, false, false, false}, 3, "この場所に", "これは練習です"},
        {"practice wins over progressive",
         {0, true, true, false, true},
         3,
         "このメガネ",
         "これは, れんしゅう"},
        {"progressive", {0, false, true, true, false}, 3, "このメガネ", "途中から"},
        {"random kana", {0, false, false, true, true}, 3, "このメガネミミズクがでてきたら", "みえるじかん"},
        {"other task", {2, false, false, false, false}, 2, "---", "始めるには"},
    };
    for (const Case& c : cases) {
        const QStringList lines = StimulusTexts::instructionLines(c.choice);
        // Stops the test on a wrong count, since lines[0] and lines[1] are read next.
        ASSERT_EQ(lines.size(), c.lines) << c.name;
        EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8(c.first))) << c.name;
        EXPECT_TRUE(lines[1].startsWith(QString::fromUtf8(c.second))) << c.name;
    }
    // The second argument picks the kana wording; the number of seconds goes into the text
    // unchanged.
    EXPECT_EQ(StimulusTexts::changeCountdown(20, false), QStringLiteral("20秒後に自動的に始まります."));
    EXPECT_EQ(StimulusTexts::changeCountdown(5, true),
              QStringLiteral("5びょうたつと, じどうではじまります."));
}

} // namespace
} // namespace owl
