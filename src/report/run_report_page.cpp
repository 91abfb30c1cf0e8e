/*
 * Lays out and paints a run's report: title, figures, measures, reference group, minute table and
 * graphs on the first sheet, with the table moved to later sheets when it does not fit. The height
 * functions predict what each paint method will use, layout adds them up to place the table and
 * graphs, and paintSheet then paints from the top, each block returning the y where the next
 * begins. A change to the height of a painted block must therefore be made in its height function
 * too, or the blocks overlap. Nothing is cached: each call works out the layout again from the
 * report.
 */
#include "report/run_report_page.h"

#include "report/measure_lines.h"
#include "report/report_graph.h"
#include "report/report_style.h"
#include "results/decimal_text.h"
#include "results/result_panel_texts.h"
#include "results/run_measures.h"
#include "views/graph_control_data.h"
#include "views/result_table_painter.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace owl {

namespace {

using namespace ReportStyle;

// Heights in sheet units, used both by the height functions that plan the sheet and by the methods
// that paint it. Changing a value here keeps the two in step; a literal changed in only one of
// them does not.
constexpr int kHeadingHeight = 34;
constexpr int kFigureRowHeight = 22;
constexpr int kHalvesHeaderHeight = 30;
constexpr int kMeasureRowHeight = 19;
constexpr int kCountsHeight = 18;
constexpr int kMarkHeight = 34;
constexpr int kGraphHeight = 236; // at least; a sheet with room to spare gives the graphs more
constexpr int kGraphMaxHeight = 320;
constexpr int kGraphGap = 12;
constexpr int kAuditHeight = 18;
constexpr int kNoteHeight = 16; // under the figures: what the error rates are over, why a "...."
constexpr int kTableInset = 1;
constexpr int kTableFontPixels = 12;

// Strips spaces at both ends, so that padding in a text does not push it away from the edge it is
// aligned to.
QString trimmed(const std::string& text)
{
    return QString::fromStdString(text).trimmed();
}

// Any code other than exactly M or F, an empty one included, reads as not recorded.
QString sexText(const std::string& sex)
{
    if (sex == "M")
        return QStringLiteral("男");
    if (sex == "F")
        return QStringLiteral("女");
    return QStringLiteral("記載なし");
}

// One row of the figures: its label and which text of a PanelTexts it shows. Being a pointer to a
// member, the same row can be read from the whole run's panel and from either half's.
struct Figure {
    const char* label;
    std::string PanelTexts::*field;
};

// The panel's two columns of figures, in its order.
const Figure kLeftFigures[] = {{"正答率(%)", &PanelTexts::CorrectRate},
                               {"正答率ばらつき(%)", &PanelTexts::CorrectRateSd},
                               {"平均反応時間(ms)", &PanelTexts::RtMean},
                               {"反応ばらつき(ms)", &PanelTexts::RtSd}};
const Figure kRightFigures[] = {{"見逃し(OE)(%)", &PanelTexts::OeRate},
                                {"お手つき(CE)(%)", &PanelTexts::CeRate},
                                {"総合エラー率(%)", &PanelTexts::TotalError},
                                {"反応変動率(CV)", &PanelTexts::Cv}};

// Follows the metrics of the table's font, so the number of rows that fit on a sheet depends on
// the face in use.
int tableRowHeight(const ReportSheet& sheet)
{
    return QFontMetrics(sheet.font(kTableFontPixels)).height() + 6;
}

// The extra row is the table's header. With rows 22 high, ten minutes take 11 × 22 + 2 + 1 = 245.
int tableHeight(int rows, const ReportSheet& sheet)
{
    return (rows + 1) * tableRowHeight(sheet) + 2 * kTableInset + 1;
}

} // namespace

// Where the parts of the report go, as worked out by layout. tableTop and rowsPerSheet exclude
// each other: a table on the first sheet leaves rowsPerSheet at 0 and sheets at 1, while a
// continued one leaves tableTop at -1.
struct RunReportPage::Layout {
    int graphsTop = 0;
    int graphHeight = kGraphHeight;
    bool stacked = false; // one graph above the other, full width, when the sheet has the room
    int tableTop = -1;    // on the first sheet; -1 when the table continues on later sheets
    int rowsPerSheet = 0; // table rows on each later sheet
    int sheets = 1;
};

RunReportPage::RunReportPage(RunReport report) : m_report(std::move(report)) {}

QString RunReportPage::footerLabel() const
{
    return m_report.fileName;
}

QFont RunReportPage::graphFont(const ReportSheet& sheet)
{
    return reportGraphFont(sheet);
}

