/*
 * Draws graphs of hand-written minute bins and checks single pixels against positions worked out
 * with integer arithmetic from the plot's inner area. Most tests follow one path: a fixture
 * supplies the record and conditions, a view is made over its context, ensureLayers draws, and the
 * image is probed. Views of one test share the fixture's state, and the layers read it when they
 * are drawn, so the order of changing a condition or bin and calling ensureLayers decides what an
 * image shows. Where text is hard to predict, a test compares two drawings that differ in one
 * switch instead of fixed pixels.
 */
#include "views/graph_data_series.h"

#include "view_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace owl {
namespace {

using test::pixel;

// Expected colours are written out rather than read from the view, so a changed default palette
// fails here. Blue stands for inside and first-half minutes, magenta for the ramp and second half,
// grey for outside; the outcome mix stacks blue, magenta and green.
const QColor kGrey(128, 128, 128);
const QColor kMagenta(255, 0, 255);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 255, 0);
const QColor kBlack(0, 0, 0);

// Takes an odd number of half columns and divides once, so rounding does not add up across the
// plot. With a width of 400 and 10 columns, column 0 is centred at 400 * 1 / 20 = 20 and column 9
// at 400 * 19 / 20 = 380.
int columnCentre(const InnerArea& a, int i, int columns)
{
    return a.Left + a.Width * (2 * i + 1) / (2 * columns);
}

// Counts the ink of black text and lines. Pure blue and magenta have an HSL lightness near 127 and
// the grey has 128, so bars, dots and whiskers in these colours stay out of the count.
int darkPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() < 80)
                ++n;
    return n;
}

// Pixels close to a colour: text is antialiased, so its glyphs seldom hit the exact colour.
int countNear(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel is compared on its own with a strict limit: a channel of 100 accepts 41
            // to 159. Two colours are told apart as soon as one channel differs by 60 or more.
            if (std::abs(c.red() - colour.red()) < 60 && std::abs(c.green() - colour.green()) < 60 &&
                std::abs(c.blue() - colour.blue()) < 60)
                ++n;
        }
    return n;
}

// Exact match, meant for solid fills; antialiased glyph edges would be missed, which is what
// countNear is for.
int countColour(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                ++n;
    return n;
}

// Pins the precedence of the rules that classify a minute. In the second case one minute is left
// out and a window of five follows, so minutes 1 to 5 are inside and 6 to 9 outside. The start
// minute 6 has no effect until the automatic switch is on. With halves asked for, the reversed
// rule overrides the first-minute exclusion; without them the exclusion applies again.
TEST(GraphDataSeries, MinuteClasses)
{
    struct Case {
        const char* name;
        int firstExit, calcSession, autoSw, autoStart, reverse;
        bool halves;
        const char* classes; // one letter per minute of a 10-minute run
    };
    // i inside, f first half, s second half, o outside, r ramp
    const Case cases[] = {
        {"whole run", 0, 0, 0, 6, 0, true, "iiiiiiiiii"},
        {"first minute out, five-minute window", 1, 5, 0, 6, 0, true, "oiiiiioooo"},
        {"progressive from minute 6", 1, 0, 1, 6, 0, true, "oiiiiirrrr"},
        {"reversed rule", 1, 0, 0, 6, 1, true, "fffffsssss"},
        {"reversed rule, outcome mix", 1, 0, 0, 6, 1, false, "oiiiiiiiii"},
        {"switch value 2 counts as two minutes", 2, 3, 0, 6, 0, true, "ooiiiooooo"},
    };
    for (const Case& c : cases) {
        // A new snapshot for each case, so no setting carries over from the one before.
        ConditionsSnapshot s;
        s.ReptFirstExitSw = static_cast<std::uint16_t>(c.firstExit);
        s.ReptCalcSession = c.calcSession;
        s.AutoAppearTimeSw = static_cast<std::uint16_t>(c.autoSw);
        s.AutoAppearStart = c.autoStart;
        s.ReverseTarget = static_cast<std::uint32_t>(c.reverse);
        std::string got;
        // Collecting letters makes a failure show the whole run at once. A class without a branch
        // here would add no letter, and the shorter string would fail the comparison.
        for (int i = 0; i < 10; ++i) {
            switch (GraphDataSeries::minuteClass(s, i, 10, c.halves)) {
            case MinuteClass::Inside:
                got += 'i';
                break;
            case MinuteClass::FirstHalf:
                got += 'f';
                break;
            case MinuteClass::SecondHalf:
                got += 's';
                break;
            case MinuteClass::Outside:
                got += 'o';
                break;
            case MinuteClass::Ramp:
                got += 'r';
                break;
            }
        }
        EXPECT_EQ(got, c.classes) << c.name;
    }
}

