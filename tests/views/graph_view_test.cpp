/*
 * Drives the graph view from outside through its options, refresh kinds, menu commands and mouse
 * events, and checks the control data, the cached layers and the menu it builds. Drawing is lazy:
 * an option only stores a value, a refresh drops layers, and ensureLayers or a paint builds them
 * again. Menu commands also count as a layout refresh. The last tests draw whole graphs and probe
 * them at positions computed from the inner area, much as the data series tests do.
 */
#include "views/graph_view.h"

#include "view_fixture.h"

#include "wintools/tool_fonts.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace owl {
namespace {

// Holds copies of an action's text, id and check mark, so a list stays usable after the menu it
// came from is gone. Several tests read a temporary menu that dies at the end of the statement.
struct MenuItem {
    QString text;
    int id; // -1 separator, 0 submenu
    bool checked;
};

std::vector<MenuItem> itemsOf(const QMenu& menu)
{
    std::vector<MenuItem> items;
    for (const QAction* a : menu.actions()) {
        // Separators are sorted out first and submenus second; only what remains is asked for its
        // id. An action without data would give the id 0 and look like a submenu here.
        if (a->isSeparator())
            items.push_back({QString(), -1, false});
        else if (a->menu() != nullptr)
            items.push_back({a->text(), 0, false});
        else
            items.push_back({a->text(), a->data().toInt(), a->isChecked()});
    }
    return items;
}

// Returns the first submenu, still owned by the menu, or null if there is none. The pointer may be
// used only while the menu lives; passing a temporary menu works because it lasts to the end of
// the full expression.
QMenu* submenuOf(const QMenu& menu)
{
    for (const QAction* a : menu.actions())
        if (a->menu() != nullptr)
            return a->menu();
    return nullptr;
}

TEST(GraphView, CreationDefaultsAndOptions)
{
    GraphView view;
    EXPECT_EQ(view.data().Family, 0);
    EXPECT_EQ(view.data().AccuracyKind, 1);
    EXPECT_EQ(view.data().ResponseKind, 0);
    EXPECT_EQ(view.data().ResponseScale, 100);
    EXPECT_EQ(view.data().CvScale, 1000);
    EXPECT_EQ(view.data().PlotBackColor, QColor(255, 242, 233));
    EXPECT_EQ(view.data().StateRecord, nullptr);

    view.setOption(GraphView::kOptionFamily, 1);
    view.setOption(GraphView::kOptionResponseScale, 1500);
    EXPECT_EQ(view.option(GraphView::kOptionFamily), 1);
    EXPECT_EQ(view.option(GraphView::kOptionResponseScale), 1500);
    // Option numbers the view does not know are ignored on writing and read as 0. The checks after
    // the loop make sure that such a write has not landed in the family or the scale.
    for (int other : {1, 4, 11}) {
        view.setOption(other, 77);
        EXPECT_EQ(view.option(other), 0) << other;
    }
    EXPECT_EQ(view.data().Family, 1);
    EXPECT_EQ(view.data().ResponseScale, 1500);
}

TEST(GraphView, LayersAreRebuiltLazilyAndOnlyWhenTold)
{
    test::ResultsFixture f;
    f.handRecord(600).Statistics.MinuteBins[0] = {60, 60, 400, 40, 0, 0};
    auto view = test::makeGraph(&f.context, 0);
    view->show();
    // Neither creating nor showing the view builds a layer; the first paint does, here forced by
    // grab.
    EXPECT_FALSE(view->hasBackgroundLayer());
    EXPECT_FALSE(view->hasDataLayer());
    // QImage compares formats as well as pixels, so grabbed images are brought to one format
    // before they are compared.
    const QImage painted = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(view->hasBackgroundLayer());
    ASSERT_TRUE(view->hasDataLayer());
    // Painting copies the data layer; the control's frame is drawn over its edge.
    EXPECT_EQ(painted.copy(2, 2, 476, 296), view->ensureLayers().copy(2, 2, 476, 296));
    // The key identifies the image now held. A rebuilt layer gets another one, even if its pixels
    // were the same.
    const qint64 background = view->ensureLayers().cacheKey();

    // An option alone changes nothing on screen until a refresh.
    view->setOption(GraphView::kOptionFamily, 1);
    // The old layer is still there and is painted again, although the family option has already
    // changed.
    EXPECT_TRUE(view->hasDataLayer());
    EXPECT_EQ(view->grab().toImage().convertToFormat(QImage::Format_RGB32), painted);

    view->refresh(2); // not a refresh kind
    EXPECT_TRUE(view->hasDataLayer());
    // A data refresh keeps the background and drops only the data layer; a layout refresh, further
    // down, drops both.
    view->refresh(GraphView::kRefreshData);
    EXPECT_TRUE(view->hasBackgroundLayer());
    EXPECT_FALSE(view->hasDataLayer());
    EXPECT_NE(view->ensureLayers().cacheKey(), background);
    view->refresh(GraphView::kRefreshLayout);
    EXPECT_FALSE(view->hasBackgroundLayer());
    EXPECT_FALSE(view->hasDataLayer());

    // Both layers are built again first, so that the resize has something to drop. The view is
    // visible, so Qt delivers the resize event at once.
    view->ensureLayers();
    view->resize(400, 250);
    EXPECT_FALSE(view->hasBackgroundLayer()) << "a size change is a layout refresh";
    // The layer is one pixel larger than the widget each way. A plot rectangle whose right edge
    // equals the width thus still has a column to be drawn in.
    EXPECT_EQ(view->ensureLayers().size(), QSize(401, 251));
}

TEST(GraphView, FrameValueInsetsThePlot)
{
    test::ResultsFixture f;
    struct Case {
        unsigned style;
        int inset;
    };
    // In these cases the inset is the part of the style above its low byte, as with 0x502 giving
    // 5, and a low byte of 0 turns it off, so 0x300 gives 0.
    for (const Case c : {Case{0xA3, 0}, Case{0x301, 3}, Case{0x502, 5}, Case{0x300, 0}}) {
        GraphView view(nullptr, c.style);
        view.setGraphFont(test::testFont());
        view.attachState(&f.context);
        view.resize(300, 200);
        const QImage& layer = view.ensureLayers();
        const PlotRectangle& P = view.data().PlotRect;
        EXPECT_EQ(P.Left, c.inset) << std::hex << c.style;
        EXPECT_EQ(P.Top, c.inset);
        // Right and Bottom are the full size less the inset, not one less: at inset 3 the plot
        // reaches from 3 to 297 across.
        EXPECT_EQ(P.Right, 300 - c.inset);
        EXPECT_EQ(P.Bottom, 200 - c.inset);
        EXPECT_EQ(layer.pixelColor(c.inset, c.inset), QColor(255, 255, 255)) << std::hex << c.style;
    }
}

TEST(GraphView, FontAloneDoesNotChangeTheLayout)
{
    test::ResultsFixture f;
    auto view = test::makeGraph(&f.context, 0);
    const int left = view->data().LeftMargin;
    QFont big = test::testFont();
    big.setPixelSize(24);
    view->setGraphFont(big);
    EXPECT_EQ(view->data().LeftMargin, left);
    // The character size follows the font at once while the margin keeps its old value, so the two
    // disagree until the next layout refresh.
    EXPECT_GT(view->data().CharWidth * 8, left);
    view->refresh(GraphView::kRefreshLayout);
    // Margins are multiples of the character size in whole pixels. With a height of 10 the top
    // margin is 80 / 3 = 26 and the bottom one 70 / 3 = 23.
    EXPECT_EQ(view->data().LeftMargin, 8 * view->data().CharWidth);
    EXPECT_EQ(view->data().TopMargin, 8 * view->data().CharHeight / 3);
    EXPECT_EQ(view->data().BottomMargin, 7 * view->data().CharHeight / 3);
    EXPECT_EQ(view->data().RightMargin, view->data().CharWidth);
}

TEST(GraphView, AccuracyMenu)
{
    test::ResultsFixture f;
    auto view = test::makeGraph(&f.context, 0);
    auto menu = view->buildContextMenu();
    ASSERT_TRUE(menu);
    const std::vector<MenuItem> items = itemsOf(*menu);
    ASSERT_EQ(items.size(), 4u) << "no scale submenu, no mean item";
    // The menu's order is not the order of the ids: 2051 comes before 2050. The texts are compared
    // with their leading and trailing blanks.
    const std::pair<const char*, int> want[] = {
        {" 正答率 ", 2051}, {" 回答含有率", 2050}, {" 見逃し率 (OE)", 2052}, {" お手つき率 (CE)", 2053}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i].text, QString::fromUtf8(want[i].first));
        EXPECT_EQ(items[i].id, want[i].second);
        // A new view has accuracy kind 1, which belongs to id 2051; the ids count up from kind 0
        // at 2050.
        EXPECT_EQ(items[i].checked, want[i].second == 2051);
    }
    view->menuCommand(2053);
    EXPECT_EQ(view->data().AccuracyKind, 3);
    EXPECT_FALSE(view->hasBackgroundLayer()) << "a menu command is a layout refresh";
    // The menu is built anew for this check, as the earlier list holds the marks from before the
    // command.
    EXPECT_TRUE(itemsOf(*view->buildContextMenu())[3].checked);
}

