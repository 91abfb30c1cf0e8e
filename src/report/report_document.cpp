/*
 * Collects report pages and paints them as numbered sheets. print opens a painter on the device
 * and calls paintSheet once per sheet; that finds the page owning the sheet, scales the fixed
 * sheet area to the device, and lets the page and then the footer paint in sheet units. Page
 * counts are asked for anew each time, so a page must give the same count throughout a print.
 */
#include "report/report_document.h"

#include <QDateTime>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

namespace owl {

QFont ReportSheet::font(int pixels, bool bold) const
{
    QFont f(family);
    // Sized in sheet units rather than points, so text scales with the rest of the sheet whatever
    // the device's resolution.
    f.setPixelSize(pixels);
    f.setStyleHint(QFont::SansSerif);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setBold(bold);
    return f;
}

QString reportFooterText()
{
    return QStringLiteral("owlwatch %1 — 作成 %2")
        .arg(QStringLiteral(OWLWATCH_VERSION),
             QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

ReportDocument::ReportDocument(QString family)
{
    m_sheet.family = std::move(family);
}

ReportDocument::~ReportDocument() = default;
ReportDocument::ReportDocument(ReportDocument&&) noexcept = default;
ReportDocument& ReportDocument::operator=(ReportDocument&&) noexcept = default;

void ReportDocument::addPage(std::unique_ptr<ReportPage> page)
{
    // Null is dropped here, so the loops over m_pages can dereference every entry.
    if (page)
        m_pages.push_back(std::move(page));
}

int ReportDocument::sheetCount() const
{
    int n = 0;
    // A page reporting no sheets still takes one; paintSheet uses the same rule, or the numbering
    // would disagree with the number of sheets printed.
    for (const auto& page : m_pages)
        n += std::max(1, page->sheetCount(m_sheet));
    return n;
}

bool ReportDocument::print(QPagedPaintDevice& device, QString* error) const
{
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = QStringLiteral("印刷先に描画できません");
        return false;
    }
    const int total = sheetCount();
    for (int n = 0; n < total; ++n) {
        // The painter starts on the device's first page, so a new one is opened only from the
        // second sheet on.
        if (n > 0 && !device.newPage()) {
            if (error)
                *error = QStringLiteral("新しいページを開けません");
            painter.end();
            return false;
        }
        paintSheet(painter, n, QSize(device.width(), device.height()));
    }
    if (!painter.end()) {
        if (error)
            *error = QStringLiteral("印刷を完了できません");
        return false;
    }
    return true;
}

void ReportDocument::paintSheet(QPainter& painter, int index, const QSize& deviceSize) const
{
    int total = 0;
    const ReportPage* page = nullptr;
    int local = 0;
    // With pages of 2 and 3 sheets, index 3 is sheet 1 of the second page. The loop goes on after
    // the match because the footer needs the full total, here "4 / 5". An index past the end
    // paints nothing.
    for (const auto& p : m_pages) {
        const int sheets = std::max(1, p->sheetCount(m_sheet));
        if (page == nullptr && index < total + sheets) {
            page = p.get();
            local = index - total;
        }
        total += sheets;
    }
    if (page == nullptr)
        return;

    painter.save();
    const double scale = std::min(deviceSize.width() / double(ReportSheet::kWidth),
                                  deviceSize.height() / double(ReportSheet::kHeight));
    // Offsets are in device pixels, so they are applied before scaling: on 1588 x 2346 the scale
    // is 2 and the sheet moves down by 50.
    painter.translate((deviceSize.width() - ReportSheet::kWidth * scale) / 2,
                      (deviceSize.height() - ReportSheet::kHeight * scale) / 2);
    painter.scale(scale, scale);
    painter.fillRect(QRect(0, 0, ReportSheet::kWidth, ReportSheet::kHeight), Qt::white);
    // The inner save keeps the page's pen, font or transform changes from reaching the footer.
    painter.save();
    page->paintSheet(painter, local, m_sheet);
    painter.restore();
    paintFooter(painter, page->footerLabel(), index + 1, total);
    painter.restore();
}

void ReportDocument::paintFooter(QPainter& p, const QString& label, int number, int total) const
{
    const QRect content = ReportSheet::content();
    const int top = ReportSheet::kHeight - ReportSheet::kMargin - ReportSheet::kFooterHeight + 8;
    p.setPen(QPen(QColor(150, 150, 150), 0.75));
    p.drawLine(content.left(), top, content.right(), top);
    p.setFont(m_sheet.font(9));
    p.setPen(QColor(90, 90, 90));
    const QRect band(content.left(), top + 3, content.width(), ReportSheet::kFooterHeight - 8);
    p.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, m_footer);
    p.drawText(band, Qt::AlignHCenter | Qt::AlignVCenter, label);
    p.drawText(band, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1 / %2").arg(number).arg(total));
}

} // namespace owl