TEST(GraphDataSeries, TenColumnsOnTheirLabelsWithAGap)
{
    test::ResultsFixture f;
    SessionRecord& r = f.handRecord(600);
    for (int i = 0; i < 10; ++i)
        r.Statistics.MinuteBins[i] = {60, 30 + i, 400, 50, 10, 5};
    // An empty bin in the middle must leave a gap of one column; the bars after it keep their own
    // places instead of moving up.
    r.Statistics.MinuteBins[4] = {};
    auto view = test::makeGraph(&f.context, 0);
    const QImage& img = view->ensureLayers();
    const InnerArea a = view->data().innerArea();
    for (int i = 0; i < 10; ++i) {
        const int x = columnCentre(a, i, 10);
        // Bottom - 1 is the last plot row, directly above the axis line, so even a low bar has to
        // cover it.
        const QColor expected = i == 4 ? view->data().PlotBackColor : kBlue;
        EXPECT_EQ(pixel(img, x, a.Bottom - 1), expected) << "minute " << i;
        // The bar spans il + i*IW/NC + 1 to il + (i+1)*IW/NC - 2, excluded.
        const int left = a.Left + i * a.Width / 10 + 1;
        // The right end is exclusive. With a width of 400, bar 0 covers offsets 1 to 37 and bar 1
        // starts at 41, which leaves three free pixels between them. The probes below take the
        // first and last bar pixel and the neighbour outside each.
        const int right = a.Left + (i + 1) * a.Width / 10 - 2;
        if (i != 4) {
            EXPECT_EQ(pixel(img, left, a.Bottom - 1), kBlue) << i;
            EXPECT_EQ(pixel(img, right - 1, a.Bottom - 1), kBlue) << i;
            EXPECT_NE(pixel(img, left - 1, a.Bottom - 1), kBlue) << i;
            EXPECT_NE(pixel(img, right, a.Bottom - 1), kBlue) << i;
        }
        // Checked for the empty column too: neither a bar nor a gap may paint over the axis row.
        EXPECT_EQ(pixel(img, x, a.Bottom), kBlack) << "the axis stays " << i;
    }
}

