#pragma once

#include "report/report_page.h"
#include "report/run_report.h"

#include <QRect>

namespace owl {

// The report of one run on one A4 sheet: the title lines (date, age, sex, site, task, condition,
// the file's name), a mark when the run ended early, the result panel's figures (for a reversed run
// beside those of each half), the measures with a line on what each means, the minute table, both
// graphs drawn by the screen's own code, and the timing audit's summary. A minute table too long for
// the sheet continues on more sheets.
class RunReportPage : public ReportPage {
public:
    explicit RunReportPage(RunReport report);

    int sheetCount(const ReportSheet& sheet) const override;
    void paintSheet(QPainter& painter, int index, const ReportSheet& sheet) const override;
    QString footerLabel() const override;

    const RunReport& report() const { return m_report; }

    // Where the graphs of family 0 (accuracy) and 1 (reaction time) lie on the first sheet.
    QRect graphRect(int family, const ReportSheet& sheet) const;
    // The font the graphs are drawn with.
    static QFont graphFont(const ReportSheet& sheet);

private:
    struct Layout; // where each block goes, computed from the sheet
    Layout layout(const ReportSheet& sheet) const;

    int paintTitle(QPainter& p, int y, const ReportSheet& sheet) const;
    int paintFigures(QPainter& p, int y, const ReportSheet& sheet) const;
    int paintMeasures(QPainter& p, int y, const ReportSheet& sheet) const;
    int paintNorms(QPainter& p, int y, const ReportSheet& sheet) const;
    void paintTable(QPainter& p, int y, int firstRow, int rows, const ReportSheet& sheet) const;
    int timingLineCount() const;
    void paintTimingLines(QPainter& p, int y, const ReportSheet& sheet) const;

    RunReport m_report;
};

} // namespace owl
