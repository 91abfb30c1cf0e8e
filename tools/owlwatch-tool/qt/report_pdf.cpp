// The PDF report draws with the program's own result displays, so it needs Qt's painting: a
// QGuiApplication on the offscreen platform is made the first time a report is written, and only then,
// so the tool's other subcommands never start Qt.
#include "report_pdf.h"

#include "report/comparison_report_page.h"
#include "report/report_document.h"
#include "report/report_pdf.h"
#include "report/run_report.h"
#include "report/run_report_page.h"
#include "subcommand.h"
#include "tool_args.h"
#include "wintools/tool_fonts.h"

#include <QGuiApplication>

#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>

namespace owltool {

namespace {

QtMessageHandler g_qtHandler = nullptr;

// A PDF needs no runtime folder: Qt's notice that XDG_RUNTIME_DIR is unset says nothing about the
// report and would stand among the tool's own messages.
void quietRuntimeNotice(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (g_qtHandler) {
        g_qtHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

void ensureGuiApplication()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    g_qtHandler = qInstallMessageHandler(quietRuntimeNotice);
    // A report needs no screen: unless told otherwise, Qt draws without one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "owlwatch-tool";
    static char* argv[] = {name, nullptr};
    // Never deleted: the shared fonts made from it live until the process ends.
    new QGuiApplication(argc, argv);
}

// The document with its footer, or nothing (and the reason to err) when no face can print Japanese.
std::optional<owl::ReportDocument> newDocument(const char* command, std::ostream& err)
{
    ensureGuiApplication();
    const QString family = owl::ToolFonts::japaneseFamily();
    if (family.isEmpty()) {
        failure(err, command, "no installed font covers Japanese (install fonts-ipafont-gothic)", kExitUsage);
        return std::nullopt;
    }
    owl::ReportDocument document(family);
    document.setFooterText(owl::reportFooterText());
    return document;
}

QString fileNameOf(const std::string& path)
{
    return QString::fromStdString(path).section(QLatin1Char('/'), -1);
}

} // namespace

int writePdfReport(const std::vector<PdfReportInput>& inputs, const std::string& outPath,
                   const owl::ReferenceNorms* norms, const std::string& normsPath, std::ostream& out,
                   std::ostream& err)
{
    std::optional<owl::ReportDocument> document = newDocument("report", err);
    if (!document)
        return kExitUsage;
    for (const PdfReportInput& input : inputs) {
        owl::RunReport report = owl::makeRunReport(input.content, input.path);
        if (norms != nullptr)
            owl::attachNorms(report, *norms, normsPath);
        document->addPage(std::make_unique<owl::RunReportPage>(std::move(report)));
    }
    QString error;
    // The document's title is metadata anyone can read: for a masked file it hides the ID as the page does.
    const QString title = inputs.size() == 1 ? owl::shownFileName(fileNameOf(inputs.front().path),
                                                                  !inputs.front().content.masked)
                                             : QStringLiteral("検査結果レポート");
    if (!owl::writeReportPdf(*document, QString::fromStdString(outPath), title, &error))
        return failure(err, "report", error.toStdString(), kExitUsage);
    out << outPath << '\n';
    return kExitOk;
}

int writeComparisonPdf(const PdfComparisonRun& earlier, const PdfComparisonRun& current,
                       const owl::SubjectCheck& subject, const std::string& outPath, std::ostream& err)
{
    std::optional<owl::ReportDocument> document = newDocument("compare", err);
    if (!document)
        return kExitUsage;
    const bool sameSubject = subject.match == owl::SubjectMatch::Same;
    auto page = std::make_unique<owl::ComparisonReportPage>(
        *earlier.run, owl::shownComparisonFileName(fileNameOf(earlier.path), !earlier.masked, subject, 0),
        *current.run, owl::shownComparisonFileName(fileNameOf(current.path), !current.masked, subject, 1),
        sameSubject, owl::shownSubjectReason(subject, !earlier.masked && !current.masked));
    page->setTiming(owl::ComparisonTiming::of(earlier.path, earlier.run->record),
                    owl::ComparisonTiming::of(current.path, current.run->record));
    document->addPage(std::move(page));
    QString error;
    if (!owl::writeReportPdf(*document, QString::fromStdString(outPath),
                             QString::fromUtf8(owl::comparisonTitle(sameSubject)), &error))
        return failure(err, "compare", error.toStdString(), kExitUsage);
    return kExitOk;
}

} // namespace owltool
