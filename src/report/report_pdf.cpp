/*
 * Renders a report document to PDF bytes in memory and, for saving, hands the finished bytes to an
 * atomic file write. Nothing goes to the target path until rendering has succeeded, so a failed
 * print leaves an existing file alone.
 */
#include "report/report_pdf.h"

#include "report/report_document.h"
#include "settings/atomic_file.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

namespace owl {

namespace {
// Fine enough that the graphs' one-pixel lines and the dots print crisply.
constexpr int kPdfResolution = 300;
} // namespace

QByteArray renderReportPdf(const ReportDocument& document, const QString& title, QString* error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope destroys the writer before the buffer it writes to is closed and the
        // bytes are checked.
        QPdfWriter writer(&buffer);
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setResolution(kPdfResolution);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("owlwatch"));
        if (!document.print(writer, error))
            return {};
    }
    buffer.close();
    if (bytes.isEmpty() && error)
        *error = QStringLiteral("PDF を作成できません");
    return bytes;
}

bool writeReportPdf(const ReportDocument& document, const QString& path, const QString& title, QString* error)
{
    const QByteArray bytes = renderReportPdf(document, title, error);
    if (bytes.isEmpty())
        return false;
    // The view carries its length, so zero bytes inside the PDF do not cut it short.
    const WriteResult written = writeFileAtomically(
        path.toStdString(), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!written) {
        // Both texts go in through one arg call, so a "%2" inside the path is not taken for a
        // placeholder.
        if (error)
            *error = QStringLiteral("%1 を保存できません: %2")
                         .arg(path, QString::fromStdString(japaneseErrorText(written.error)));
        return false;
    }
    return true;
}

} // namespace owl