namespace {

// Counts the text lines paintTitle will print: two that are always there, one for the identity
// when shown, and one for the comments. All the comments share a single line, so the first one
// found ends the search, and the result is 2 to 4. Both places test the untrimmed text, so a
// comment of spaces alone counts in both.
int titleLines(const RunReport& r)
{
    int lines = 2;
    if (r.showIdentity)
        ++lines;
    for (int i = 0; i < 5; ++i)
        if (!r.record.SubjectBlock.Comment[static_cast<std::size_t>(i)].empty())
            return lines + 1;
    return lines;
}

// Must equal what paintTitle adds to y. Two lines and no early end give 34 + 36 + 6 = 76; a run
// that ended early adds 34 for its mark.
int titleHeight(const RunReport& r)
{
    return kHeadingHeight + titleLines(r) * kLineHeight + 6 + (r.length.EndedEarly ? kMarkHeight : 0);
}

// Must equal what paintFigures adds to y: 24 + 88 + 8 + 16 + 10 = 146, or 176 when a reversed run
// needs the header over its three columns.
int figuresHeight(const RunReport& r)
{
    return kSectionHeight + (r.halves ? kHalvesHeaderHeight : 0) + 4 * kFigureRowHeight + 8 + kNoteHeight +
           kGap;
}

// Counts reportedMeasures, from which measureLines builds one line each, so this agrees with the
// rows that paintMeasures prints.
int measuresHeight()
{
    return kSectionHeight + kCountsHeight + static_cast<int>(reportedMeasures().size()) * kMeasureRowHeight +
           kGap;
}

constexpr int kNormsRowHeight = 16;
// Rows in each of the two columns, so the table has places for ten scores. The height of the block
// is fixed by this number, however few scores there are.
constexpr int kNormsRows = 5; // the measures in two columns

// Nothing without a reference group; a line when there is no placement; else the band and the table.
int normsHeight(const RunReport& r)
{
    if (!r.norms)
        return 0;
    // An unread file and a run without a matching group take the same room, 24 + 18 + 10 = 52, for
    // one line with the reason. A matched group takes 24 + 96 + 16 + 10 = 146, plus 18 when it has
    // a message.
    if (!r.norms->lookup || !r.norms->lookup->matched)
        return kSectionHeight + kLineHeight + kGap;
    const int message = r.norms->lookup->Message.empty() ? 0 : kLineHeight;
    return kSectionHeight + message + (kNormsRows + 1) * kNormsRowHeight + kNoteHeight + kGap;
}

// With the reference group's table (and its note) the graphs may be lower, so the page still fits one
// sheet.
constexpr int kGraphHeightBesideNorms = 154 - kNoteHeight;

// A missing value prints as dots, never as 0, which would read as a result.
QString normsNumber(const std::optional<double>& value, int decimals)
{
    return value ? QString::fromStdString(decimalText(*value, decimals)) : QStringLiteral("....");
}

// The side of the group's mean in two characters for the narrow column: 良好, 不良, 平均, 慎重, 積極.
QString shortSide(const std::string& side)
{
    return QString::fromStdString(side).left(2);
}

} // namespace