TEST(GraphDataSeries, CorrectRateBarAndOutcomeMix)
{
    test::ResultsFixture f;
    SessionRecord& r = f.handRecord(60);
    r.Statistics.MinuteBins[0] = {60, 45, 400, 50, 10, 5};

    auto bars = test::makeGraph(&f.context, 0);
    const QImage& img = bars->ensureLayers();
    const InnerArea a = bars->data().innerArea();
    const int x = columnCentre(a, 0, 1);
    // 45 correct out of 60 is 75 percent; in a plot 200 pixels high the bar's top row lies 150
    // above the bottom.
    const int top = a.Bottom - 75 * a.Height / 100;
    // The top row belongs to the bar and the row above it is plot. Probing 20 pixels left of the
    // centre keeps ink on the column's middle line out of the result.
    EXPECT_EQ(pixel(img, x - 20, top), kBlue);
    EXPECT_EQ(pixel(img, x - 20, top - 1), bars->data().PlotBackColor);
    // The label 75 sits in the bar in yellow.
    EXPECT_GT(countNear(img.copy(a.Left, top, a.Width, a.Bottom - top), bars->data().BarLabelColor), 10);

    auto mix = test::makeGraph(&f.context, 0);
    // The kind is chosen before the first drawing. The inner area taken from the bar view serves
    // here too, because both views are made with the same arguments.
    mix->menuCommand(GraphView::kAccuracyFirstId + 0);
    const QImage& m = mix->ensureLayers();
    // The blue part is scaled straight from the counts, while the magenta part goes through a
    // truncated percentage. At a height of 200 that gives 150 rows of blue and 32 of magenta;
    // rounding 10 of 60 to 17 percent would move the boundary by two rows.
    const int t1 = a.Bottom - 45 * a.Height / 60;
    const int t2 = t1 - 16 * a.Height / 100; // 10 x 100 / 60 = 16, truncated
    // Each boundary is probed from both sides: t1 is the topmost blue row and t2 the topmost
    // magenta one. The truncated shares are 75, 16 and 8 percent, 99 in all, so the green part has
    // to fill the remainder rather than use its own share.
    EXPECT_EQ(pixel(m, x, t1), kBlue);
    EXPECT_EQ(pixel(m, x, t1 - 1), kMagenta);
    EXPECT_EQ(pixel(m, x, t2), kMagenta);
    EXPECT_EQ(pixel(m, x, t2 - 1), kGreen);
    // The commission part fills up to one pixel above the frame's top line.
    EXPECT_EQ(pixel(m, x, a.Top), kGreen);
    EXPECT_EQ(pixel(m, x, a.Top - 1), kGreen);
    // One row further up is the white margin, not the plot's background colour.
    EXPECT_EQ(pixel(m, x, a.Top - 2), QColor(255, 255, 255));
}

TEST(GraphDataSeries, ClassColoursInBarsAndDots)
{
    test::ResultsFixture f;
    f.state.Conditions.ReptFirstExitSw = 1;
    f.state.Conditions.ReptCalcSession = 5;
    SessionRecord& r = f.handRecord(600);
    // An SD needs at least two reaction times in a minute, so the log gets two to go with the
    // spreads written into the bins.
    f.logTwoReactionTimesPerMinute();
    for (int i = 0; i < 10; ++i)
        r.Statistics.MinuteBins[i] = {60, 50, 500, 40, 5, 5};
    auto bars = test::makeGraph(&f.context, 0);
    auto dots = test::makeGraph(&f.context, 1);
    const QImage& b = bars->ensureLayers();
    const QImage& d = dots->ensureLayers();
    const InnerArea a = bars->data().innerArea();
    const InnerArea da = dots->data().innerArea();
    for (int i = 0; i < 10; ++i) {
        // One minute excluded and a window of five leave minutes 1 to 5 inside; minute 0 and
        // minutes 6 to 9 are outside.
        const bool inside = i >= 1 && i <= 5;
        EXPECT_EQ(pixel(b, columnCentre(a, i, 10), a.Bottom - 2), inside ? kBlue : kGrey) << i;
        // Dots are filled blue in every class; the grey minutes have a thin grey whisker.
        const int x = columnCentre(da, i, 10);
        // The mean and the spread are turned into pixels separately, each with its own truncation.
        // In a plot 250 pixels high a mean of 500 lies 125 above the bottom and an SD of 40 is 10
        // rows long.
        const int y = da.Bottom - 500 * da.Height / 1000;
        const int s = 40 * da.Height / 1000;
        EXPECT_EQ(pixel(d, x + 1, y), kBlue) << i; // the whisker crosses the dot's centre
        EXPECT_EQ(pixel(d, x, y), inside ? kBlue : kGrey) << i;
        // This row is the last one before the whisker's lower end. An inside whisker also covers x
        // - 1 there, while the grey one leaves that pixel to the background, so the pair of probes
        // tells the two pen widths apart.
        EXPECT_EQ(pixel(d, x, y + s - 1), inside ? kBlue : kGrey) << i;
        EXPECT_EQ(pixel(d, x - 1, y + s - 1), inside ? kBlue : dots->data().PlotBackColor)
            << "pen width " << i;
    }
}

