#include "views/comparison_graph.h"
#include "views/comparison_page.h"

#include "results/measures.h"
#include "results/result_file_writer.h"
#include "results/result_panel_texts.h"
#include "results/run_timing_summary.h"
#include "results/statistics.h"
#include "session/run_simulation.h"
#include "session/scripted_responder.h"
#include "session/session_record_ops.h"
#include "settings/presets.h"

#include <QFile>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace owl {
namespace {

// A run of preset 2 simulated by the engine, analysed as a stored file would be.
ResultAnalysis simulatedRun(std::uint64_t seed, double rtMean, StartStamp start,
                            std::optional<double> endKeyAfterMs = std::nullopt)
{
    TaskConditions conditions;
    applyPreset(conditions, 2);
    SubjectInfo subject;
    subject.AgeYear = 9;
    auto record = createSessionRecord(conditions, subject, start);
    SimulationOptions options;
    options.Setup.Conditions = conditions;
    options.Setup.Seed = static_cast<std::uint32_t>(seed);
    options.EndKeyAfterMs = endKeyAfterMs;
    ResponderProfile profile;
    profile.Seed = seed;
    profile.RtMeanMs = rtMean;
    ScriptedResponder responder(profile);
    simulateRun(options, record.get(), responder);
    ResultAnalysis run;
    run.record = *record;
    computeStatistics(run.record);
    summariseMinutes(run.record);
    run.panel = resultPanelTexts(&run.record, true);
    run.measures = computeMeasures(run.record);
    return run;
}

// Counts exact matches only, so pixels blended by antialiasing are left out.
int countColour(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += image.pixelColor(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

ComparisonPageData pageData(const ResultAnalysis& earlier, const ResultAnalysis& current)
{
    ComparisonPageData data;
    data.earlier = &earlier;
    data.current = &current;
    data.comparison = compareRuns(earlier, current);
    data.earlierFile = QStringLiteral("LAB7S1-2026-01050900.OWL");
    data.currentFile = QStringLiteral("LAB7S1-2026-02050900.OWL");
    return data;
}

QImage render(const ResultAnalysis& earlier, const ResultAnalysis& current, int width, int height)
{
    const ComparisonPageData data = pageData(earlier, current);
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    ComparisonPage::paint(p, image.rect(), data);
    return image;
}

TEST(ComparisonPage, OverlaysBothRunsInTheirColoursAndFlagsInRed)
{
    const ResultAnalysis earlier = simulatedRun(11, 400, {2026, 1, 5, 9, 0, 0});
    const ResultAnalysis slower = simulatedRun(12, 520, {2026, 2, 5, 9, 0, 0});
    for (int family = 0; family < 2; ++family) {
        const QImage graph =
            ComparisonGraph::draw(earlier, slower, family, 520, 260, 14, ComparisonPage::kEarlierColour,
                                  ComparisonPage::kCurrentColour);
        // More than the legend's box: the bars or the dots of every minute.
        const int legend = 10 * 10;
        EXPECT_GT(countColour(graph, ComparisonPage::kEarlierColour), legend + 10 * 9) << family;
        EXPECT_GT(countColour(graph, ComparisonPage::kCurrentColour), legend + 10 * 9) << family;
    }
    // 400 + 80 ms SD at most reaches under 1 s; 520 ms still under 1 s: the axis tops at 1000 ms.
    EXPECT_EQ(ComparisonGraph::responseScale(earlier, slower), 1000);

    const QColor flag(178, 34, 34);
    const QImage flagged = render(earlier, slower, 1200, 820);
    EXPECT_GT(countColour(flagged, flag), 20);
    // A run compared with itself has no differences, so no red may appear. This also shows that
    // the red counted above comes from flags and not from the page's fixed parts.
    const QImage same = render(earlier, earlier, 1200, 820);
    EXPECT_EQ(countColour(same, flag), 0);

    // Saves the pages for viewing when the variable is set; no check depends on it.
    if (const char* dir = std::getenv("OWLWATCH_SCREENSHOT_DIR")) {
        flagged.save(QString::fromLocal8Bit(dir) + QStringLiteral("/comparison-1200.png"));
        render(earlier, slower, 1180, 640)
            .save(QString::fromLocal8Bit(dir) + QStringLiteral("/comparison-small.png"));
    }
}

// A run ended early says so in its legend, with its range ending where it did.
TEST(ComparisonPage, AnEarlyEndIsMarkedInTheLegend)
{
    const ResultAnalysis early = simulatedRun(11, 400, {2026, 1, 5, 9, 0, 0}, 132'000.0);
    const ResultAnalysis whole = simulatedRun(11, 400, {2026, 2, 5, 9, 0, 0});
    ASSERT_FALSE(early.panel.EarlyEnd.empty());
    ASSERT_TRUE(whole.panel.EarlyEnd.empty());
    // The mark's red text, antialiased: pixels clearly red.
    const auto legendFlag = [](const QImage& page) {
        int n = 0;
        for (int y = 0; y < page.height() / 10; ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                n += c.red() > 140 && c.green() < 110 && c.blue() < 110 ? 1 : 0;
            }
        return n;
    };
    for (const QSize size : {QSize(1280, 720), QSize(794, 1123)}) {
        SCOPED_TRACE(size.width());
        const QImage marked = render(early, whole, size.width(), size.height());
        EXPECT_GT(legendFlag(marked), 20);
        EXPECT_EQ(legendFlag(render(whole, whole, size.width(), size.height())), 0);
        if (const char* dir = std::getenv("OWLWATCH_SCREENSHOT_DIR"))
            marked.save(QString::fromLocal8Bit(dir) +
                        QStringLiteral("/comparison-early-%1.png").arg(size.width()));
    }
}

// A paint device that keeps what text is drawn and at what size, and nothing else.
class TextRecorder : public QPaintDevice, public QPaintEngine {
public:
    TextRecorder(int width, int height) : QPaintEngine(AllFeatures), m_width(width), m_height(height) {}
    QPaintEngine* paintEngine() const override { return const_cast<TextRecorder*>(this); }
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override
    {
        texts.push_back({item.text(), item.font().pixelSize(), at});
    }
    Type type() const override { return User; }

    struct Drawn {
        QString text;
        int pixels;
        QPointF at;
    };
    std::vector<Drawn> texts;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return m_width;
        case PdmHeight:
            return m_height;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(m);
        }
    }

private:
    int m_width;
    int m_height;
};

// At the widths a 1280 x 720 and a 1920 x 1080 screen give the comparison window, the screen page
// keeps every text at 9 pt or more and needs more height than a 720-line screen has, so it scrolls;
// at the height it asks for, everything down to the last note is drawn.
TEST(ComparisonPage, OnAScreenNoTextShrinksBelowNinePointsAndThePageScrollsInstead)
{
    const ResultAnalysis earlier = simulatedRun(11, 400, {2026, 1, 5, 9, 0, 0});
    const ResultAnalysis current = simulatedRun(12, 520, {2026, 2, 5, 9, 0, 0});
    const ComparisonPageData data = pageData(earlier, current);
    for (const int width : {1150, 1180}) {
        const int height = ComparisonPage::screenHeight(width);
        EXPECT_GT(height, 720 - 160) << "a 1280 x 720 window cannot show it whole";
        TextRecorder device(width, height);
        {
            QPainter p(&device);
            ComparisonPage::paint(p, QRect(0, 0, width, height), data, ComparisonPage::Medium::Screen);
        }
        ASSERT_FALSE(device.texts.empty());
        bool lastNote = false, fileNames = false;
        for (const TextRecorder::Drawn& t : device.texts) {
            EXPECT_GE(t.pixels, ComparisonPage::kScreenSmallestPixels) << t.text.toStdString();
            EXPECT_LE(t.at.y(), height) << t.text.toStdString();
            lastNote = lastNote || t.text.contains(QStringLiteral("ではありません。"));
            fileNames = fileNames || t.text.contains(QStringLiteral("2026-02050900"));
        }
        EXPECT_TRUE(lastNote) << width;
        EXPECT_TRUE(fileNames) << width;
        if (const char* dir = std::getenv("OWLWATCH_SCREENSHOT_DIR")) {
            QImage shown(width, height, QImage::Format_RGB32);
            shown.fill(Qt::white);
            QPainter p(&shown);
            ComparisonPage::paint(p, shown.rect(), data, ComparisonPage::Medium::Screen);
            shown.save(QString::fromLocal8Bit(dir) + QStringLiteral("/comparison-screen-%1.png").arg(width));
        }
    }
}

// On a window narrower than the page was laid out for, a line that does not fit is set smaller, then
// narrowed, never cut: the common window's line and the file names are drawn whole, with no "…",
// and no text goes under the screen's least size.
TEST(ComparisonPage, ALineTooLongForANarrowWindowIsDrawnWholeNeverCut)
{
    const ResultAnalysis early = simulatedRun(11, 400, {2026, 2, 5, 9, 0, 0}, 200'000.0);
    const ResultAnalysis whole = simulatedRun(12, 400, {2026, 1, 5, 9, 0, 0});
    ComparisonPageData data = pageData(whole, early);
    data.currentFile = QStringLiteral("LAB7-A-LONG-TESTING-COMPUTER-NAME-S1-2026-02050900.OWL");
    ASSERT_TRUE(data.comparison.window.differs);
    const QString common = QString::fromStdString(commonWindowText(data.comparison, whole, early));
    for (const int width : {700, 1150}) {
        SCOPED_TRACE(width);
        const int height = ComparisonPage::screenHeight(width);
        TextRecorder device(width, height);
        {
            QPainter p(&device);
            ComparisonPage::paint(p, QRect(0, 0, width, height), data, ComparisonPage::Medium::Screen);
        }
        // A line may reach the device as several items (one per script): read in order, joined.
        QString drawn;
        for (const TextRecorder::Drawn& t : device.texts) {
            EXPECT_FALSE(t.text.contains(QChar(0x2026))) << t.text.toStdString();
            EXPECT_GE(t.pixels, ComparisonPage::kScreenSmallestPixels) << t.text.toStdString();
            drawn += t.text;
        }
        EXPECT_TRUE(drawn.contains(common + QStringLiteral("(長い方の回のそれより後は比べていません)")))
            << drawn.toStdString();
        EXPECT_TRUE(drawn.contains(data.currentFile)) << drawn.toStdString();
    }
}

} // namespace
} // namespace owl

namespace owl {
namespace {

// The comparison page's timing line of each run: the summary when it is that run's, else why not,
// as a notice; never a figure of a summary that is not the run's.
TEST(ComparisonPageTiming, SaysASummaryThatCannotBeReadOrIsNotTheRunsAsSuch)
{
    QTemporaryDir dir;
    const ResultAnalysis run = simulatedRun(5, 420, {2026, 1, 5, 9, 0, 0});
    const std::string file = dir.filePath(QStringLiteral("LAB7S1-2026-01050900.OWL")).toStdString();
    ASSERT_TRUE(writeResultFile(run.record, file, true).ok);
    EXPECT_TRUE(ComparisonTiming::of(file, run.record).line.isEmpty()) << "a run kept without a summary";

    RunTimingSummary s;
    s.Presentation = kFrameLocked;
    s.Integrity.Presentations = static_cast<std::uint32_t>(run.record.logCount());
    s.Integrity.WorstTrialNo = 3;
    s.Integrity.WorstDeviationMs = 4.0;
    ASSERT_EQ(writeTimingSummaryFor(file, s), "");
    ComparisonTiming timing = ComparisonTiming::of(file, run.record);
    EXPECT_FALSE(timing.notice);
    EXPECT_TRUE(timing.line.startsWith(QStringLiteral("タイミング: 全 "))) << timing.line.toStdString();

    s.Integrity.Presentations += 1000;
    s.Integrity.Irregular = 1000;
    s.Run.clear();
    ASSERT_EQ(writeTimingSummaryFor(file, s), "");
    timing = ComparisonTiming::of(file, run.record);
    EXPECT_TRUE(timing.notice);
    EXPECT_TRUE(timing.line.startsWith(QStringLiteral("タイミングの記録がこの結果と一致しません（")))
        << timing.line.toStdString();

    const std::string summary = timingSummaryPathFor(file);
    ASSERT_TRUE(QFile::remove(QString::fromStdString(summary)));
    ASSERT_EQ(::mkfifo(summary.c_str(), 0600), 0);
    timing = ComparisonTiming::of(file, run.record);
    EXPECT_TRUE(timing.notice);
    EXPECT_EQ(
        timing.line,
        QStringLiteral("タイミングの記録を読めません（名前付きパイプで、ふつうのファイルではありません）"));
}

} // namespace
} // namespace owl
