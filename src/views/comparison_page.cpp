#include "views/comparison_page.h"
#include "views/fitted_text.h"

#include "results/decimal_text.h"
#include "results/result_panel_texts.h"
#include "results/run_timing_check.h"
#include "results/run_timing_summary.h"
#include "settings/presets.h"
#include "views/comparison_graph.h"
#include "views/comparison_page_texts.h"
#include "wintools/tool_fonts.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace owl {

// Used for the legend swatches and passed to the graphs, so that the legend holds for both.
const QColor ComparisonPage::kEarlierColour(232, 126, 34);
const QColor ComparisonPage::kCurrentColour(38, 92, 200);

namespace {

using namespace comparison_text;

const QColor kInk(30, 30, 30);
const QColor kMuted(110, 110, 110);
const QColor kRule(200, 200, 200);
const QColor kBand(244, 246, 250);
const QColor kFlag(178, 34, 34);

// The small line under a run's legend: its range, an early end (in the flag's colour) and its file.
void paintRunLine(QPainter& p, const QRect& box, const ResultAnalysis& run, const QString& file, int smallest)
{
    const QFontMetrics fm(p.font(), p.device());
    // As the panel and the tool's text name it: the analysis area where the panel shows that.
    const QString range =
        (run.panel.Figures.Area ? QStringLiteral("分析区間 ") : QStringLiteral("集計区間 ")) +
        QString::fromStdString(run.panel.Range).remove(QLatin1Char(' ')) + QStringLiteral("  ");
    int x = box.left();
    p.setPen(kMuted);
    p.drawText(QRect(x, box.top(), box.width(), box.height()), Qt::AlignLeft | Qt::AlignTop, range);
    x += fm.horizontalAdvance(range);
    if (!run.panel.EarlyEnd.empty()) {
        const QString mark = QString::fromStdString(run.panel.EarlyEnd) + QStringLiteral("  ");
        p.setPen(kFlag);
        p.drawText(QRect(x, box.top(), box.right() - x, box.height()), Qt::AlignLeft | Qt::AlignTop, mark);
        x += fm.horizontalAdvance(mark);
        p.setPen(kMuted);
    }
    const int room = std::max(0, box.right() - x);
    drawFittedText(p, QRect(x, box.top(), room, box.height()), Qt::AlignLeft | Qt::AlignTop, file, smallest);
}

// One row of a table: texts in columns whose right edges are given (the first column left-aligned).
struct Table {
    QPainter& p;
    int left;
    int width;
    int rowHeight;
    std::vector<double> edges; // right edges as shares of the width
    int smallest;              // the least text size a cell is set in before it is narrowed

