#include "report/report_document.h"
#include "report/report_graph.h"
#include "report/run_report.h"
#include "report/run_report_page.h"
#include "views/graph_control_data.h"
#include "views/result_table_painter.h"
#include "views/view_fixture.h"
#include "wintools/tool_fonts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include <cstdlib>
#include <tuple>

namespace owl {
namespace {

struct GraphCase {
    const char* name;
    int totalTaskTime;
    std::uint32_t reverse;
    std::uint16_t accuracyKind;
    std::uint16_t responseKind;
    std::int32_t responseScale; // the screen's scale, which the report does not take
    bool showMean;              // the screen's value labels, which the report shows anyway
    int sheets;
    bool placed = false;      // with the reference group's section, which must still leave one sheet
    const char* message = ""; // the placement's message, on a line of its own
};

// A placement in a band of 40 runs for every measure.
ReportNorms placement(const char* message = "")
{
    NormsLookup lookup;
    lookup.Message = message;
    lookup.matched = true;
    lookup.Band = {8, 9};
    lookup.Sex = "F";
    lookup.Runs = 40;
    for (const MeasureInfo& info : runMeasures())
        lookup.Scores.push_back({&info, 1.0, 40, 1.0, 0.5, 0.0, 50.0, "50", "", "", "平均と同じ"});
    return {QStringLiteral("NORMS.json"), lookup, {}};
}

QImage sheetImage(const ReportDocument& document, int index)
{
    // The image has the sheet's own size, so a rectangle from graphRect() can be cut out of it
    // without scaling. A new QImage is uninitialised, hence the white fill.
    QImage image(ReportSheet::kWidth, ReportSheet::kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    document.paintSheet(p, index, image.size());
    return image;
}

int differingPixels(const QImage& a, const QImage& b)
{
    // Images of different size can never count as equal: the result is one more than the pixels of
    // a, so it is above 0 even when a is empty.
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

// The graphs of the printed page are those the screen draws for the same record at the same size:
// the same drawing code, not a picture of the widget.
TEST(RunReportPage, GraphsEqualTheScreensDrawingOfTheSameRecord)
{
    const GraphCase cases[] = {
        {"ten minutes", 600, 0, 1, 0, 0, true, 1},
        {"reversed, outcome mix and variation", 600, 1, 0, 1, 0, true, 1},
        {"no means, 1.5 s scale", 360, 0, 3, 0, 1500, false, 1},
        {"twenty minutes, the table continues", 1200, 0, 2, 0, 2000, true, 2},
        {"ten minutes beside the reference group", 600, 0, 1, 0, 0, true, 1, true},
        {"reversed beside the reference group", 600, 1, 0, 1, 0, true, 1, true},
        {"beside a small group's warning", 600, 0, 1, 0, 0, true, 1, true,
         "参照群が少なすぎます。中断: 最後の提示 197 秒（予定 600 "
         "秒）。短い集計区間の値を参照群と比べています"},
    };
    for (const GraphCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResultsFixture f;
        f.state.Conditions.TotalTaskTime = c.totalTaskTime;
        f.state.Conditions.PositionNum = 3;
        f.state.Conditions.TargetAppear = 500;
        f.state.Conditions.TargetInterval = 1000;
        f.state.Conditions.TargetRandom = 50;
        f.state.Conditions.TargetRate = 40;
        f.state.Conditions.ReverseTarget = c.reverse;
        f.simulatedRecord(11);
        ReportGraphChoice choice{c.accuracyKind, c.responseKind, c.responseScale, c.showMean};

        ReportDocument document(ToolFonts::japaneseFamily());
        RunReport report = makeRunReport(*f.record, QStringLiteral("x.OWL"), false, choice);
        if (c.placed)
            report.norms = placement(c.message);
        auto owned = std::make_unique<RunReportPage>(std::move(report));
        const RunReportPage& page = *owned;
        document.addPage(std::move(owned));
        EXPECT_EQ(document.sheetCount(), c.sheets);
        const QImage sheet = sheetImage(document, 0);
        if (c.placed && std::getenv("OWLWATCH_SCREENSHOT_DIR") != nullptr)
            test::saveShot(sheet, QStringLiteral("report-placed-%1.png").arg(c.reverse));

        // The scale and the labels are the run's, whatever the screen showed.
        EXPECT_EQ(page.report().graphs.ResponseScale, GraphView::scaleForRun(&page.report().record));
        EXPECT_TRUE(page.report().graphs.ShowRespMean);
        // The screen's state for the same record: the main window's graph views as they first show it.
        AppState state;
        state.Conditions.ShowRespMean = 1;
        state.HasResult = 1;
        ViewContext context{&state, const_cast<SessionRecord*>(&page.report().record)};
        for (int family : {0, 1}) {
            SCOPED_TRACE(family);
            const QRect rect = page.graphRect(family, document.sheet());
            ASSERT_TRUE(QRect(0, 0, ReportSheet::kWidth, ReportSheet::kHeight).contains(rect));
            GraphView view;
            view.setGraphFont(RunReportPage::graphFont(document.sheet()));
            view.attachState(&context);
            view.setOption(GraphView::kOptionFamily, family);
            view.setOption(GraphView::kOptionResponseScale, c.responseScale);
            view.setScaleFromRun(true);
            view.menuCommand(family == 0 ? GraphView::kAccuracyFirstId + c.accuracyKind
                                         : GraphView::kResponseFirstId + c.responseKind);
            view.resize(rect.size());
            const QImage screen = view.ensureLayers().copy(0, 0, rect.width(), rect.height());
            const QImage printed = sheet.copy(rect);
            const int differing = differingPixels(screen.convertToFormat(QImage::Format_RGB32), printed);
            EXPECT_EQ(differing, 0);
            if (differing != 0) {
                test::saveShot(screen, QStringLiteral("report-graph-screen-%1.png").arg(family));
                test::saveShot(printed, QStringLiteral("report-graph-printed-%1.png").arg(family));
            }
            // Both hold a drawn graph, not two empty areas.
            int blue = 0;
            for (int y = 0; y < printed.height(); ++y)
                for (int x = 0; x < printed.width(); ++x)
                    blue += printed.pixel(x, y) == qRgb(0, 0, 255) ? 1 : 0;
            EXPECT_GT(blue, 20);
        }
    }
}

// A run printed by the program just after it ended (with the screen's scale and switches of the
// moment) and printed again later (by the tool, with the defaults) draws the same two graphs.
TEST(RunReportPage, TwoPrintsOfOneRunDrawTheSameGraphs)
{
    test::ResultsFixture f;
    f.state.Conditions.TotalTaskTime = 360;
    f.state.Conditions.PositionNum = 3;
    f.state.Conditions.TargetAppear = 500;
    f.state.Conditions.TargetInterval = 1000;
    f.simulatedRecord(5);
    const ReportSheet sheet{ToolFonts::japaneseFamily()};
    const QRect target(0, 0, 480, 300);
    auto graph = [&](const ReportGraphChoice& choice, int family) {
        const RunReport report = makeRunReport(*f.record, QStringLiteral("x.OWL"), false, choice);
        QImage image(target.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        paintReportGraph(p, target, family, report, sheet);
        return image;
    };
    for (int family : {0, 1}) {
        SCOPED_TRACE(family);
        EXPECT_EQ(differingPixels(graph(ReportGraphChoice{1, 0, 5000, false}, family), graph({}, family)), 0);
        EXPECT_EQ(differingPixels(graph(ReportGraphChoice{1, 0, 500, true}, family), graph({}, family)), 0);
    }
}

TEST(RunReportPage, MaskedFileNamesHideTheIdAndTheComputer)
{
    struct Case {
        const char* name;
        bool identity;
        const char* shown;
    };
    const Case cases[] = {
        {"LAB7ZQX-4711-2026-01010900.OWL", false, "＊＊＊-2026-01010900.OWL"},
        {"ZQX-4711-2026-01010900-3.owl", false, "＊＊＊-2026-01010900-3.owl"},
        {"LAB7ZQX-4711-2026-01010900.OWL", true, "LAB7ZQX-4711-2026-01010900.OWL"},
        {"renamed.OWL", false, "renamed.OWL"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shownFileName(QString::fromUtf8(c.name), c.identity), QString::fromUtf8(c.shown)) << c.name;
}

// The printed minute table, whole or continued: the header and every row at the full row height, so
// the digits keep their margin from the lines.
TEST(RunReportPage, EveryMinuteRowOfThePrintedTableHasItsWholeHeight)
{
    constexpr int kRowHeight = 21;
    for (const auto& [rowCount, firstRow, rows] :
         {std::tuple{10, 0, 10}, {30, 0, 24}, {30, 24, 6}, {1, 0, 1}}) {
        const ResultTableGeometry g = ResultTablePainter::geometry(
            ResultTablePainter::fullLayout(0, 0, 700, 1, kRowHeight, rowCount, firstRow, rows));
        EXPECT_EQ(g.headerBottom - g.headerTop + 1, kRowHeight);
        ASSERT_EQ(static_cast<int>(g.rows.size()), rows) << rowCount << " from " << firstRow;
        for (const auto& [top, bottom] : g.rows)
            EXPECT_EQ(bottom - top + 1, kRowHeight) << rowCount << " from " << firstRow << " row at " << top;
    }
}

// The printed reaction-time graph marks a mean beyond its scale as the screen does: at the top of
// the plot, nothing of it above the frame beside the title.
TEST(RunReportPage, AMeanBeyondThePrintedScaleStaysInsideThePlot)
{
    test::ResultsFixture f;
    SessionRecord& record = f.handRecord(180);
    f.logTwoReactionTimesPerMinute();
    RunReport report = makeRunReport(record, QStringLiteral("x.OWL"), false);
    report.record.Statistics.MinuteBins[0] = {60, 50, 1083, 150, 5, 5};
    report.graphs.ResponseKind = 0;
    report.graphs.ResponseScale = 1000;
    const ReportSheet sheet{ToolFonts::japaneseFamily()};
    const QRect target(0, 0, 360, 260);
    QImage image(target.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        paintReportGraph(p, target, 1, report, sheet);
    }
    GraphControlData d;
    d.Family = GraphControlData::kResponseFamily;
    d.ResponseScale = 1000;
    d.setFont(reportGraphFont(sheet));
    d.computeMargins();
    d.setPlotRect(target.width(), target.height(), 0);
    const InnerArea a = d.innerArea();
    const int x = a.Left + a.Width / 6;
    int above = 0;
    for (int y = 0; y <= a.Top; ++y)
        for (int dx = -d.CharWidth; dx <= d.CharWidth; ++dx)
            above += image.pixelColor(x + dx, y) == d.CorrectColor ? 1 : 0;
    EXPECT_EQ(above, 0);
    EXPECT_EQ(image.pixelColor(x, a.Top + 2), d.CorrectColor) << "the arrowhead's point";
    if (const QString pictures = qEnvironmentVariable("OWLWATCH_TEST_PICTURES"); !pictures.isEmpty())
        image.save(QDir(pictures).filePath(QStringLiteral("report_beyond_scale.png")));
}

} // namespace
} // namespace owl
