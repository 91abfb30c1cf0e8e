/*
 * Typesets Markdown as an A4 PDF, a cover first and then the laid-out document. The PDF writer
 * doubles as the paint device for the layout, so its resolution and margins must be settled before
 * the document is built. The body is one tall strip of equal page heights; write() shifts each
 * slice into place, clips it and draws the header and footer bands around it. Pages the layout
 * left blank are passed over before a PDF page is opened for them.
 */
#include "manual_pdf_writer.h"

#include "manual_document.h"
#include "manual_source.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include <algorithm>

namespace owl {

namespace {

constexpr int kResolution = 300;
// Both bands are cut from the height inside the margins: 297 - 12 - 10 = 275 mm, less 2 x 12 mm,
// leaves 251 mm for the body.
constexpr double kHeaderMm = 12;
constexpr double kFooterMm = 12;

QFont bandFont(double points)
{
    QFont f;
    f.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic")});
    f.setPointSizeF(points);
    return f;
}

void drawCover(QPainter& painter, QPaintDevice* device, const QRectF& area, const ManualPdfWriter::Cover& cover)
{
    const double px = kResolution / 25.4;
    double y = area.top() + area.height() * 0.16;
    // An empty path and an unreadable picture both end as a null image, so one test below covers
    // the two cases.
    const QImage icon = cover.iconPath.isEmpty() ? QImage() : QImage(cover.iconPath);
    if (!icon.isNull()) {
        const double side = 55 * px;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(area.center().x() - side / 2, y, side, side), icon);
        y += side + 12 * px;
    } else {
        y += 40 * px;
    }
    // Each call moves y below the text it drew, so the order of the calls is the order down the
    // page.
    auto line = [&](const QString& text, double points, bool bold, const QColor& color, double gapMm) {
        QFont f = bandFont(points);
        f.setBold(bold);
        painter.setFont(f);
        painter.setPen(color);
        // Measured for the device: metrics at screen resolution would make the box too low for
        // text at 300 dpi.
        const QRectF r(area.left(), y, area.width(), QFontMetricsF(f, device).height() * 1.2);
        painter.drawText(r, Qt::AlignHCenter | Qt::AlignVCenter, text);
        y = r.bottom() + gapMm * px;
    };
    const QColor blue(23, 54, 93);
    line(cover.title, 40, true, blue, 4);
    line(cover.subtitle, 13, false, blue, 26);
    line(QStringLiteral("使用説明書"), 24, true, Qt::black, 0);
    // Version and date are placed from the bottom edge, wherever the lines above ended.
    y = area.bottom() - 30 * px;
    line(cover.version, 11, false, QColor(80, 80, 80), 2);
    line(cover.date, 11, false, QColor(80, 80, 80), 0);
}

} // namespace

ManualPdfWriter::Result ManualPdfWriter::write(const QString& markdown, const QStringList& screenshotDirs,
                                               const Cover& cover, const QString& outPath)
{
    Result result;
    QPdfWriter writer(outPath);
    writer.setResolution(kResolution);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(20, 12, 20, 10), QPageLayout::Millimeter));
    writer.setTitle(QStringLiteral("みみずく（owlwatch）使用説明書"));
    writer.setCreator(QStringLiteral("owlwatch-manual"));

    const double px = kResolution / 25.4;
    const double header = kHeaderMm * px;
    const double footer = kFooterMm * px;
    const QSizeF page(writer.width(), writer.height() - header - footer);

    const ManualSource source(markdown, screenshotDirs);
    const ManualDocument manual(source, &writer, page);
    // Taken before painting starts, so the caller gets the list even when the file cannot be
    // written.
    result.missingScreenshots = manual.missingScreenshots();

    QPainter painter;
    if (!painter.begin(&writer)) {
        result.error = QStringLiteral("cannot write %1").arg(outPath);
        return result;
    }
    // begin() has already opened the first page and the cover takes it; hence newPage() comes
    // before each body page and written starts at 1.
    drawCover(painter, &writer, QRectF(0, 0, writer.width(), writer.height()), cover);
    const int pages = manual.pageCount();
    const int firstChapter = manual.firstChapterPage();
    QTextDocument* doc = manual.document();
    int written = 1;
    for (int p = 0; p < pages; ++p) {
        if (manual.isBlankPage(p))
            continue;
        writer.newPage();
        ++written;
        painter.save();
        // Moves the top of slice p to just below the header: with a page height of 2964, slice 2
        // starts at 5928 and lands at header.
        painter.translate(0, header - p * page.height());
        const QRectF clip(0, p * page.height(), page.width(), page.height());
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = clip;
        painter.setClipRect(clip);
        doc->documentLayout()->draw(&painter, ctx);
        // Drops the shift and the clip; the bands below are drawn in page coordinates and lie
        // outside the clipped slice.
        painter.restore();
        painter.setPen(QColor(110, 110, 110));
        painter.setFont(bandFont(8));
        if (p >= firstChapter) {
            const QString chapter = manual.chapterOnPage(p);
            painter.drawText(QRectF(0, 0, page.width(), header - 2.5 * px), Qt::AlignRight | Qt::AlignBottom,
                             QStringLiteral("みみずく 使用説明書　｜　%1").arg(chapter));
            painter.setPen(QPen(QColor(170, 170, 170), 0.25 * px));
            painter.drawLine(QPointF(0, header - 1.5 * px), QPointF(page.width(), header - 1.5 * px));
            painter.setPen(QColor(110, 110, 110));
        }
        // The contents pages count i, ii, ...; the chapters from 1.
        static const char* const kRoman[] = {"i", "ii", "iii", "iv", "v", "vi"};
        // The clamp keeps the index inside the six entries of the table.
        const QString number = p >= firstChapter ? QString::number(manual.printedNumber(p))
                                                 : QString::fromLatin1(kRoman[std::min(p, 5)]);
        painter.drawText(QRectF(0, header + page.height() + 3 * px, page.width(), footer - 3 * px),
                         Qt::AlignHCenter | Qt::AlignTop, number);
    }
    if (!painter.end()) {
        result.error = QStringLiteral("cannot finish %1").arg(outPath);
        return result;
    }
    result.ok = true;
    result.pages = written;
    return result;
}

} // namespace owl
