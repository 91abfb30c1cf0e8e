// The PDF report draws with the program's own result displays, so it needs Qt's painting: a
// QGuiApplication on the offscreen platform is made the first time a report is written, and only then,
// so the tool's other subcommands never start Qt.
#include "report_pdf.h"

#include "report/report_document.h"
#include "report/report_pdf.h"
#include "report/run_report.h"
#include "report/run_report_page.h"
#include "subcommand.h"
#include "tool_args.h"
#include "wintools/tool_fonts.h"

#include <QGuiApplication>

#include <memory>
#include <ostream>

namespace owltool {

namespace {

void ensureGuiApplication()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    // A report needs no screen: unless told otherwise, Qt draws without one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "owlwatch-tool";
    static char* argv[] = {name, nullptr};
    // Never deleted: the shared fonts made from it live until the process ends.
    new QGuiApplication(argc, argv);
}

} // namespace

int writePdfReport(const std::vector<PdfReportInput>& inputs, const std::string& outPath, std::ostream& out,
                   std::ostream& err)
{
    ensureGuiApplication();
    const QString family = owl::ToolFonts::japaneseFamily();
    if (family.isEmpty())
        return failure(err, "report", "no installed font covers Japanese (install fonts-ipafont-gothic)",
                       kExitUsage);
    owl::ReportDocument document(family);
    document.setFooterText(owl::reportFooterText());
    for (const PdfReportInput& input : inputs)
        document.addPage(std::make_unique<owl::RunReportPage>(owl::makeRunReport(input.content, input.path)));
    QString error;
    // The document's title is metadata anyone can read: for a masked file it hides the ID as the page does.
    const QString title =
        inputs.size() == 1
            ? owl::shownFileName(QString::fromStdString(inputs.front().path).section(QLatin1Char('/'), -1),
                                 !inputs.front().content.masked)
            : QStringLiteral("検査結果レポート");
    if (!owl::writeReportPdf(document, QString::fromStdString(outPath), title, &error))
        return failure(err, "report", error.toStdString(), kExitUsage);
    out << outPath << '\n';
    return kExitOk;
}

} // namespace owltool