    void row(int y, const QStringList& cells, const QColor& ink, const std::vector<QColor>* colours = nullptr,
             int boldColumn = -1) const
    {
        QFont f = p.font();
        double from = 0;
        for (int i = 0; i < cells.size() && i < static_cast<int>(edges.size()); ++i) {
            f.setBold(i == boldColumn);
            p.setFont(f);
            const int x0 = left + static_cast<int>(from * width);
            const int x1 = left + static_cast<int>(edges[static_cast<std::size_t>(i)] * width);
            p.setPen(colours != nullptr ? (*colours)[static_cast<std::size_t>(i)] : ink);
            const int pad = rowHeight / 4;
            drawFittedText(p, QRect(x0 + pad, y, x1 - x0 - 2 * pad, rowHeight),
                           (i == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, cells[i], smallest);
            from = edges[static_cast<std::size_t>(i)];
        }
        f.setBold(false);
        p.setFont(f);
    }
};

// Text and rule both sit at the bottom of the rectangle. The pen is left in the rule colour, so
// callers must set their own before drawing text.
void heading(QPainter& p, const QRect& r, const QString& text)
{
    QFont f = p.font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(kInk);
    p.drawText(r, Qt::AlignLeft | Qt::AlignBottom, text);
    p.setPen(QPen(kRule, 1));
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    f.setBold(false);
    p.setFont(f);
}

// The right edges (shares of the width) of columns wide enough for their widest text, the room left
// over shared as the given edges would share it; where the texts do not fit, the given edges.
std::vector<double> fittedEdges(const QFontMetrics& fm, const std::vector<QStringList>& rows, int width,
                                int padding, const std::vector<double>& given)
{
    std::vector<int> need(given.size(), 0);
    for (const QStringList& cells : rows) {
        for (int i = 0; i < cells.size() && i < static_cast<int>(need.size()); ++i) {
            // Bold is a little wider: the verdict column may be bold.
            const int textWidth = fm.horizontalAdvance(cells[i]) * 11 / 10;
            need[static_cast<std::size_t>(i)] =
                std::max(need[static_cast<std::size_t>(i)], textWidth + padding);
        }
    }
    const int total = std::accumulate(need.begin(), need.end(), 0);
    if (width <= 0 || total > width) {
        return given;
    }
    const double spare = width - total;
    std::vector<double> edges;
    double at = 0;
    double from = 0;
    for (std::size_t i = 0; i < given.size(); ++i) {
        at += need[i] + spare * (given[i] - from);
        from = given[i];
        edges.push_back(at / width);
    }
    edges.back() = 1.0;
    return edges;
}

void swatch(QPainter& p, int x, int y, int size, const QColor& colour)
{
    p.fillRect(QRect(x, y, size, size), colour);
}

// Every size on the page follows one unit of text height, so it reads the same on a screen and on
// paper; a screen's unit keeps the smallest text (three quarters of a unit, the graphs' labels four
// fifths) at its least size.
int textUnit(const QRect& rect, bool portrait, ComparisonPage::Medium medium)
{
    const int least =
        medium == ComparisonPage::Medium::Screen ? (ComparisonPage::kScreenSmallestPixels * 4 + 2) / 3 : 10;
    return std::clamp(std::min(rect.height() / 50, rect.width() / (portrait ? 64 : 80)), least,
                      std::max(22, least));
}

int notesHeight(const QFontMetrics& metrics, int width, int u, const ComparisonPageData& data)
{
    int height = 0;
    for (const QString& line : testNotes(data))
        height += metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, line).height() + u / 6;
    return height;
}

// Above the tables: half a margin, the heading, the line on two subjects (where there is one) and the
// legend with the file names.
int headHeight(int u)
{
    return u / 2 + u * 2 + u / 3 + u * 3 + u / 3 + u * 3;
}

constexpr int kTableRows = 23; // 21 table rows, the line on the common window and the notes' heading

int screenGraphHeight(int graphWidth)
{
    return graphWidth / 2;
}

} // namespace

int ComparisonPage::screenHeight(int width)
{
    // The unit depends on the height it is given: grow the height until the page fits at its unit.
    int height = 0;
    for (int pass = 0; pass < 8; ++pass) {
        const int u = textUnit(QRect(0, 0, width, std::max(1, height)), false, Medium::Screen);
        QFont note = ToolFonts::font(ToolFonts::kFontSmall);
        note.setPixelSize(u);
        const int graphWidth = (width - 2 * u - u * 3 / 2) / 2;
        // A line more for the runs' timing summaries, which every run saved now has.
        const int needed = headHeight(u) + u + kTableRows * (u * 3 / 2) + 2 * u +
                           screenGraphHeight(graphWidth) + u +
                           // The longer notes of two subjects' runs, so either page fits.
                           notesHeight(QFontMetrics(note), width - 2 * u - 1, u, longestNotes()) + u / 2 + 1;
        if (needed <= height)
            break;
        height = needed;
    }
    return height;
}

QString ComparisonPage::testName(const TestResult& test)
{
    return QString::fromStdString(testLabel(test));
}

QImage ComparisonPage::overlaidGraph(const ComparisonPageData& data, int family, int width, int height,
                                     int fontPixels)
{
    return ComparisonGraph::draw(*data.earlier, *data.current, family, width, height, fontPixels,
                                 kEarlierColour, kCurrentColour, earlierWord(data), currentWord(data));
}

