#pragma once

#include "report/report_page.h"

#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace owl {

// The footer's left part: the program, its version and when the report is made.
QString reportFooterText();

// A printed report: its pages in order, each on one or more A4 sheets, with a footer that numbers
// the sheets. Paints onto a printer, a PDF writer or an image alike.
class ReportDocument {
public:
    explicit ReportDocument(QString family);
    ~ReportDocument();
    ReportDocument(ReportDocument&&) noexcept;
    ReportDocument& operator=(ReportDocument&&) noexcept;

    void addPage(std::unique_ptr<ReportPage> page);
    // The left part of every footer: the program, its version, when the report was made.
    void setFooterText(const QString& text) { m_footer = text; }

    int sheetCount() const;
    bool isEmpty() const { return m_pages.empty(); }
    const ReportSheet& sheet() const { return m_sheet; }

    // Paints every sheet, one per device page, with a painter the call opens on `device` (which the
    // caller has set to A4). False with a reason when the device cannot be painted on.
    bool print(QPagedPaintDevice& device, QString* error) const;
    // Sheet `index` on a painter whose device is `deviceSize` pixels: the sheet is scaled to fit and
    // centred. At the sheet's own size (794 x 1123) one unit is one pixel.
    void paintSheet(QPainter& painter, int index, const QSize& deviceSize) const;

private:
    void paintFooter(QPainter& painter, const QString& label, int number, int total) const;

    ReportSheet m_sheet;
    QString m_footer;
    std::vector<std::unique_ptr<ReportPage>> m_pages;
};

} // namespace owl
