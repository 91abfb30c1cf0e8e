#include "views/comparison_page.h"

#include "results/run_timing_summary.h"
#include "settings/presets.h"
#include "views/comparison_graph.h"
#include "wintools/tool_fonts.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace owl {

const QColor ComparisonPage::kEarlierColour(232, 126, 34);
const QColor ComparisonPage::kCurrentColour(38, 92, 200);

namespace {

const QColor kInk(30, 30, 30);
const QColor kMuted(110, 110, 110);
const QColor kRule(200, 200, 200);
const QColor kBand(244, 246, 250);
const QColor kFlag(178, 34, 34);

QString startText(const ResultAnalysis& run)
{
    const StartStamp& s = run.record.Start;
    const SubjectInfo& subject = run.record.SubjectBlock;
    return QString::asprintf("%04d/%02d/%02d %02d:%02d", s.StartYear, s.StartMonth, s.StartDay, s.StartHour,
                             s.StartMinute) +
           QStringLiteral("  年齢 %1Y%2M").arg(subject.AgeYear).arg(subject.AgeMonth);
}

QString number(const std::optional<double>& value, int decimals, bool sign = false)
{
    if (!value) {
        return QStringLiteral("....");
    }
    QString text = QString::number(*value, 'f', decimals);
    if (sign && *value > 0) {
        text.prepend(QLatin1Char('+'));
    }
    if (text == QStringLiteral("-0") || text.startsWith(QStringLiteral("-0."))) {
        // A difference that rounds to zero shows no sign.
        bool zero = true;
        for (const QChar c : text.mid(1)) {
            zero = zero && (c == QLatin1Char('0') || c == QLatin1Char('.'));
        }
        if (zero) {
            text = text.mid(1);
        }
    }
    return text;
}

QString pText(double p)
{
    return p < 0.001 ? QStringLiteral("<0.001") : QString::number(p, 'f', 3);
}

// One row of a table: texts in columns whose right edges are given (the first column left-aligned).
struct Table {
    QPainter& p;
    int left;
    int width;
    int rowHeight;
    std::vector<double> edges; // right edges as shares of the width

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
            const QString text = QFontMetrics(f).elidedText(cells[i], Qt::ElideRight, x1 - x0 - 2 * pad);
            p.drawText(QRect(x0 + pad, y, x1 - x0 - 2 * pad, rowHeight),
                       (i == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, text);
            from = edges[static_cast<std::size_t>(i)];
        }
        f.setBold(false);
        p.setFont(f);
    }
};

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

void swatch(QPainter& p, int x, int y, int size, const QColor& colour)
{
    p.fillRect(QRect(x, y, size, size), colour);
}

} // namespace

QString ComparisonPage::testName(const TestResult& test)
{
    if (test.test == "two-proportion z") {
        return QStringLiteral("比率の z");
    }
    if (test.test == "Fisher exact") {
        return QStringLiteral("Fisher 正確");
    }
    if (test.test == "Welch t") {
        return QStringLiteral("Welch t");
    }
    if (test.test == "Brown-Forsythe") {
        return QStringLiteral("Brown-Forsythe");
    }
    if (test.test == "reliable change (t)") {
        return QStringLiteral("変化指標 t");
    }
    return QStringLiteral("変化指標 z");
}

QImage ComparisonPage::overlaidGraph(const ComparisonPageData& data, int family, int width, int height,
                                     int fontPixels)
{
    return ComparisonGraph::draw(*data.earlier, *data.current, family, width, height, fontPixels,
                                 kEarlierColour, kCurrentColour);
}

ComparisonTiming ComparisonTiming::of(const std::string& resultPath)
{
    const TimingSummaryRead read = readTimingSummaryFor(resultPath);
    // Half the page's width: the short line when something needs notice.
    if (read.summary && timingNeedsNotice(*read.summary))
        return {QString::fromStdString(timingPanelLine(*read.summary)), true};
    if (read.summary)
        return {QString::fromStdString(timingSummaryLine(*read.summary)), false};
    if (read.found)
        return {QStringLiteral("タイミングの要約を読めません: %1").arg(QString::fromStdString(read.error)), true};
    return {};
}