QString ComparisonPage::subjectNotice(const QString& reason)
{
    return QStringLiteral("別の人の結果かもしれない2回です") +
           (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason) +
           QStringLiteral("。変化ではなく、2回目が1回目より良好か不良かを示します。");
}

ComparisonTiming ComparisonTiming::of(const std::string& resultPath, const SessionRecord& record)
{
    const TimingSummaryCheck check = checkTimingSummaryFor(resultPath, record);
    // Half the page's width: the short line when something needs notice.
    const std::string line = check.needsNotice() ? check.panelLine() : check.line();
    return {QString::fromStdString(line), check.needsNotice()};
}

namespace {

// In the small font already set; red when the run's presentations strayed from their plan.
void paintTimingLine(QPainter& p, const QRect& r, const ComparisonTiming& timing, int smallest)
{
    if (timing.line.isEmpty())
        return;
    p.setPen(timing.notice ? QColor(170, 0, 0) : kMuted);
    drawFittedText(p, r, Qt::AlignLeft | Qt::AlignTop, timing.line, smallest);
}

// What the parts of the page share: the unit of text height, the least text size, the page's and the
// tables' edges and the height of a table row.
struct Frame {
    QFont font;
    int u = 0;
    int smallest = 0;
    int left = 0;
    int right = 0;
    int tableWidth = 0;
    int rowH = 0;
};

// The title, the line on two people where there may be two, and the legend of both runs; returns
// the y below them.
int paintHead(QPainter& p, const ComparisonPageData& data, const Frame& f, int y)
{
    const QFont& font = f.font;
    const int u = f.u;
    const int left = f.left;
    const int right = f.right;
    const int smallest = f.smallest;
    // Heading and legend.
    QFont titleFont = font;
    titleFont.setPixelSize(u * 3 / 2);
    titleFont.setBold(true);
    p.setFont(titleFont);
    p.setPen(kInk);
    const QString task = QString::fromStdString(presetName(data.current->record.Conditions.CondType));
    drawFittedText(p, QRect(left, y, right - left, u * 2), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromUtf8(comparisonTitle(data.sameSubject)) + QStringLiteral("  ") + task,
                   smallest);
    p.setFont(font);
    y += u * 2 + u / 3;
    // Runs that may be of two people say so before anything else, with why (on two lines at most).
    if (!data.sameSubject) {
        QFont bold = font;
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(kFlag);
        const QString notice = ComparisonPage::subjectNotice(data.subjectReason);
        const QRect room(left, y, right - left, u * 3);
        const QRect used = p.boundingRect(room, Qt::TextWordWrap, notice);
        p.drawText(room, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, notice);
        p.setFont(font);
        y += std::min(used.height(), room.height()) + u / 3;
    }
    const int sw = u * 4 / 5;
    int x = left;
    const QFontMetrics fm(font);
    const bool timingLines = !data.earlierTiming.line.isEmpty() || !data.currentTiming.line.isEmpty();
    for (const auto& [colour, label, file, run, timing] :
         {std::tuple{ComparisonPage::kEarlierColour,
                     earlierWord(data) + QStringLiteral("  ") + startText(*data.earlier), data.earlierFile,
                     data.earlier, &data.earlierTiming},
          std::tuple{ComparisonPage::kCurrentColour,
                     currentWord(data) + QStringLiteral("  ") + startText(*data.current), data.currentFile,
                     data.current, &data.currentTiming}}) {
        swatch(p, x, y + (u * 3 / 2 - sw) / 2, sw, colour);
        p.setPen(kInk);
        drawFittedText(p, QRect(x + sw + u / 3, y, right - x - sw - u / 3, u * 3 / 2),
                       Qt::AlignLeft | Qt::AlignVCenter, label, smallest);
        QFont small = font;
        small.setPixelSize(std::max(smallest, u * 3 / 4));
        p.setFont(small);
        paintRunLine(p, QRect(x + sw + u / 3, y + u * 3 / 2, (right - left) / 2 - sw - u, u), *run, file,
                     smallest);
        paintTimingLine(p, QRect(x + sw + u / 3, y + u * 5 / 2, (right - left) / 2 - sw - u, u), *timing,
                        smallest);
        p.setFont(font);
        x += (right - left) / 2;
    }
    return y + u * 3 + (timingLines ? u : 0);
}

// The result panel's figures of both runs, each over its own window; returns the y below them.
int paintPanelTable(QPainter& p, const ComparisonPageData& data, const Frame& f, int y)
{
    const int left = f.left;
    const int tableWidth = f.tableWidth;
    const int rowH = f.rowH;
    const int u = f.u;
    const int smallest = f.smallest;
    // Each run's own figures stay in the panel's table; where the windows differ, the heading says so.
    const QString ownWindows =
        data.comparison.window.differs
            ? QStringLiteral("%1 %2・%3 %4")
                  .arg(earlierWord(data), QString::fromStdString(ownWindowText(*data.earlier)),
                       currentWord(data), QString::fromStdString(ownWindowText(*data.current)))
            : QString();
    const QString panelHeading =
        ownWindows.isEmpty()
            ? QStringLiteral("結果パネルの値（見逃し・お手つきは全提示に対する％の1分ごとの平均）")
            : QStringLiteral("結果パネルの値（各回の集計区間のまま）");
    heading(p, QRect(left, y, tableWidth, rowH), panelHeading);
    // Why a figure reads "....", at the heading's right, for either run, in the room the heading leaves.
    QFont bold = p.font();
    bold.setBold(true);
    const int reasonRoom = tableWidth - QFontMetrics(bold, p.device()).horizontalAdvance(panelHeading) - u;
    QStringList missing;
    if (!ownWindows.isEmpty())
        missing << ownWindows;
    for (const ResultAnalysis* run : {data.earlier, data.current})
        if (!run->panel.MissingNote.empty() &&
            !missing.contains(QString::fromStdString(run->panel.MissingNote)))
            missing << QString::fromStdString(run->panel.MissingNote);
    if (!missing.isEmpty()) {
        p.setPen(kMuted);
        drawFittedText(
            p, QRect(left + tableWidth - std::max(0, reasonRoom), y, std::max(0, reasonRoom), rowH - 2),
            Qt::AlignRight | Qt::AlignBottom, missing.join(QStringLiteral("　")), smallest);
    }
    y += rowH + u / 4;
    const Table panel{p, left, tableWidth, rowH, {0.46, 0.64, 0.82, 1.0}, smallest};
    panel.row(y, {QString(), earlierWord(data), currentWord(data), QStringLiteral("差")}, kMuted);
    y += rowH;
    bool shade = false;
    for (const PanelFigureComparison& f : data.comparison.panel) {
        if (shade) {
            p.fillRect(QRect(left, y, tableWidth, rowH), kBand);
        }
        shade = !shade;
        panel.row(y,
                  {QString::fromUtf8(f.label), QString::fromStdString(f.a).trimmed(),
                   QString::fromStdString(f.b).trimmed(), number(f.diff, f.decimals, true)},
                  kInk);
        y += rowH;
    }
    return y + u / 2;
}

// The measures and their tests, over the common window, which the line above the table names;
// returns the y below them.
int paintMeasuresTable(QPainter& p, const ComparisonPageData& data, const Frame& f, int y)
{
    const QFont& font = f.font;
    const int left = f.left;
    const int tableWidth = f.tableWidth;
    const int rowH = f.rowH;
    const int u = f.u;
    const int smallest = f.smallest;
    heading(
        p, QRect(left, y, tableWidth, rowH),
        QStringLiteral("指標と検定 (差 = %1 − %2、95%信頼区間)").arg(currentWord(data), earlierWord(data)));
    y += rowH + u / 4;
    // The window the measures and tests are over: the part both runs covered where theirs differ.
    {
        const std::string common = commonWindowText(data.comparison, *data.earlier, *data.current);
        QFont bold = font;
        bold.setBold(!common.empty());
        p.setFont(bold);
        p.setPen(common.empty() ? kMuted : kFlag);
        const QString text =
            common.empty()
                ? QStringLiteral("両方の回の集計区間 %1の提示から")
                      .arg(QString::fromStdString(measuresWindowText(
                          measuresWindow(data.earlier->measures.WindowFrom, data.earlier->measures.WindowTo,
                                         data.earlier->record.Conditions, data.earlier->panel.Length))))
                : QString::fromStdString(common) + QStringLiteral("(長い方の回のそれより後は比べていません)");
        drawFittedText(p, QRect(left, y, tableWidth, rowH), Qt::AlignLeft | Qt::AlignVCenter, text, smallest);
        p.setFont(font);
        y += rowH;
    }
    const QStringList measuresHeader = {QString(),
                                        earlierWord(data),
                                        currentWord(data),
                                        QStringLiteral("差"),
                                        QStringLiteral("95%CI"),
                                        data.sameSubject ? QStringLiteral("向き") : QStringLiteral("2回目は"),
                                        QStringLiteral("検定"),
                                        QStringLiteral("p"),
                                        QStringLiteral("判定")};
    std::vector<QStringList> measureRows;
    for (const MeasureComparison& m : data.comparison.measures) {
        measureRows.push_back(measureCells(data, m));
    }
    std::vector<QStringList> allRows = measureRows;
    allRows.push_back(measuresHeader);
    // On a narrow page the table's text gets a little smaller rather than cut short.
    const std::vector<double> givenEdges = {0.20, 0.27, 0.34, 0.41, 0.54, 0.65, 0.79, 0.86, 1.0};
    QFont measuresFont = font;
    std::vector<double> edges = givenEdges;
    for (int px = u; px >= std::max(smallest, u * 3 / 4); --px) {
        measuresFont.setPixelSize(px);
        edges = fittedEdges(QFontMetrics(measuresFont), allRows, tableWidth, rowH / 2, givenEdges);
        if (edges != givenEdges) {
            break;
        }
    }
    p.setFont(measuresFont);
    const Table measures{p, left, tableWidth, rowH, edges, smallest};
    measures.row(y, measuresHeader, kMuted);
    y += rowH;
    bool shade = false;
    for (std::size_t i = 0; i < measureRows.size(); ++i) {
        const MeasureComparison& m = data.comparison.measures[i];
        if (shade) {
            p.fillRect(QRect(left, y, tableWidth, rowH), kBand);
        }
        shade = !shade;
        const QColor verdictColour = m.test && m.beyondChance() ? kFlag : kMuted;
        const std::vector<QColor> colours = {kInk, kInk,   kInk, kInk,         kMuted,
                                             kInk, kMuted, kInk, verdictColour};
        measures.row(y, measureRows[i], kInk, &colours,
                     m.beyondChance() ? 8 : -1); // a flag in bold, found at a glance
        y += rowH;
    }
    p.setFont(font);
    return y;
}

// What the tests are, and why a row has none, to the page's foot.
void paintNotes(QPainter& p, const QStringList& lines, const Frame& f, const QRect& rect, int y)
{
    const int u = f.u;
    const int left = f.left;
    const int right = f.right;
    const int rowH = f.rowH;
    const int margin = u;
    QFont note = f.font;
    note.setPixelSize(u);
    heading(p, QRect(left, y, right - left, rowH), QStringLiteral("検定について"));
    y += rowH + u / 4;
    p.setFont(note);
    p.setPen(kInk);
    const int lineGap = u / 6;
    for (const QString& line : lines) {
        const QRect bounds =
            p.boundingRect(QRect(left, y, right - left, rect.bottom() - y), Qt::TextWordWrap, line);
        if (bounds.bottom() > rect.bottom() - margin / 2) {
            break;
        }
        p.drawText(QRect(left, y, right - left, bounds.height()), Qt::TextWordWrap | Qt::AlignLeft, line);
        y += bounds.height() + lineGap;
    }
}

} // namespace

