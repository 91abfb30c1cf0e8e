/*
 * Prints a report or saves it as a PDF, from two menu actions. Each command asks the job callback
 * afresh for a document, a name and a suggested path, runs its dialog, and passes the job to
 * printJob or writePdf, which make the output and tell the result through the status callback.
 * printOn and savePdfTo join the same path after the dialogs. The availability callback decides
 * whether the actions are enabled.
 */
#include "app/report_commands.h"

#include "app/file_dialog_size.h"
#include "app/qt_translation.h"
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
#include <QPrinterInfo>

namespace owl {

namespace {

// The PDF's name beside the result file, or in the home folder for a run not saved.
QString suggestedPdfPath(const ReportCommands::Source& source)
{
    if (!source.filePath.isEmpty()) {
        // Only the last suffix is replaced: run.1.OWL suggests run.1.pdf in the same folder.
        const QFileInfo file(source.filePath);
        return file.dir().filePath(file.completeBaseName() + QStringLiteral(".pdf"));
    }
    // A source without a file path must carry a record, because the name is made from its start
    // time. The numbers are padded with zeros, so a start at 9:05 ends the name in -0905.pdf.
    const StartStamp& s = source.record->Start;
    return QDir::home().filePath(QString::asprintf("owlwatch-%04d%02d%02d-%02d%02d.pdf", s.StartYear,
                                                   s.StartMonth, s.StartDay, s.StartHour, s.StartMinute));
}

} // namespace

// Adapts a single source function to the two callbacks of the other constructor: a value means
// available, and jobFor turns that value into the job. An empty source function leaves both
// commands disabled.
ReportCommands::ReportCommands(QWidget* window, SourceFunction source, StatusFunction status)
    : ReportCommands(
          window, [source] { return source && source().has_value(); },
          [source]() -> std::optional<Job> {
              const std::optional<Source> s = source ? source() : std::nullopt;
              if (!s)
                  return std::nullopt;
              return jobFor(*s);
          },
          std::move(status))
{
}

ReportCommands::ReportCommands(QWidget* window, AvailableFunction available, JobFunction job,
                               StatusFunction status)
    : QObject(window), m_window(window), m_available(std::move(available)), m_job(std::move(job)),
      m_status(std::move(status))
{
    m_print = new QAction(QStringLiteral("印刷(&I)..."), this);
    m_pdf = new QAction(QStringLiteral("PDF に保存(&D)..."), this);
    connect(m_print, &QAction::triggered, this, &ReportCommands::print);
    connect(m_pdf, &QAction::triggered, this, &ReportCommands::savePdf);
    // Calls the availability callback during construction, so whatever it reads must already
    // exist.
    updateEnabled();
}

void ReportCommands::addTo(QMenu& menu)
{
    menu.addAction(m_print);
    menu.addAction(m_pdf);
    // Asks again whenever the menu is about to open, so the items follow what the window shows
    // now.
    connect(&menu, &QMenu::aboutToShow, this, &ReportCommands::updateEnabled);
}

void ReportCommands::updateEnabled()
{
    const bool available = m_available && m_available();
    m_print->setEnabled(available);
    m_pdf->setEnabled(available);
}

ReportDocument ReportCommands::documentFor(const Source& source)
{
    ReportDocument document(ToolFonts::japaneseFamily());
    document.setFooterText(reportFooterText());
    // Without a record the document has its footer text but no report page.
    if (source.record == nullptr)
        return document;
    const QString shown =
        shownFileName(QFileInfo(source.filePath).fileName(), source.showIdentity);
    RunReport report = makeRunReport(*source.record, shown, source.showIdentity, source.graphs);
    // The timing audit is found from the result file's path, so a run not saved goes without one.
    if (!source.filePath.isEmpty())
        attachTimingAudit(report, source.filePath.toStdString());
    if (!source.normsPath.empty())
        attachNorms(report, source.normsPath);
    // The report is moved into the page, so the audit and the norms have to be attached before
    // this.
    document.addPage(std::make_unique<RunReportPage>(std::move(report)));
    return document;
}

ReportCommands::Job ReportCommands::jobFor(const Source& source)
{
    return Job{documentFor(source),
               shownFileName(QFileInfo(source.filePath).fileName(), source.showIdentity),
               suggestedPdfPath(source)};
}

void ReportCommands::giveKeyboardBack()
{
    // Without a window manager nothing else gives the keyboard back after a dialog.
    if (m_window != nullptr)
        m_window->activateWindow();
}

void ReportCommands::print()
{
    // The state may have changed since the menu last opened, so it is asked again before the
    // action's flag is trusted.
    updateEnabled();
    if (!m_print->isEnabled())
        return;
    // Built once, before the dialog: the path suggested there and the document printed afterwards
    // come from the same job.
    const std::optional<Job> job = m_job();
    if (!job)
        return;
    QPrinter printer(QPrinter::HighResolution);
    // With no printer the dialog prints to a PDF file, which Qt names print.pdf in the home folder:
    // it is offered beside the result file instead. A lab with a printer keeps it as the default
    // (a file name given here would make the dialog choose the file).
    if (QPrinterInfo::availablePrinters().isEmpty())
        printer.setOutputFileName(job->suggestedPath);
    QPrintDialog dialog(&printer, m_window);
    dialog.setWindowTitle(QStringLiteral("印刷"));
    const bool accepted = ModalRunner::runDialogBox(dialog) == QDialog::Accepted;
    giveKeyboardBack();
    if (!accepted)
        return;
    printJob(printer, *job);
}

bool ReportCommands::printOn(QPrinter& printer)
{
    // With no job callback, or nothing to report, the result is false and no status text is given.
    const std::optional<Job> job = m_job ? m_job() : std::nullopt;
    return job && printJob(printer, *job);
}

bool ReportCommands::printJob(QPrinter& printer, const Job& job)
{
    // A slip in the dialog's file name must never put a PDF in place of a result file.
    const QString file = printer.outputFileName();
    // The name is empty when the output goes to a real printer, which passes this test and selects
    // the printer's wording of the notice below. Case is ignored, so run.owl and RUN.OWL are both
    // refused.
    if (file.endsWith(QStringLiteral(".owl"), Qt::CaseInsensitive)) {
        m_status(StatusLine::Warning,
                 QStringLiteral("結果ファイル(.OWL)の名前には印刷しません: %1").arg(file));
        return false;
    }
    // Done after the dialog, so the report's layout replaces paper, orientation and margins chosen
    // there: A4 upright with margins of zero.
    printer.setFullPage(true);
    printer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    printer.setDocName(job.docName);
    QString error;
    if (!job.document.print(printer, &error)) {
        m_status(StatusLine::Warning, QStringLiteral("印刷できませんでした: %1").arg(error));
        return false;
    }
    if (!file.isEmpty())
        m_status(StatusLine::Notice, QStringLiteral("検査結果レポートを %1 に印刷しました（PDF）").arg(file));
    else
        m_status(StatusLine::Notice,
                 QStringLiteral("検査結果レポートをプリンター「%1」に送りました").arg(printer.printerName()));
    return true;
}

void ReportCommands::savePdf()
{
    updateEnabled();
    if (!m_pdf->isEnabled())
        return;
    const std::optional<Job> job = m_job();
    if (!job)
        return;
    QFileDialog dialog(m_window, QStringLiteral("PDF に保存"), job->suggestedPath,
                       QStringLiteral("PDF (*.pdf)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix gets one, so report becomes report.pdf. A name that already
    // ends in .owl keeps it and is refused by writePdf.
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(job->suggestedPath);
    sizeFileDialog(dialog);
    showDatesInProgramLocale(dialog);
    // The list is tested here because its first entry is taken below.
    const bool chosen =
        ModalRunner::runDialogBox(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    giveKeyboardBack();
    if (!chosen)
        return;
    writePdf(*job, dialog.selectedFiles().front());
}

bool ReportCommands::savePdfTo(const QString& path)
{
    const std::optional<Job> job = m_job ? m_job() : std::nullopt;
    return job && writePdf(*job, path);
}

bool ReportCommands::writePdf(const Job& job, const QString& path)
{
    // A slip in the file dialog must never put a PDF in place of a result file.
    if (path.endsWith(QStringLiteral(".owl"), Qt::CaseInsensitive)) {
        m_status(StatusLine::Warning,
                 QStringLiteral("結果ファイル(.OWL)の名前には PDF を保存しません: %1").arg(path));
        return false;
    }
    QString error;
    // An empty job name gives the PDF a general title. On failure the error is shown as it comes,
    // without the lead-in that printJob puts before its own.
    if (!writeReportPdf(job.document, path,
                        job.docName.isEmpty() ? QStringLiteral("検査結果レポート") : job.docName, &error)) {
        m_status(StatusLine::Warning, error);
        return false;
    }
    m_status(StatusLine::Notice, QStringLiteral("レポートを %1 に保存しました").arg(path));
    return true;
}

} // namespace owl