TEST(GraphView, ResponseMenuAndScale)
{
    test::ResultsFixture f;
    // A value other than 1 shows that the switch is read as zero or non-zero: 3 checks the item
    // too.
    f.state.Conditions.ShowRespMean = 3;
    auto view = test::makeGraph(&f.context, 1, 480, 300, 5000);
    auto menu = view->buildContextMenu();
    std::vector<MenuItem> items = itemsOf(*menu);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].text, QStringLiteral(" 反応時間グラフ（平均/SD）"));
    EXPECT_TRUE(items[0].checked);
    EXPECT_EQ(items[1].id, 2061);
    EXPECT_EQ(items[2].id, -1);
    EXPECT_EQ(items[3].text, QStringLiteral("表示ｽｹｰﾙ"));
    EXPECT_EQ(items[4].text, QStringLiteral("平均反応時間値の表示"));
    EXPECT_TRUE(items[4].checked);
    const std::vector<MenuItem> scales = itemsOf(*submenuOf(*menu));
    // Eight entries: the scales at 0 to 5, a separator at 6 and the scale taken from the run at 7.
    ASSERT_EQ(scales.size(), 8u);
    for (const MenuItem& s : scales)
        EXPECT_FALSE(s.checked) << "5000 ms is none of the items";
    EXPECT_EQ(scales[3].text, QStringLiteral(" 1.5 sec "));
    EXPECT_EQ(scales[6].id, -1);
    EXPECT_EQ(scales[7].text, QStringLiteral(" 結果に合わせる"));
    EXPECT_EQ(scales[7].id, GraphView::kScaleFromRunId);

    view->menuCommand(2003);
    EXPECT_EQ(view->option(GraphView::kOptionResponseScale), 1500);
    // What the main window stores at exit and hands back at the next start.
    GraphView restarted;
    // Without a state no menu is built, and the family option is what makes it the response menu
    // with its scale submenu.
    restarted.attachState(&f.context);
    restarted.setOption(GraphView::kOptionFamily, 1);
    restarted.setOption(GraphView::kOptionResponseScale, view->option(GraphView::kOptionResponseScale));
    const std::vector<MenuItem> again = itemsOf(*submenuOf(*restarted.buildContextMenu()));
    for (std::size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i].checked, i == 3) << i;

    // The scale from the run: checked alone, and left for a scale of the menu.
    view->menuCommand(GraphView::kScaleFromRunId);
    // Fitting to the run is a mode of its own. While it is on, the fixed scales are unchecked even
    // if the fitted value equals one of them; choosing a fixed scale ends it.
    EXPECT_TRUE(view->scaleFromRun());
    const std::vector<MenuItem> fromRun = itemsOf(*submenuOf(*view->buildContextMenu()));
    for (std::size_t i = 0; i < fromRun.size(); ++i)
        EXPECT_EQ(fromRun[i].checked, i == 7) << i;
    view->menuCommand(2003);
    EXPECT_FALSE(view->scaleFromRun());
    EXPECT_EQ(view->option(GraphView::kOptionResponseScale), 1500);

    // The toggle goes from any non-zero value to 0 and from 0 to 1, so the starting 3 is not
    // restored.
    view->menuCommand(2100);
    EXPECT_EQ(f.state.Conditions.ShowRespMean, 0);
    view->menuCommand(2100);
    EXPECT_EQ(f.state.Conditions.ShowRespMean, 1);

    view->menuCommand(2061);
    items = itemsOf(*view->buildContextMenu());
    // The variation graph offers neither the scale submenu nor the mean switch; just the two graph
    // kinds and the separator are left.
    ASSERT_EQ(items.size(), 3u) << "kind 1 ends with the separator";
    EXPECT_EQ(items[2].id, -1);
    EXPECT_TRUE(items[1].checked);
}