// Each block has its own fixture, so the automatic switch of the first cannot colour the reversed
// run of the second.
TEST(GraphDataSeries, RampAndHalves)
{
    {
        test::ResultsFixture f;
        f.state.Conditions.AutoAppearTimeSw = 1;
        f.state.Conditions.AutoAppearStart = 6;
        SessionRecord& r = f.handRecord(600);
        for (int i = 0; i < 10; ++i)
            r.Statistics.MinuteBins[i] = {60, 50, 500, 40, 5, 5};
        auto bars = test::makeGraph(&f.context, 0);
        const QImage& b = bars->ensureLayers();
        const InnerArea a = bars->data().innerArea();
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(pixel(b, columnCentre(a, i, 10), a.Bottom - 2), i >= 6 ? kMagenta : kBlue) << i;
    }
    {
        test::ResultsFixture f;
        f.state.Conditions.ReverseTarget = 1;
        SessionRecord& r = f.handRecord(600);
        for (int i = 0; i < 10; ++i)
            r.Statistics.MinuteBins[i] = {60, 50, 500, 40, 5, 5};
        auto bars = test::makeGraph(&f.context, 0);
        auto mix = test::makeGraph(&f.context, 0);
        mix->menuCommand(GraphView::kAccuracyFirstId + 0);
        const QImage& b = bars->ensureLayers();
        const QImage& m = mix->ensureLayers();
        const InnerArea a = bars->data().innerArea();
        // Ten minutes split evenly: 0 to 4 are the first half, 5 to 9 the second. In the mix
        // magenta already marks an outcome, so a half painted in it could not be told from that
        // part; the bottom of each column stays blue.
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(pixel(b, columnCentre(a, i, 10), a.Bottom - 2), i >= 5 ? kMagenta : kBlue) << i;
            EXPECT_EQ(pixel(m, columnCentre(a, i, 10), a.Bottom - 2), kBlue) << "no halves in the mix " << i;
        }
    }
}

TEST(GraphDataSeries, WhiskerStopsAtTheTopWithoutCap)
{
    test::ResultsFixture f;
    SessionRecord& r = f.handRecord(120);
    f.logTwoReactionTimesPerMinute();
    // 800 + 400 = 1200 lies above the scale of 1000. In a plot 250 pixels high the upper end would
    // come 300 rows above the bottom, 50 more than there are.
    r.Statistics.MinuteBins[0] = {60, 50, 800, 400, 5, 5}; // reaches far above the 1-s scale
    r.Statistics.MinuteBins[1] = {60, 50, 500, 100, 5, 5};
    auto view = test::makeGraph(&f.context, 1);
    const QImage& img = view->ensureLayers();
    const InnerArea a = view->data().innerArea();
    const int cw = view->data().CharWidth;
    const int x = columnCentre(a, 0, 2);
    const int y = a.Bottom - 800 * a.Height / 1000;
    const int s = 400 * a.Height / 1000;
    // Guards the probes below: if the whisker ended inside the plot, they would say nothing about
    // clipping.
    ASSERT_LE(y - s, a.Top + 1);
    EXPECT_EQ(pixel(img, x, a.Top + 2), kBlue);
    EXPECT_EQ(pixel(img, x, a.Top + 1), view->data().PlotBackColor) << "the end point is left out";
    // A cap extends to both sides of the whisker, so a pixel near its right end, clear of the
    // vertical line, shows whether a cap was drawn.
    EXPECT_EQ(pixel(img, x + cw / 2 - 1, a.Top + 2), view->data().PlotBackColor) << "no cap";
    EXPECT_EQ(pixel(img, x + cw / 2 - 1, y + s), kBlue) << "lower cap";

    // The second minute keeps both caps.
    const int x2 = columnCentre(a, 1, 2);
    const int y2 = a.Bottom - 500 * a.Height / 1000;
    const int s2 = 100 * a.Height / 1000;
    EXPECT_EQ(pixel(img, x2 + cw / 2 - 1, y2 - s2), kBlue);
    EXPECT_EQ(pixel(img, x2 + cw / 2 - 1, y2 + s2), kBlue);
}

