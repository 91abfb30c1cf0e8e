#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

namespace owl {

// The sheet every report page is laid out on: A4 portrait in units of 1/96 inch, whatever the
// device. The document scales it onto the printer's or the PDF's pixels.
struct ReportSheet {
    static constexpr int kWidth = 794;   // 210 mm
    static constexpr int kHeight = 1123; // 297 mm
    static constexpr int kMargin = 45;   // about 12 mm
    static constexpr int kFooterHeight = 24;

    QString family; // the program's Japanese face

    // Where a page may paint: inside the margins, above the footer.
    static QRect content()
    {
        return QRect(kMargin, kMargin, kWidth - 2 * kMargin, kHeight - 2 * kMargin - kFooterHeight);
    }
    // The face at `pixels` sheet units; results are never hinted, so sizes match on every device.
    QFont font(int pixels, bool bold = false) const;
};

// One kind of page of a printed report: a run's results, and whatever else a report may come to
// hold. A page may need more than one sheet (a long minute table continues on the next).
class ReportPage {
public:
    virtual ~ReportPage() = default;

    virtual int sheetCount(const ReportSheet& sheet) const = 0;
    // Paints sheet `index` (0-based) within ReportSheet::content(), in sheet units.
    virtual void paintSheet(QPainter& painter, int index, const ReportSheet& sheet) const = 0;
    // What the footer names this page by (a file's name, say); may be empty.
    virtual QString footerLabel() const = 0;
};

} // namespace owl