// The first scale is chosen from the run's own reaction times: the smallest round scale of the menu
// that holds every minute's mean and SD, so that times near 0.45 s fill half the axis, not a tenth.
TEST(GraphView, TheScaleFromTheRunHoldsItsReactionTimes)
{
    struct Case {
        const char* name;
        int mean, sd;
        int scale;
    };
    // Mean plus SD decides: 360 fits 500 and 540 needs 1000. A sum of exactly 1000 still fits
    // 1000. Sums of 2600 and 4300 pass the largest scale chosen, 2500, and stay there.
    const Case cases[] = {
        {"quick", 300, 60, 500},   {"typical child", 450, 90, 1000}, {"at the edge", 900, 100, 1000},
        {"slow", 1200, 200, 1500}, {"very slow", 2300, 300, 2500},   {"beyond every item", 4000, 300, 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResultsFixture f;
        SessionRecord& r = f.handRecord(180);
        f.logTwoReactionTimesPerMinute();
        // Only the second of three minutes is filled, so the empty bins around it must not disturb
        // the choice.
        r.Statistics.MinuteBins[1] = {60, 50, c.mean, c.sd, 5, 5};
        auto view = test::makeGraph(&f.context, 1, 480, 300, GraphView::kSettingsDefaultScale);
        view->setScaleFromRun(true);
        // The chosen scale is already reported before anything is drawn; the check after
        // ensureLayers shows that the drawing uses the same one.
        EXPECT_EQ(view->option(GraphView::kOptionResponseScale), c.scale);
        view->ensureLayers();
        EXPECT_EQ(view->data().ResponseScale, c.scale) << "what is drawn";
    }
    test::ResultsFixture empty;
    // Without a record there is nothing to measure, and 1000 is the fallback.
    EXPECT_EQ(GraphView::scaleForRun(nullptr), 1000);
    // The default of 5000 and values that cannot divide an axis count as no choice made. 3000 does
    // count as one, although the cases above never lead to it.
    for (std::int64_t asked : {5000, 0, -1})
        EXPECT_TRUE(GraphView::asksForNoScale(asked)) << asked;
    for (std::int64_t asked : {500, 1000, 2500, 3000})
        EXPECT_FALSE(GraphView::asksForNoScale(asked)) << asked;
}

TEST(GraphView, NoMenuWithoutState)
{
    GraphView view;
    EXPECT_EQ(view.buildContextMenu(), nullptr);
    // The command has no state to act on and must return without effect, as must an id that is no
    // command; the scale keeps its initial 100.
    view.menuCommand(2100); // nothing to toggle
    view.menuCommand(1999);
    EXPECT_EQ(view.data().ResponseScale, 100);
}

TEST(GraphView, LeftButtonDoesNothing)
{
    test::ResultsFixture f;
    auto view = test::makeGraph(&f.context, 0);
    view->ensureLayers();
    QTest::mousePress(view.get(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(view.get(), QPoint(150, 120));
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, QPoint(150, 120));
    // Both layers surviving shows that the press, drag and release caused no refresh.
    EXPECT_TRUE(view->hasBackgroundLayer());
    EXPECT_TRUE(view->hasDataLayer());
    EXPECT_EQ(view->data().AccuracyKind, 1);
}

TEST(GraphView, ScreenshotsAfterSimulatedRun)
{
    test::ResultsFixture f;
    applyPreset(f.state.Conditions, 1); // 10 minutes, progressive exposure from minute 6
    f.simulatedRecord();
    // Guards against an almost empty simulation, whose blank minutes would make the column checks
    // below fail for the wrong reason.
    ASSERT_GT(f.record->logCount(), 300);
    auto accuracy = test::makeGraph(&f.context, 0, 640, 300);
    auto response = test::makeGraph(&f.context, 1, 640, 300, 1000);
    // A new font alone leaves the old margins in place, hence the layout refresh of both views
    // afterwards.
    for (GraphView* v : {accuracy.get(), response.get()})
        v->setGraphFont(ToolFonts::font(ToolFonts::kFontSmall));
    accuracy->refresh(GraphView::kRefreshLayout);
    response->refresh(GraphView::kRefreshLayout);
    // These two images are taken before the menu commands switch the graph kinds. The pixel checks
    // at the end use them, not the later pictures.
    const QImage bars = accuracy->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage dots = response->grab().toImage().convertToFormat(QImage::Format_RGB32);
    test::saveShot(bars, QStringLiteral("graph_accuracy.png"));
    test::saveShot(dots, QStringLiteral("graph_response.png"));
    accuracy->menuCommand(2050);
    test::saveShot(accuracy->grab().toImage(), QStringLiteral("graph_mix.png"));
    response->menuCommand(2061);
    test::saveShot(response->grab().toImage(), QStringLiteral("graph_variation.png"));

    // Ten bars and ten dots, one on each column label.
    const InnerArea a = accuracy->data().innerArea();
    const InnerArea d = response->data().innerArea();
    for (int i = 0; i < 10; ++i) {
        const MinuteBin& bin = f.record->Statistics.MinuteBins[i];
        const int x = a.Left + a.Width * (2 * i + 1) / 20;
        // Compared with the background only, as the bars of the progressive minutes have another
        // colour.
        EXPECT_NE(bars.pixelColor(x, a.Bottom - 1), accuracy->data().PlotBackColor) << i;
        // Assumes each mean lies inside the scale of 1000; a larger one would be drawn as an
        // arrowhead at the top. The probe sits one pixel right of the centre, which the whisker
        // crosses.
        const int y = d.Bottom - bin.RtMean * d.Height / 1000;
        EXPECT_EQ(dots.pixelColor(x + 1, y), response->data().CorrectColor) << i;
    }
}

// A minute mean beyond the scale: an arrowhead at the top of the plot, pointing up, in place of a dot
// above the frame; of the whisker only what lies inside. The same for a variation beyond its scale.
TEST(GraphView, AValueBeyondTheScaleIsMarkedAtTheTopEdge)
{
    test::ResultsFixture f;
    SessionRecord& r = f.handRecord(180);
    r.Statistics.MinuteBins[0] = {60, 50, 1083, 150, 5, 5}; // mean above the 1-s scale, lower end inside
    r.Statistics.MinuteBins[1] = {60, 50, 1400, 200, 5, 5}; // the whole whisker above it
    r.Statistics.MinuteBins[2] = {60, 50, 500, 100, 5, 5};
    f.logTwoReactionTimesPerMinute();
    for (const int kind : {0, 1}) {
        if (kind == 1) {
            // The variation is SD divided by mean, in thousandths on its axis. The second minute
            // gives 1500 / 1400, about 1.071; the third keeps 100 / 500 = 0.2, well inside.
            r.Statistics.MinuteBins[0].RtSd = 1100; // a variation of 1.016, above the 1.000 axis
            r.Statistics.MinuteBins[1].RtSd = 1500;
        }
        auto view = test::makeGraph(&f.context, 1);
        view->menuCommand(GraphView::kResponseFirstId + kind);
        const QImage& img = view->ensureLayers();
        const InnerArea a = view->data().innerArea();
        const QColor mark = view->data().CorrectColor;
        const int cw = view->data().CharWidth;
        for (int i = 0; i < 2; ++i) {
            // Three minutes make three columns, so the centres lie at 1/6, 3/6 and 5/6 of the
            // width.
            const int x = a.Left + a.Width * (2 * i + 1) / 6;
            const std::string where = "kind " + std::to_string(kind) + " minute " + std::to_string(i + 1);
            // Searches a character's width to both sides from the image's top down to the plot's
            // first row, so a dot or cap drawn outside the frame cannot slip by.
            for (int y = 0; y <= a.Top; ++y)
                for (int dx = -cw; dx <= cw; ++dx)
                    ASSERT_NE(img.pixelColor(x + dx, y), mark) << where << " drawn above the plot at " << y;
            // The arrowhead: one pixel at its point, wider below.
            EXPECT_EQ(img.pixelColor(x, a.Top + 2), mark) << where;
            // The same offset of two pixels is empty in the tip's row and filled cw - 1 rows
            // lower, which tells an upward arrowhead from a bar or a dot.
            EXPECT_NE(img.pixelColor(x + 2, a.Top + 2), mark) << where;
            EXPECT_EQ(img.pixelColor(x + 2, a.Top + 2 + cw - 1), mark) << where;
        }
        if (kind == 0) {
            // The first minute's whisker ends inside with its lower cap; the second shows no whisker.
            const int lowerEnd = a.Bottom - 1083 * a.Height / 1000 + 150 * a.Height / 1000;
            // Mean and spread are truncated separately: in a plot 250 pixels high they give 270
            // and 37, so the lower end lies 233 above the bottom.
            EXPECT_EQ(img.pixelColor(a.Left + a.Width / 6 + cw / 2 - 1, lowerEnd), mark);
            const int x2 = a.Left + a.Width * 3 / 6;
            // The second minute's lower end, 1400 - 200 = 1200, is above the scale too. The probe
            // lies below the arrowhead, where a whisker would show if one were drawn.
            EXPECT_NE(img.pixelColor(x2, a.Top + 2 * cw + 6), mark);
        }
        // A mean inside the scale keeps its dot.
        const int x3 = a.Left + a.Width * 5 / 6;
        // The row is that of a mean of 500 for kind 0 and of a variation of 0.2, drawn as 200 of
        // 1000, for kind 1.
        EXPECT_EQ(img.pixelColor(x3, kind == 0 ? a.Bottom - 500 * a.Height / 1000
                                               : a.Bottom - 200 * a.Height / 1000),
                  mark);
        // Pictures are written only if the variable names a folder; the result of saving is not
        // checked, so it cannot fail the test.
        if (const QString pictures = qEnvironmentVariable("OWLWATCH_TEST_PICTURES"); !pictures.isEmpty())
            img.save(QDir(pictures).filePath(QStringLiteral("beyond_scale_%1.png").arg(kind)));
    }
}

} // namespace
} // namespace owl
