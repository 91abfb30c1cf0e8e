#pragma once

#include <QByteArray>
#include <QString>

namespace owl {

class ReportDocument;

// The document as the bytes of an A4 PDF; empty with a reason on failure.
QByteArray renderReportPdf(const ReportDocument& document, const QString& title, QString* error);

// Writes the PDF so that `path` holds either its old content or the whole new report, never a part:
// the bytes go to a temporary file beside it that is renamed over it. False with a Japanese reason
// on failure, the target left as it was.
bool writeReportPdf(const ReportDocument& document, const QString& path, const QString& title,
                    QString* error);

} // namespace owl