// Tries to keep everything on one sheet, with the table above the graphs. If the table does not
// fit even with the graphs at their least height, the graphs take its place and the whole table,
// not just its last rows, goes to later sheets.
RunReportPage::Layout RunReportPage::layout(const ReportSheet& sheet) const
{
    Layout l;
    const QRect c = ReportSheet::content();
    const int R = minuteRowCount(m_report.record.Conditions.TotalTaskTime);
    const int top =
        c.top() + titleHeight(m_report) + figuresHeight(m_report) + measuresHeight() + normsHeight(m_report);
    // The line of the reference group's message comes out of the graphs, so the page keeps to one sheet.
    const bool normsMessage = m_report.norms && m_report.norms->lookup && m_report.norms->lookup->matched &&
                              !m_report.norms->lookup->Message.empty();
    // The least height is 236 without a reference group, 138 with one and 120 when its message
    // takes a line. The first two cases hold for any norms entry, even one that prints only a
    // reason.
    const int graphMin =
        m_report.norms ? kGraphHeightBesideNorms - (normsMessage ? kLineHeight : 0) : kGraphHeight;
    // The least room the graphs need, with the gap and the timing lines below them.
    const int graphs = graphMin + kGap + timingLineCount() * kAuditHeight;
    const int table = kSectionHeight + tableHeight(R, sheet) + kGap;
    // The graphs take the room the sheet has left, within bounds; wide ones read better, so they are
    // stacked when two of the least height fit.
    const auto placeGraphs = [&](int used) {
        // used is the y where the graphs start, below the blocks already placed.
        l.graphsTop = used;
        // Adding graphMin back leaves the room after the gap and timing lines: 1054 - used - 10 -
        // 18 for each line. With used = 500 and no lines it is 544, so the graphs are stacked at
        // (544 - 12) / 2 = 266 each. With used = 700 it is 344, too little for two, so they stand
        // side by side, held to 320.
        const int room = c.bottom() + 1 - used - graphs + graphMin;
        // Asks for the full 236 twice plus the gap, 484 in all, even when a reference group allows
        // lower graphs.
        l.stacked = room >= 2 * kGraphHeight + kGraphGap;
        l.graphHeight = std::clamp(l.stacked ? (room - kGraphGap) / 2 : room, graphMin, kGraphMaxHeight);
    };
    // bottom() is the last unit inside the content, so the first one past it is bottom() + 1.
    if (top + table + graphs <= c.bottom() + 1) {
        l.tableTop = top;
        placeGraphs(top + table);
        return l;
    }
    placeGraphs(top);
    // A later sheet gives up its line of identification, the section band and the table's frame:
    // 1009 - 18 - 24 - 2 - 1 = 964 remain for rows.
    const int available = c.height() - kLineHeight - kSectionHeight - 2 * kTableInset - 1;
    // One row goes to the header, repeated on each sheet: rows 22 high give 964 / 22 - 1 = 42. The
    // max keeps the division below from meeting a zero.
    l.rowsPerSheet = std::max(1, available / tableRowHeight(sheet) - 1);
    // Rounds up, so a part-filled last sheet counts: 60 minutes at 42 a sheet need 1 + 101 / 42 =
    // 3 sheets.
    l.sheets = 1 + (R + l.rowsPerSheet - 1) / l.rowsPerSheet;
    return l;
}

// The timing summary may take two lines of the page's width, the audit one.
int RunReportPage::timingLineCount() const
{
    // In lines of kAuditHeight. The timing summary is given two even when it fills only one, as
    // paintTimingLines also moves down by two.
    return (m_report.timingLine.isEmpty() ? 0 : 2) + (m_report.auditLine.isEmpty() ? 0 : 1);
}

