#include "app/report_commands.h"

#include "app/file_dialog_size.h"
#include "app/status_line.h"
#include "report/report_document.h"
#include "report/report_pdf.h"
#include "report/run_report_page.h"
#include "wintools/modal_runner.h"
#include "wintools/tool_fonts.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>

namespace owl {

namespace {

// The PDF's name beside the result file, or in the home folder for a run not saved.
QString suggestedPdfPath(const ReportCommands::Source& source)
{
    if (!source.filePath.isEmpty()) {
        const QFileInfo file(source.filePath);
        return file.dir().filePath(file.completeBaseName() + QStringLiteral(".pdf"));
    }
    const StartStamp& s = source.record->Start;
    return QDir::home().filePath(QString::asprintf("owlwatch-%04d%02d%02d-%02d%02d.pdf", s.StartYear,
                                                   s.StartMonth, s.StartDay, s.StartHour, s.StartMinute));
}

} // namespace

ReportCommands::ReportCommands(QWidget* window, SourceFunction source, StatusFunction status)
    : QObject(window), m_window(window), m_source(std::move(source)), m_status(std::move(status))
{
    m_print = new QAction(QStringLiteral("印刷(&R)..."), this);
    m_pdf = new QAction(QStringLiteral("PDF に保存(&D)..."), this);
    connect(m_print, &QAction::triggered, this, &ReportCommands::print);
    connect(m_pdf, &QAction::triggered, this, &ReportCommands::savePdf);
    updateEnabled();
}

void ReportCommands::addTo(QMenu& menu)
{
    menu.addAction(m_print);
    menu.addAction(m_pdf);
    connect(&menu, &QMenu::aboutToShow, this, &ReportCommands::updateEnabled);
}

void ReportCommands::updateEnabled()
{
    const bool available = m_source && m_source().has_value();
    m_print->setEnabled(available);
    m_pdf->setEnabled(available);
}

ReportDocument ReportCommands::documentFor(const Source& source)
{
    ReportDocument document(ToolFonts::japaneseFamily());
    document.setFooterText(reportFooterText());
    if (source.record == nullptr)
        return document;
    const QString shown =
        shownFileName(QFileInfo(source.filePath).fileName(), source.showIdentity, source.computerName);
    RunReport report = makeRunReport(*source.record, shown, source.showIdentity, source.graphs);
    if (!source.filePath.isEmpty())
        attachTimingAudit(report, source.filePath.toStdString());
    document.addPage(std::make_unique<RunReportPage>(std::move(report)));
    return document;
}

void ReportCommands::giveKeyboardBack()
{
    // Without a window manager nothing else gives the keyboard back after a dialog.
    if (m_window != nullptr)
        m_window->activateWindow();
}

void ReportCommands::print()
{
    updateEnabled();
    if (!m_print->isEnabled())
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, m_window);
    dialog.setWindowTitle(QStringLiteral("印刷"));
    const bool accepted = ModalRunner::runDialogBox(dialog) == QDialog::Accepted;
    giveKeyboardBack();
    if (!accepted)
        return;
    printOn(printer);
}

bool ReportCommands::printOn(QPrinter& printer)
{
    const std::optional<Source> source = m_source ? m_source() : std::nullopt;
    if (!source)
        return false;
    printer.setFullPage(true);
    printer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    printer.setDocName(
        shownFileName(QFileInfo(source->filePath).fileName(), source->showIdentity, source->computerName));
    QString error;
    if (!documentFor(*source).print(printer, &error)) {
        m_status(StatusLine::Warning, QStringLiteral("印刷できませんでした: %1").arg(error));
        return false;
    }
    m_status(StatusLine::Notice, QStringLiteral("検査結果レポートを印刷に送りました"));
    return true;
}

void ReportCommands::savePdf()
{
    updateEnabled();
    if (!m_pdf->isEnabled())
        return;
    const std::optional<Source> source = m_source();
    if (!source)
        return;
    QFileDialog dialog(m_window, QStringLiteral("PDF に保存"), suggestedPdfPath(*source),
                       QStringLiteral("PDF (*.pdf)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(suggestedPdfPath(*source));
    sizeFileDialog(dialog);
    const bool chosen =
        ModalRunner::runDialogBox(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    giveKeyboardBack();
    if (!chosen)
        return;
    savePdfTo(dialog.selectedFiles().front());
}

bool ReportCommands::savePdfTo(const QString& path)
{
    const std::optional<Source> source = m_source ? m_source() : std::nullopt;
    if (!source)
        return false;
    QString error;
    if (!writeReportPdf(documentFor(*source), path, QStringLiteral("検査結果レポート"), &error)) {
        m_status(StatusLine::Warning, error);
        return false;
    }
    m_status(StatusLine::Notice, QStringLiteral("レポートを %1 に保存しました").arg(path));
    return true;
}

} // namespace owl