TEST(GraphDataSeries, MeanLabelsOnlyWhenAskedFor)
{
    test::ResultsFixture f;
    SessionRecord& r = f.handRecord(300);
    f.logTwoReactionTimesPerMinute();
    for (int i = 0; i < 5; ++i)
        r.Statistics.MinuteBins[i] = {60, 50, 400, 60, 5, 5};
    for (int kind : {0, 1}) {
        // The layers read the switch when they are drawn.
        f.state.Conditions.ShowRespMean = 0;
        auto off = test::makeGraph(&f.context, 1);
        off->menuCommand(GraphView::kResponseFirstId + kind);
        // This view has to be drawn before the switch is turned on. Both views read the same
        // state, and a later first drawing would show labels here as well.
        const QImage a = off->ensureLayers();
        f.state.Conditions.ShowRespMean = 1;
        auto on = test::makeGraph(&f.context, 1);
        on->menuCommand(GraphView::kResponseFirstId + kind);
        const QImage& b = on->ensureLayers();
        // The two images differ only in the switch, so axis numbers and lines cancel out and the
        // extra dark pixels are the labels. The margin of 20 asks for real text, not a stray
        // pixel.
        EXPECT_GT(darkPixels(b), darkPixels(a) + 20) << "kind " << kind;
        // Only kind 0, the mean with its SD, has spread labels to look for; the variation graph is
        // checked for its dark labels alone.
        if (kind == 0) {
            const QColor sd = on->data().SdLabelColor;
            EXPECT_EQ(countNear(a, sd), 0);
            EXPECT_GT(countNear(b, sd), 10) << "spread labels";
        }
    }
}

// The mean and SD labels keep clear of every dot and whisker: no label pixel within two pixels of one.
TEST(GraphDataSeries, ValueLabelsKeepClearOfTheWhiskers)
{
    test::ResultsFixture f;
    SessionRecord& r = f.handRecord(600);
    f.logTwoReactionTimesPerMinute();
    // Means run through 400, 409, 418 and 427 and spreads through 60, 67 and 74. The cycles of
    // four and three pair them differently from minute to minute, so the labels meet neighbours at
    // varying heights.
    for (int i = 0; i < 10; ++i)
        r.Statistics.MinuteBins[i] = {60, 50, 400 + 9 * (i % 4), 60 + 7 * (i % 3), 5, 5};
    f.state.Conditions.ShowRespMean = 0;
    auto off = test::makeGraph(&f.context, 1, 600, 260, 1000);
    const QImage plain = off->ensureLayers();
    f.state.Conditions.ShowRespMean = 1;
    auto on = test::makeGraph(&f.context, 1, 600, 260, 1000);
    const QImage& labelled = on->ensureLayers();
    const QColor pen = on->data().CorrectColor;
    constexpr int kClear = 3; // pixels of plot between a label's ink and a whisker
    int ink = 0;
    // The border of kClear pixels is skipped so that the square searched around each pixel stays
    // inside the image.
    for (int y = kClear; y < plain.height() - kClear; ++y)
        for (int x = kClear; x < plain.width() - kClear; ++x) {
            // A pixel that differs between the two drawings is label ink. The whiskers are looked
            // up in the drawing without labels, where ink cannot hide them.
            if (labelled.pixel(x, y) == plain.pixel(x, y))
                continue;
            ++ink;
            for (int dy = -kClear; dy <= kClear; ++dy)
                for (int dx = -kClear; dx <= kClear; ++dx)
                    ASSERT_NE(QColor(plain.pixel(x + dx, y + dy)), pen) << "label at " << x << "," << y;
        }
    // Without this the loop would pass on two equal images, when no label was drawn at all.
    EXPECT_GT(ink, 100) << "the labels were drawn";
}