// Under the graphs: the run's timing summary (in red when presentations strayed), then the audit.
void RunReportPage::paintTimingLines(QPainter& p, int y, const ReportSheet& sheet) const
{
    const QRect c = ReportSheet::content();
    p.setFont(sheet.font(10));
    if (!m_report.timingLine.isEmpty()) {
        p.setPen(m_report.timingNotice ? QColor(170, 0, 0) : kMuted);
        p.drawText(QRect(c.left(), y, c.width(), 2 * kAuditHeight),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_report.timingLine);
        y += 2 * kAuditHeight;
    }
    if (!m_report.auditLine.isEmpty()) {
        p.setPen(kMuted);
        fittedText(p, QRect(c.left(), y, c.width(), kAuditHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   m_report.auditLine);
    }
}

int RunReportPage::sheetCount(const ReportSheet& sheet) const
{
    return layout(sheet).sheets;
}

// Repeats the layout so that callers need only the family. Any family other than the accuracy one
// gets the second place: below when stacked, otherwise on the right. Side by side, each graph is
// (704 - 12) / 2 = 346 wide and the second starts at 45 + 346 + 12 = 403.
QRect RunReportPage::graphRect(int family, const ReportSheet& sheet) const
{
    const QRect c = ReportSheet::content();
    const Layout l = layout(sheet);
    const bool second = family != GraphControlData::kAccuracyFamily;
    if (l.stacked)
        return QRect(c.left(), l.graphsTop + (second ? l.graphHeight + kGraphGap : 0), c.width(),
                     l.graphHeight);
    const int width = (c.width() - kGraphGap) / 2;
    return QRect(second ? c.left() + width + kGraphGap : c.left(), l.graphsTop, width, l.graphHeight);
}

// The first sheet holds all but a continued table; any other index paints a run of the table's
// rows. index must be below sheetCount for the same sheet, or the row count worked out below turns
// negative.
void RunReportPage::paintSheet(QPainter& p, int index, const ReportSheet& sheet) const
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const Layout l = layout(sheet);
    const QRect c = ReportSheet::content();
    if (index == 0) {
        int y = paintTitle(p, c.top(), sheet);
        y = paintFigures(p, y, sheet);
        y = paintMeasures(p, y, sheet);
        // The returned y is not needed, as the table and graphs are placed by the layout, which
        // has already counted this block.
        paintNorms(p, y, sheet);
        // A top of -1 means that the table starts on the next sheet.
        if (l.tableTop >= 0)
            paintTable(p, l.tableTop, 0, minuteRowCount(m_report.record.Conditions.TotalTaskTime), sheet);
        for (int family : {GraphControlData::kAccuracyFamily, GraphControlData::kResponseFamily}) {
            const QRect r = graphRect(family, sheet);
            paintReportGraph(p, r, family, m_report, sheet);
            p.setPen(QPen(kRule, 1));
            p.setBrush(Qt::NoBrush);
            // Moved out by half a unit, the one-unit line runs just outside the graph and covers
            // none of it. It is drawn after the graph, with the brush off so that it does not fill
            // it.
            p.drawRect(QRectF(r).adjusted(-0.5, -0.5, 0.5, 0.5));
        }
        // The second graph is the lower one when stacked and level with the first otherwise, so
        // its bottom edge is the place to go on from in both cases. The 6 units come out of the
        // gap the layout reserved.
        paintTimingLines(p, graphRect(GraphControlData::kResponseFamily, sheet).bottom() + 1 + 6, sheet);
        return;
    }
    // A later sheet: the minute table continued, under a line that says whose it is.
    p.setFont(sheet.font(11));
    p.setPen(kMuted);
    p.drawText(QRect(c.left(), c.top(), c.width(), kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromStdString(m_report.panel.Title).trimmed() + QStringLiteral("   ") +
                   m_report.fileName);
    const int R = minuteRowCount(m_report.record.Conditions.TotalTaskTime);
    // Sheet 1 starts at row 0, since the first sheet showed none of the table. With 60 minutes at
    // 42 a sheet, sheet 2 starts at row 42 and paints min(42, 18) = 18 rows.
    const int first = (index - 1) * l.rowsPerSheet;
    paintTable(p, c.top() + kLineHeight, first, std::min(l.rowsPerSheet, R - first), sheet);
}

// Prints the heading with the file's name, the conditions of the test, the identity when allowed,
// the comments and the early-end mark. The identity and comment lines are left out rather than
// left blank, and titleLines must count them by the same tests.
int RunReportPage::paintTitle(QPainter& p, int y, const ReportSheet& sheet) const
{
    const QRect c = ReportSheet::content();
    const RunReport& r = m_report;
    const SubjectInfo& s = r.record.SubjectBlock;
    const StartStamp& st = r.record.Start;

    p.setPen(kAccent);
    p.setFont(sheet.font(19, true));
    p.drawText(QRect(c.left(), y, c.width(), 26), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("注意力検査 結果レポート"));
    p.setFont(sheet.font(11));
    p.setPen(kMuted);
    const QString file =
        r.fileName.isEmpty() ? QStringLiteral("（ファイルに保存されていない結果）") : r.fileName;
    // The name gets what the heading leaves, in a smaller size when it needs to.
    const int headingWidth =
        QFontMetrics(sheet.font(19, true)).horizontalAdvance(QStringLiteral("注意力検査 結果レポート"));
    // The 24 units keep the name clear of the heading. Its box is set back from the right margin
    // by its own width, so the name ends exactly there.
    const int fileRoom = std::max(0, c.width() - headingWidth - 24);
    fittedText(p, QRect(c.right() - fileRoom + 1, y, fileRoom, 26), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("ファイル  ") + file);
    p.fillRect(QRect(c.left(), y + 28, c.width(), 2), kAccent);
    y += kHeadingHeight;

    fields(p, y,
           {{QStringLiteral("検査日時"),
             QString::fromStdString(formatText("%4i/%02i/%02i %02i:%02i", st.StartYear, st.StartMonth,
                                               st.StartDay, st.StartHour, st.StartMinute))},
            {QStringLiteral("年齢"), QString::fromStdString(formatText("%iY%iM", s.AgeYear, s.AgeMonth))},
            {QStringLiteral("性別"), sexText(s.Sex)},
            {QStringLiteral("検査機関"), s.Hospital.empty() ? QStringLiteral("—") : trimmed(s.Hospital)}},
           sheet);
    y += kLineHeight;
    fields(p, y,
           {{QStringLiteral("課題"), trimmed(r.panel.TaskName.value_or(""))},
            {QStringLiteral("条件"), trimmed(r.panel.Condition)}},
           sheet);
    y += kLineHeight;
    // This test keeps ID and names off the page of a masked file. The age, sex, institution and
    // comments are printed either way.
    if (r.showIdentity) {
        fields(p, y,
               {{QStringLiteral("ID"), trimmed(s.ID)},
                {QStringLiteral("氏名"), trimmed(s.Name1)},
                {QStringLiteral("ふりがな"), trimmed(s.Name2)}},
               sheet);
        y += kLineHeight;
    }
    QStringList comments;
    for (int i = 0; i < 5; ++i)
        if (!s.Comment[static_cast<std::size_t>(i)].empty())
            comments << trimmed(s.Comment[static_cast<std::size_t>(i)]);
    if (!comments.isEmpty()) {
        p.setFont(sheet.font(11));
        p.setPen(kMuted);
        // The comments that are not empty are joined into one fitted line, so five long ones are
        // set small instead of taking more height than titleHeight allowed.
        const QString text = QStringLiteral("コメント  ") + comments.join(QStringLiteral(" / "));
        fittedText(p, QRect(c.left(), y, c.width(), kLineHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
        y += kLineHeight;
    }
    y += 6;
    if (r.length.EndedEarly) {
        const QString mark = QString::fromStdString(earlyEndText(r.length));
        const QFont markFont = sheet.font(14, true);
        // The box grows with its text, 14 units on either side, and the sentence beside it takes
        // what is left of the width.
        const int w = QFontMetrics(markFont).horizontalAdvance(mark) + 28;
        const QRect box(c.left(), y + 2, w, kMarkHeight - 8);
        p.setPen(QPen(kAlert, 1.5));
        p.setBrush(QColor(253, 236, 236));
        p.drawRoundedRect(box, 4, 4);
        p.setBrush(Qt::NoBrush);
        p.setPen(kAlert);
        p.setFont(markFont);
        p.drawText(box, Qt::AlignCenter, mark);
        p.setFont(sheet.font(11));
        p.setPen(kMuted);
        p.drawText(QRect(box.right() + 12, box.top(), c.width() - w - 12, box.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("予定の検査時間は %1 秒。結果は終了までの提示から求めています。")
                       .arg(r.length.PlannedSeconds));
        y += kMarkHeight;
    }
    return y;
}

// Prints the panel's eight figures in two boxes of four. A reversed run shows three values on each
// row, for the whole run and its two halves; any other run shows one. All columns read the same
// PanelTexts fields, so a figure means the same in each.
int RunReportPage::paintFigures(QPainter& p, int y, const ReportSheet& sheet) const
{
    const QRect c = ReportSheet::content();
    const RunReport& r = m_report;
    y = section(p, y, QStringLiteral("結果"),
                QString::fromUtf8(r.panel.Figures.Area ? "分析区間 " : "集計区間 ") +
                    QString::fromStdString(r.panel.Range).trimmed(),
                sheet);

    // Pointers into m_report, not copies; the whole run comes first and is the one printed in the
    // darker ink.
    std::vector<std::pair<QString, const PanelTexts*>> columns;
    if (r.halves) {
        columns = {{QStringLiteral("全体"), &r.panel},
                   {QStringLiteral("前半"), &r.halves->first.Texts},
                   {QStringLiteral("後半"), &r.halves->second.Texts}};
    } else {
        columns = {{QString(), &r.panel}};
    }
    const int blockWidth = (c.width() - 12) / 2;
    // Three columns of 70 take 210 of a block's 346 units, leaving the rest for the labels.
    const int valueWidth = r.halves ? 70 : 110;
    const int blocks[2] = {c.left(), c.left() + blockWidth + 12};

    if (r.halves) {
        const QString ranges[3] = {QString::fromStdString(r.panel.Range).trimmed(),
                                   QString::fromStdString(r.halves->first.Texts.Range).trimmed(),
                                   QString::fromStdString(r.halves->second.Texts.Range).trimmed()};
        for (int b = 0; b < 2; ++b) {
            for (int k = 0; k < 3; ++k) {
                // Counted back from the right edge, so the headers sit over the values below: for
                // the first column, 346 - 3 × 70 - 6 puts both at 130 from the block's left. The
                // values use 5 instead of 6 because box.right() is already one unit inside.
                const int x = blocks[b] + blockWidth - (3 - k) * valueWidth - 6;
                p.setPen(k == 0 ? kInk : kAccent);
                p.setFont(sheet.font(12, true));
                p.drawText(QRect(x, y, valueWidth, 15), Qt::AlignRight | Qt::AlignVCenter,
                           columns[static_cast<std::size_t>(k)].first);
                p.setPen(kMuted);
                p.setFont(sheet.font(9));
                p.drawText(QRect(x - 10, y + 15, valueWidth + 10, 13), Qt::AlignRight | Qt::AlignVCenter,
                           ranges[k]);
            }
        }
        y += kHalvesHeaderHeight;
    }

    const QFont labelFont = sheet.font(12);
    const QFont valueFont = sheet.font(15, true);
    for (int b = 0; b < 2; ++b) {
        const Figure* figures = b == 0 ? kLeftFigures : kRightFigures;
        const QRect box(blocks[b], y, blockWidth, 4 * kFigureRowHeight + 6);
        p.setPen(QPen(kInk, 1));
        p.setBrush(Qt::NoBrush);
        // Moved in by half a unit, so that the one-unit frame lies wholly within the box.
        p.drawRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
        for (int i = 0; i < 4; ++i) {
            const int rowTop = y + 3 + i * kFigureRowHeight;
            if (i > 0) {
                p.setPen(QPen(QColor(225, 225, 225), 1));
                p.drawLine(box.left() + 6, rowTop, box.right() - 6, rowTop);
            }
            p.setFont(labelFont);
            p.setPen(kInk);
            p.drawText(QRect(box.left() + 10, rowTop, 140, kFigureRowHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(figures[i].label));
            for (std::size_t k = 0; k < columns.size(); ++k) {
                const int x = box.right() - static_cast<int>(columns.size() - k) * valueWidth - 5;
                p.setFont(valueFont);
                p.setPen(k == 0 ? kInk : kAccent);
                // Picks the row's field out of this column's texts through the member pointer.
                p.drawText(QRect(x, rowTop, valueWidth, kFigureRowHeight), Qt::AlignRight | Qt::AlignVCenter,
                           trimmed(columns[k].second->*(figures[i].field)));
            }
        }
    }
    y += 4 * kFigureRowHeight + 8;
    // What the two error rates are over, so they are not read as the measures' rates below, and why
    // a figure reads "....".
    QString note = QString::fromUtf8(panelErrorRatesMeaning(r.panel.Figures.Area));
    if (!r.panel.MinutesNote.empty())
        note += QStringLiteral("（%1）").arg(QString::fromStdString(r.panel.MinutesNote));
    if (!r.panel.MissingNote.empty())
        note += QStringLiteral("　") + QString::fromStdString(r.panel.MissingNote);
    // Each half can lack figures of its own, so its note is added under its name. All the notes
    // share one fitted line, and a long one does not change the block's height.
    if (r.halves)
        for (const auto& [name, half] :
             {std::pair{"前半", &r.halves->first}, std::pair{"後半", &r.halves->second}})
            if (!half->Texts.MissingNote.empty())
                note += QStringLiteral("　%1 %2").arg(QString::fromUtf8(name),
                                                      QString::fromStdString(half->Texts.MissingNote));
    p.setFont(sheet.font(10));
    p.setPen(kMuted);
    fittedText(p, QRect(c.left() + 4, y, c.width() - 8, kNoteHeight), Qt::AlignLeft | Qt::AlignVCenter, note);
    return y + kNoteHeight + kGap;
}

// Prints the window the measures were taken from, the counts behind them and one row for each
// measure. The window is named here because it may differ from the range of the figures above.
int RunReportPage::paintMeasures(QPainter& p, int y, const ReportSheet& sheet) const
{
    const QRect c = ReportSheet::content();
    const CptMeasures& m = m_report.measures;
    y = section(p, y, QStringLiteral("指標"),
                QStringLiteral("集計区間 %1の提示から")
                    .arg(QString::fromStdString(measuresWindowText(measuresWindow(
                        m.WindowFrom, m.WindowTo, m_report.record.Conditions, m_report.length)))),
                sheet);
    p.setFont(sheet.font(11));
    p.setPen(kMuted);
    p.drawText(QRect(c.left() + 4, y, c.width(), kCountsHeight - 2), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("標的 %1 回（正反応 %2・早すぎる反応 %3・見逃し %4）　非標的 %5 回（お手つき "
                              "%6・正しく見送り %7）")
                   .arg(m.Targets)
                   .arg(m.Hits)
                   .arg(m.Anticipations)
                   .arg(m.Omissions)
                   .arg(m.NonTargets)
                   .arg(m.Commissions)
                   .arg(m.CorrectRejections));
    y += kCountsHeight;
    // CommissionTime is passed on because the meanings are worded for the run's own setting.
    const std::vector<MeasureLine> lines = measureLines(m, m_report.record.Conditions.CommissionTime);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int rowTop = y + static_cast<int>(i) * kMeasureRowHeight;
        if (i % 2 == 0)
            p.fillRect(QRect(c.left(), rowTop, c.width(), kMeasureRowHeight), QColor(246, 248, 251));
        p.setFont(sheet.font(12, true));
        p.setPen(kInk);
        p.drawText(QRect(c.left() + 6, rowTop, 140, kMeasureRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   lines[i].name);
        p.drawText(QRect(c.left() + 146, rowTop, 96, kMeasureRowHeight), Qt::AlignRight | Qt::AlignVCenter,
                   lines[i].value);
        p.setFont(sheet.font(11));
        p.setPen(kMuted);
        // The name takes 140 units and the value ends at 242, so the meaning starts 20 units later
        // and is fitted into the 441 that remain.
        const int textLeft = c.left() + 262;
        fittedText(p, QRect(textLeft, rowTop, c.right() - textLeft, kMeasureRowHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, lines[i].meaning);
    }
    return y + static_cast<int>(lines.size()) * kMeasureRowHeight + kGap;
}

// Has three forms: nothing without a reference group, one line with the reason when there is no
// placement, or the table of scores. Each must take the height that normsHeight gives for the same
// case.
int RunReportPage::paintNorms(QPainter& p, int y, const ReportSheet& sheet) const
{
    if (!m_report.norms)
        return y;
    const ReportNorms& norms = *m_report.norms;
    const QRect c = ReportSheet::content();
    // Only the part after the last slash, so that the page names the file without its folders.
    const QString file = norms.file.section(QLatin1Char('/'), -1);
    if (!norms.lookup || !norms.lookup->matched) {
        y = section(p, y, QStringLiteral("参照群での位置"), file, sheet);
        p.setFont(sheet.font(12, true));
        p.setPen(kAlert);
        // With a lookup, the group was read but the run matched nothing in it, and the lookup says
        // why; without one, the file itself could not be read.
        const QString reason = norms.lookup ? QString::fromStdString(norms.lookup->Message) : norms.error;
        fittedText(p, QRect(c.left() + 4, y, c.width() - 8, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   reason);
        return y + kLineHeight + kGap;
    }
    const NormsLookup& lookup = *norms.lookup;
    const QString sex = lookup.Sex == "M"   ? QStringLiteral("男")
                        : lookup.Sex == "F" ? QStringLiteral("女")
                                            : QStringLiteral("性別記載なし");
    // The band and its size beside the heading.
    QString heading = QStringLiteral("参照群での位置　%1 歳 %2・%3 件")
                          .arg(QString::fromStdString(lookup.Band.label()), sex)
                          .arg(lookup.Runs);
    y = section(p, y, heading,
                QStringLiteral("施設の結果から作った参照値・公表された基準値ではありません　") + file, sheet);
    // A group too small, a run that ended early: said on a line of its own, above the table, in red.
    if (!lookup.Message.empty()) {
        p.setFont(sheet.font(11, true));
        p.setPen(kAlert);
        fittedText(p, QRect(c.left() + 4, y, c.width() - 8, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(lookup.Message));
        y += kLineHeight;
    }

    // Two blocks of columns: measure, this run, z, the side of the mean it lies on (favourable or
    // not), percentile, the runs behind the figure.
    const int blockWidth = (c.width() - 12) / 2;
    // The five narrow columns add up to 226, and the measure's name gets the rest: 346 - 226 =
    // 120.
    const int widths[] = {blockWidth - 226, 46, 40, 34, 80, 26};
    // Paints one row from left to right. texts needs no more than six entries, one for each width;
    // an empty text still moves on by its column, which keeps the others in place. The z is bold
    // in a score row, and each text stays 4 units clear of both column edges.
    const auto cells = [&](int left, int top, const QStringList& texts, const QColor& ink, bool header) {
        int cx = left;
        for (int i = 0; i < texts.size(); ++i) {
            p.setFont(header ? sheet.font(10) : sheet.font(i == 0 ? 11 : 12, i == 2 && !texts[i].isEmpty()));
            // A long measure name takes a smaller font rather than lose its unit.
            if (i == 0 && QFontMetrics(p.font()).horizontalAdvance(texts[i]) > widths[i] - 8)
                p.setFont(sheet.font(9));
            p.setPen(ink);
            fittedText(p, QRect(cx + 4, top, widths[i] - 8, kNormsRowHeight),
                       (i == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, texts[i]);
            cx += widths[i];
        }
    };
    const QStringList header = {QString(),
                                QStringLiteral("今回"),
                                QStringLiteral("z"),
                                QStringLiteral("位置"),
                                QStringLiteral("パーセンタイル"),
                                QStringLiteral("n")};
    for (int b = 0; b < 2; ++b) {
        const int left = c.left() + b * (blockWidth + 12);
        cells(left, y, header, kMuted, true);
        // The first block takes scores 0 to 4 and the second 5 to 9; any beyond that have no
        // place. A short list just ends early, as the size is tested first.
        for (std::size_t i = static_cast<std::size_t>(b * kNormsRows);
             i < lookup.Scores.size() && i < static_cast<std::size_t>((b + 1) * kNormsRows); ++i) {
            const NormScore& score = lookup.Scores[i];
            // The added 1 skips the header row: score 7 is the third of its block, (7 % 5 + 1) ×
            // 16 = 48 below the header's top.
            const int top = y + (static_cast<int>(i) % kNormsRows + 1) * kNormsRowHeight;
            // Shaded by the score's own number, so score 5 is plain beside the shaded score 0.
            if (i % 2 == 0)
                p.fillRect(QRect(left, top, blockWidth, kNormsRowHeight), QColor(246, 248, 251));
            const QString label = QString::fromStdString(labelWithUnit(*score.info));
            const QString value = normsNumber(score.value, score.info->decimals);
            const QString n = QString::number(score.N);
            // Z decides between the two kinds of row. A score can have a z and still no
            // percentile, as in a group under kPercentileMinimumRuns, so that cell has a fallback
            // of its own.
            if (score.Z) {
                // Where there is none, the cell says why in short: the group is under 30 runs.
                const QString percentile = !score.PercentileText.empty()
                                               ? QString::fromStdString(score.PercentileText)
                                           : score.N < kPercentileMinimumRuns ? QStringLiteral("30件未満")
                                                                              : QStringLiteral("—");
                cells(left, top,
                      {label, value, normsNumber(score.Z, 2), shortSide(score.Side), percentile, n}, kInk,
                      false);
                continue;
            }
            // No score: the reason takes the place of z and the percentile.
            cells(left, top, {label, value, QString(), QString(), QString(), n}, kInk, false);
            // The reason spans the three cells just left empty, 40 + 34 + 80 = 154 units, starting
            // after the name and value. The value and n stay readable beside it.
            const int from = left + widths[0] + widths[1];
            const int span = widths[2] + widths[3] + widths[4];
            p.setFont(sheet.font(10, score.Message == kTooFewRunsText));
            // A group with too few runs stands out in bold red; other reasons are plain and muted.
            p.setPen(score.Message == kTooFewRunsText ? kAlert : kMuted);
            fittedText(p, QRect(from + 4, top, span - 8, kNormsRowHeight), Qt::AlignRight | Qt::AlignVCenter,
                       QString::fromStdString(score.Message));
        }
    }
    // The rates here are the measures', not the panel's 見逃し(OE) and お手つき(CE) above.
    y += (kNormsRows + 1) * kNormsRowHeight;
    p.setFont(sheet.font(10));
    p.setPen(kMuted);
    fittedText(p, QRect(c.left() + 4, y, c.width() - 8, kNoteHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8(measureRatesMeaning()));
    return y + kNoteHeight + kGap;
}

// Paints rows minutes from firstRow on, for the first sheet and later ones alike. Row 0 decides
// whether the heading says it is a continuation. The total and the remark on grey rows speak of
// the whole run, so they read the same on every sheet.
void RunReportPage::paintTable(QPainter& p, int y, int firstRow, int rows, const ReportSheet& sheet) const
{
    const QRect c = ReportSheet::content();
    const int R = minuteRowCount(m_report.record.Conditions.TotalTaskTime);
    // The rows the minute summary left out are grey, on paper as on the screen.
    const PanelFigures figures = panelFigures(m_report.record);
    bool greyRows = false;
    // Looks for a minute that has presentations but was left out of the summary; an empty minute
    // does not call for the remark. With an analysis area set the loop does not run, so the remark
    // is not printed. R can exceed the stored minutes, hence the second bound.
    for (int m = 0; m < R && m < kMinuteBins && !figures.Area; ++m)
        greyRows =
            greyRows || (minuteBinOrEmpty(m_report.record, m).Count > 0 && !minuteSummarised(figures, m));
    y = section(p, y, firstRow == 0 ? QStringLiteral("経過レポート") : QStringLiteral("経過レポート（続き）"),
                QStringLiteral("1 分ごと、全 %1 分").arg(R) +
                    (greyRows ? QStringLiteral("（灰色の行は1分平均に含めない分）") : QString()),
                sheet);
    // The table's geometry is that of the screen's, in coordinates of its own client rectangle.
    p.save();
    // Moves the origin to the table's corner, as its layout starts from 0, 0. The restore
    // afterwards keeps the shift from reaching the graphs painted next.
    p.translate(c.left(), y);
    const ResultTableLayout layout = ResultTablePainter::fullLayout(0, 0, c.width(), kTableInset,
                                                                    tableRowHeight(sheet), R, firstRow, rows);
    ResultTablePainter::paint(p, layout, sheet.font(kTableFontPixels), &m_report.record);
    p.restore();
}

} // namespace owl