// In the small font already set; red when the run's presentations strayed from their plan.
void ComparisonPage::paintTimingLine(QPainter& p, const QRect& r, const ComparisonTiming& timing)
{
    if (timing.line.isEmpty())
        return;
    p.setPen(timing.notice ? QColor(170, 0, 0) : kMuted);
    p.drawText(r, Qt::AlignLeft | Qt::AlignTop, p.fontMetrics().elidedText(timing.line, Qt::ElideRight, r.width()));
}

void ComparisonPage::paint(QPainter& p, const QRect& rect, const ComparisonPageData& data)
{
    if (data.earlier == nullptr || data.current == nullptr) {
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(rect, Qt::white);

    // A page taller than wide (a printed A4 sheet) puts the graphs below the tables, side by side.
    const bool portrait = rect.height() > rect.width();
    // One unit of text height sets every size on the page, so it reads the same on a screen and on paper.
    const int u = std::clamp(std::min(rect.height() / 50, rect.width() / (portrait ? 64 : 80)), 10, 22);
    QFont font = ToolFonts::font(ToolFonts::kFontSmall);
    font.setPixelSize(u);
    p.setFont(font);
    const int margin = u;
    const int left = rect.left() + margin;
    const int right = rect.right() - margin;
    int y = rect.top() + margin / 2;

    // Heading and legend.
    QFont titleFont = font;
    titleFont.setPixelSize(u * 3 / 2);
    titleFont.setBold(true);
    p.setFont(titleFont);
    p.setPen(kInk);
    const QString task = QString::fromStdString(presetName(data.current->record.Conditions.CondType));
    p.drawText(QRect(left, y, right - left, u * 2), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("前回との比較  ") + task);
    p.setFont(font);
    y += u * 2 + u / 3;
    const int sw = u * 4 / 5;
    int x = left;
    const QFontMetrics fm(font);
    const bool timingLines = !data.earlierTiming.line.isEmpty() || !data.currentTiming.line.isEmpty();
    for (const auto& [colour, label, file, timing] :
         {std::tuple{kEarlierColour, QStringLiteral("前回  ") + startText(*data.earlier), data.earlierFile,
                     &data.earlierTiming},
          std::tuple{kCurrentColour, QStringLiteral("今回  ") + startText(*data.current), data.currentFile,
                     &data.currentTiming}}) {
        swatch(p, x, y + (u * 3 / 2 - sw) / 2, sw, colour);
        p.setPen(kInk);
        p.drawText(QRect(x + sw + u / 3, y, right - x, u * 3 / 2), Qt::AlignLeft | Qt::AlignVCenter, label);
        QFont small = font;
        small.setPixelSize(std::max(8, u * 3 / 4));
        p.setFont(small);
        p.setPen(kMuted);
        p.drawText(QRect(x + sw + u / 3, y + u * 3 / 2, (right - left) / 2 - sw - u, u),
                   Qt::AlignLeft | Qt::AlignTop,
                   QFontMetrics(small).elidedText(file, Qt::ElideMiddle, (right - left) / 2 - sw - u));
        paintTimingLine(p, QRect(x + sw + u / 3, y + u * 5 / 2, (right - left) / 2 - sw - u, u), *timing);
        p.setFont(font);
        x += (right - left) / 2;
    }
    y += u * 3 + (timingLines ? u : 0);

    // Tables on the left, graphs on the right.
    const int gap = u * 3 / 2;
    const int tableWidth = portrait ? right - left : (right - left) * 61 / 100;
    const int graphLeft = portrait ? left : left + tableWidth + gap;
    const int graphWidth = portrait ? (right - left - gap) / 2 : right - graphLeft;
    // Below the tables, the graphs are about as high as three quarters of their width.
    const int reservedGraphHeight = portrait ? graphWidth * 3 / 4 + u : 0;
    // The notes below the tables, measured first so that the rows grow only into the room left.
    QFont note = font;
    note.setPixelSize(u);
    QStringList lines;
    for (const TestKind kind : {TestKind::Proportions, TestKind::Means, TestKind::Spread,
                                TestKind::SlopeChange, TestKind::DetectionChange}) {
        lines << QStringLiteral("・") + QString::fromUtf8(testExplanation(kind));
    }
    lines << QStringLiteral(
        "・p < 0.05 の差を「偶然を超える差」としています。各指標を別々に検定しているので、"
        "差がなくても9つのうち1つに印がつくことは珍しくありません。印は臨床的な判断ではありません。");
    int notesHeight = 0;
    for (const QString& line : lines) {
        notesHeight += QFontMetrics(note, p.device())
                           .boundingRect(QRect(0, 0, right - left, 100000), Qt::TextWordWrap, line)
                           .height() +
                       u / 6;
    }
    // 21 table rows, their gaps (about 2 units), the notes' heading (a row) and the notes.
    const int rowH = std::clamp(
        (rect.bottom() - margin / 2 - y - 2 * u - notesHeight - reservedGraphHeight) / 22, u * 3 / 2, u * 2);
    const int top = y;

    heading(p, QRect(left, y, tableWidth, rowH), QStringLiteral("結果パネルの値"));
    y += rowH + u / 4;
    const Table panel{p, left, tableWidth, rowH, {0.46, 0.64, 0.82, 1.0}};
    panel.row(y, {QString(), QStringLiteral("前回"), QStringLiteral("今回"), QStringLiteral("差")}, kMuted);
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
    y += u / 2;

    heading(p, QRect(left, y, tableWidth, rowH), QStringLiteral("指標と検定 (差 = 今回 − 前回)"));
    y += rowH + u / 4;
    const Table measures{p, left, tableWidth, rowH, {0.25, 0.35, 0.45, 0.56, 0.75, 0.84, 1.0}};
    measures.row(y,
                 {QString(), QStringLiteral("前回"), QStringLiteral("今回"), QStringLiteral("差"),
                  QStringLiteral("検定"), QStringLiteral("p"), QStringLiteral("判定")},
                 kMuted);
    y += rowH;
    shade = false;
    for (const MeasureComparison& m : data.comparison.measures) {
        if (shade) {
            p.fillRect(QRect(left, y, tableWidth, rowH), kBand);
        }
        shade = !shade;
        const int d = m.info->decimals;
        QString label = QString::fromUtf8(m.info->label);
        if (*m.info->unit != '\0') {
            label += QStringLiteral("(%1)").arg(QString::fromUtf8(m.info->unit));
        }
        QString verdict = QStringLiteral("検定できず");
        QColor verdictColour = kMuted;
        if (m.test) {
            verdict = m.beyondChance() ? QStringLiteral("偶然を超える差") : QStringLiteral("偶然の範囲");
            verdictColour = m.beyondChance() ? kFlag : kMuted;
        }
        const std::vector<QColor> colours = {kInk, kInk, kInk, kInk, kMuted, kInk, verdictColour};
        measures.row(y,
                     {label, number(m.a, d), number(m.b, d), number(m.diff, d, true),
                      m.test ? testName(*m.test) : QStringLiteral("—"),
                      m.test ? pText(m.test->p) : QStringLiteral("—"), verdict},
                     kInk, &colours, m.beyondChance() ? 6 : -1); // a flag in bold, found at a glance
        y += rowH;
    }
    int tablesBottom = y;

    // Beside the tables the graphs fill their height; below them, the room the notes leave.
    const int graphHeight =
        portrait ? std::clamp(rect.bottom() - margin / 2 - tablesBottom - 2 * u - rowH - notesHeight,
                              graphWidth / 2, graphWidth)
                 : (tablesBottom - top - u) / 2;
    const int graphTop = portrait ? tablesBottom + u : top;
    // Drawn at the device's resolution, so a printed page's graphs are as sharp as its text.
    const qreal scale = std::clamp(std::max(p.deviceTransform().m11(), p.deviceTransform().m22()), 1.0, 4.0);
    for (int family = 0; family < 2; ++family) {
        QImage graph = overlaidGraph(data, family, qRound(graphWidth * scale), qRound(graphHeight * scale),
                                     qRound(u * scale));
        graph.setDevicePixelRatio(scale);
        const QPoint at = portrait ? QPoint(graphLeft + family * (graphWidth + gap), graphTop)
                                   : QPoint(graphLeft, top + family * (graphHeight + u));
        p.drawImage(QRect(at, QSize(graphWidth, graphHeight)), graph);
    }
    if (portrait) {
        tablesBottom = graphTop + graphHeight;
    }

    // What the tests are.
    y = tablesBottom + u / 2;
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
    p.restore();
}

} // namespace owl