void ComparisonPage::paint(QPainter& p, const QRect& rect, const ComparisonPageData& data, Medium medium)
{
    if (data.earlier == nullptr || data.current == nullptr) {
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(rect, Qt::white);

    // A sheet taller than wide (a printed A4 sheet) puts the graphs below the tables, side by side.
    const bool portrait = medium == Medium::Paper && rect.height() > rect.width();
    const int u = textUnit(rect, portrait, medium);
    const int smallest = medium == Medium::Screen ? kScreenSmallestPixels : 8;
    QFont font = ToolFonts::font(ToolFonts::kFontSmall);
    font.setPixelSize(u);
    p.setFont(font);
    const int margin = u;
    const int left = rect.left() + margin;
    const int right = rect.right() - margin;
    int y = rect.top() + margin / 2;

    Frame frame{font, u, smallest, left, right, 0, 0};
    y = paintHead(p, data, frame, y);

    // Tables on the left, graphs on the right; on a portrait sheet, and on a screen, where the text
    // keeps its size and the tables need the whole width, the graphs go below the tables.
    const bool stacked = portrait || medium == Medium::Screen;
    const int gap = u * 3 / 2;
    const int tableWidth = stacked ? right - left : (right - left) * 70 / 100;
    const int graphLeft = stacked ? left : left + tableWidth + gap;
    const int graphWidth = stacked ? (right - left - gap) / 2 : right - graphLeft;
    // Below the tables, the graphs are about as high as three quarters of their width on paper, half
    // of it on a screen (which scrolls to them).
    const int reservedGraphHeight =
        portrait ? graphWidth * 3 / 4 + u : (stacked ? screenGraphHeight(graphWidth) + u : 0);
    // The notes below the tables, measured first so that the rows grow only into the room left.
    QFont note = font;
    note.setPixelSize(u);
    const QStringList lines = testNotes(data);
    const int notesHeight = owl::notesHeight(QFontMetrics(note, p.device()), right - left, u, data);
    // The table rows, their gaps (about 2 units), the notes' heading (a row) and the notes.
    const int rowH =
        std::clamp((rect.bottom() - margin / 2 - y - 2 * u - notesHeight - reservedGraphHeight) / kTableRows,
                   u * 3 / 2, u * 2);
    const int top = y;

    frame.tableWidth = tableWidth;
    frame.rowH = rowH;
    y = paintPanelTable(p, data, frame, y);
    y = paintMeasuresTable(p, data, frame, y);
    int tablesBottom = y;

    // Beside the tables the graphs fill their height; below them, the room the notes leave.
    const int graphHeight =
        portrait  ? std::clamp(rect.bottom() - margin / 2 - tablesBottom - 2 * u - rowH - notesHeight,
                               graphWidth / 2, graphWidth)
        : stacked ? screenGraphHeight(graphWidth)
                  : (tablesBottom - top - u) / 2;
    const int graphTop = stacked ? tablesBottom + u : top;
    // Drawn at the device's resolution, so a printed page's graphs are as sharp as its text.
    const qreal scale = std::clamp(std::max(p.deviceTransform().m11(), p.deviceTransform().m22()), 1.0, 4.0);
    for (int family = 0; family < 2; ++family) {
        QImage graph = overlaidGraph(data, family, qRound(graphWidth * scale), qRound(graphHeight * scale),
                                     qRound(u * scale));
        graph.setDevicePixelRatio(scale);
        const QPoint at = stacked ? QPoint(graphLeft + family * (graphWidth + gap), graphTop)
                                  : QPoint(graphLeft, top + family * (graphHeight + u));
        p.drawImage(QRect(at, QSize(graphWidth, graphHeight)), graph);
    }
    if (stacked) {
        tablesBottom = graphTop + graphHeight;
    }

    paintNotes(p, lines, frame, rect, tablesBottom + u / 2);
    p.restore();
}

} // namespace owl