// A minute of one reaction time has a mean but no SD: no whisker, no "(0)", and no variation dot.
TEST(GraphDataSeries, AMinuteWithoutSdShowsItsMeanAlone)
{
    test::ResultsFixture f;
    f.state.Conditions.ShowRespMean = 1;
    SessionRecord& r = f.handRecord(120);
    r.Statistics.MinuteBins[0] = {60, 50, 400, 0, 5, 5}; // the SD left at 0 by the single sample
    // The bin and the log are filled by hand and have to agree: one hit of 400 gives the mean of
    // 400 and no spread.
    TrialEntry hit;
    hit.Elapsed = 10;
    hit.Outcome = 2;
    hit.ReactionTime = 400;
    r.TrialLog.push_back(hit);

    auto means = test::makeGraph(&f.context, 1);
    const QImage& a = means->ensureLayers();
    const InnerArea area = means->data().innerArea();
    const int x = columnCentre(area, 0, 2);
    const int y = area.Bottom - 400 * area.Height / 1000;
    EXPECT_EQ(pixel(a, x, y), kBlue) << "the mean's dot";
    EXPECT_EQ(countNear(a, means->data().SdLabelColor), 0) << "no \"(0)\" under it";
    EXPECT_GT(darkPixels(a), 0) << "its mean label";

    auto variation = test::makeGraph(&f.context, 1);
    variation->menuCommand(GraphView::kResponseFirstId + 1);
    const QImage& b = variation->ensureLayers();
    auto empty = test::makeGraph(&f.context, 1);
    // The bin is cleared only after the variation view has been drawn, and before the empty one
    // draws for the first time. Moving this line up would make both images empty and the
    // comparison pointless.
    r.Statistics.MinuteBins[0] = {};
    empty->menuCommand(GraphView::kResponseFirstId + 1);
    // Comparing whole images rules out a dot anywhere. Taken as a real spread, the SD of 0 would
    // give 0 / 400 = 0 and put a dot on the axis.
    EXPECT_EQ(b, empty->ensureLayers()) << "no coefficient of variation without an SD";
}

// Relative luminance as used for contrast ratios: each sRGB channel is made linear, then weighted
// by its share in brightness. Black gives 0 and white 1. The linear branch covers channel values
// up to 10; from 11 on the power curve applies.
double luminance(const QColor& c)
{
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// At the main window's default scale the dots of ordinary reaction times sit just above the axis: their
// labels must not reach the minute numbers under it, nor cover a dot, whatever the spreads.
TEST(GraphDataSeries, MeanLabelsNeverCoverTheAxisNumbersOrTheDots)
{
    struct Case {
        const char* name;
        int mean, sd;
    };
    const Case cases[] = {{"ordinary", 420, 90}, {"slow and spread", 1900, 1400}, {"fast", 250, 30}};
    for (const Case& c : cases) {
        test::ResultsFixture f;
        SessionRecord& r = f.handRecord(600);
        for (int i = 0; i < 10; ++i)
            r.Statistics.MinuteBins[i] = {60, 50, c.mean + 10 * i, c.sd, 5, 5};
        f.state.Conditions.ShowRespMean = 0;
        // At a scale of 5000 a mean of 420 lies only 16 pixels above the axis in a plot 200 pixels
        // high, which leaves little room for a label below the dot.
        auto off = test::makeGraph(&f.context, 1, 600, 310, 5000);
        const QImage plain = off->ensureLayers();
        f.state.Conditions.ShowRespMean = 1;
        auto on = test::makeGraph(&f.context, 1, 600, 310, 5000);
        const QImage& labelled = on->ensureLayers();
        const InnerArea a = on->data().innerArea();
        EXPECT_GT(darkPixels(labelled), darkPixels(plain) + 20) << c.name << ": labels drawn";
        // The rows from the axis line down to the image's edge must be identical with and without
        // labels, so one stray pixel among the minute numbers fails.
        for (int y = a.Bottom; y < labelled.height(); ++y)
            for (int x = 0; x < labelled.width(); ++x)
                ASSERT_EQ(labelled.pixel(x, y), plain.pixel(x, y))
                    << c.name << ": axis band at " << x << "," << y;
        // Each mean rises by 10 per minute, so the dot's centre is worked out anew. The three by
        // three pixels around it must be the same in both drawings.
        for (int i = 0; i < 10; ++i) {
            const int x = columnCentre(a, i, 10);
            const int y = a.Bottom - (c.mean + 10 * i) * a.Height / 5000;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    EXPECT_EQ(labelled.pixel(x + dx, y + dy), plain.pixel(x + dx, y + dy))
                        << c.name << " dot " << i;
        }
    }
}

TEST(GraphDataSeries, SpreadLabelsAreReadableOnThePlot)
{
    // Default data is enough, as the colours are there without a view.
    const GraphControlData d;
    const double lighter = std::max(luminance(d.SdLabelColor), luminance(d.PlotBackColor));
    const double darker = std::min(luminance(d.SdLabelColor), luminance(d.PlotBackColor));
    // The lighter colour goes on top, so the ratio holds whichever of the two it is. 4.5 is the
    // usual WCAG minimum for normal text.
    EXPECT_GE((lighter + 0.05) / (darker + 0.05), 4.5) << "contrast of the spread labels";
}

TEST(GraphDataSeries, ScaleOfZeroFallsBackToTheDefault)
{
    test::ResultsFixture f;
    SessionRecord& r = f.handRecord(120);
    r.Statistics.MinuteBins[0] = {60, 50, 2500, 0, 5, 5};
    // The scale divides when a value is turned into a height, so zero cannot be used as it is.
    // Both values draw with 5000, which puts a mean of 2500 at half height, but the option still
    // reports what was set.
    for (int scale : {0, -100}) {
        auto view = test::makeGraph(&f.context, 1, 480, 300, scale);
        const QImage& img = view->ensureLayers();
        const InnerArea a = view->data().innerArea();
        EXPECT_EQ(pixel(img, columnCentre(a, 0, 2), a.Bottom - 2500 * a.Height / 5000), kBlue) << scale;
        EXPECT_EQ(view->option(GraphView::kOptionResponseScale), scale) << "the stored scale is kept";
    }
}

TEST(GraphDataSeries, NothingBeyondTheSixtiethColumn)
{
    test::ResultsFixture f;
    SessionRecord& r = f.handRecord(62 * 60); // 62 columns, 60 bins
    // With each of the bins filled, a blank column can only come from the limit on columns, not
    // from missing data.
    for (auto& bin : r.Statistics.MinuteBins)
        bin = {60, 60, 300, 40, 0, 0};
    auto bars = test::makeGraph(&f.context, 0, 1400, 300);
    auto dots = test::makeGraph(&f.context, 1, 1400, 300);
    const QImage& b = bars->ensureLayers();
    const QImage& d = dots->ensureLayers();
    const InnerArea a = bars->data().innerArea();
    // The plot is still divided by 62, so the last bin's column does not reach the right edge.
    for (int i : {0, 59})
        EXPECT_EQ(pixel(b, columnCentre(a, i, 62), a.Bottom - 2), kBlue) << i;
    // These two columns have no bin behind them. Both graph families must leave them blank instead
    // of reading past the array.
    for (int i : {60, 61}) {
        EXPECT_EQ(pixel(b, columnCentre(a, i, 62), a.Bottom - 2), bars->data().PlotBackColor) << i;
        EXPECT_EQ(pixel(d, columnCentre(a, i, 62), a.Bottom - 300 * a.Height / 1000),
                  dots->data().PlotBackColor)
            << i;
    }
}

TEST(GraphDataSeries, InvalidRunDrawsNothing)
{
    test::ResultsFixture f;
    SessionRecord& r = f.handRecord(600);
    for (int i = 0; i < 10; ++i)
        r.Statistics.MinuteBins[i] = {60, 50, 400, 40, 5, 5};
    // The bins stay filled, so the absence of blue over the whole image is due to the zero task
    // time alone.
    r.Conditions.TotalTaskTime = 0; // declared invalid
    auto bars = test::makeGraph(&f.context, 0);
    EXPECT_EQ(countColour(bars->ensureLayers(), kBlue), 0);
}

} // namespace
} // namespace owl
