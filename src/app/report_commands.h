#pragma once

#include "report/report_document.h"
#include "report/run_report.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QPrinter;
class QWidget;

namespace owl {

// "印刷" and "PDF に保存" for a report: by default the results the main window shows (one A4 report
// page of the record on show), or any document a screen makes (the comparison of two runs). Both
// commands are inert while there is nothing to report.
class ReportCommands : public QObject {
    Q_OBJECT
public:
    // What the window shows, or nothing when the commands must stay inert.
    struct Source {
        const SessionRecord* record = nullptr;
        QString filePath;          // the result file the record was saved to or read from; empty if none
        bool showIdentity = false; // only for a file that is not masked
        ReportGraphChoice graphs;
        std::string normsPath; // the reference group the settings name; empty for none
    };
    using SourceFunction = std::function<std::optional<Source>()>;
    using StatusFunction = std::function<void(int kind, const QString& text)>;

    // A report ready to print or save.
    struct Job {
        ReportDocument document;
        QString docName;       // the print job's name and the PDF's title
        QString suggestedPath; // where the PDF dialog starts
    };
    using AvailableFunction = std::function<bool()>;
    using JobFunction = std::function<std::optional<Job>()>;

    ReportCommands(QWidget* window, SourceFunction source, StatusFunction status);
    ReportCommands(QWidget* window, AvailableFunction available, JobFunction job, StatusFunction status);

    // Adds both items to `menu` and keeps them enabled only while there is something to report.
    void addTo(QMenu& menu);
    QAction* printAction() const { return m_print; }
    QAction* pdfAction() const { return m_pdf; }
    void updateEnabled();

    void print();   // the print dialog, then the printer
    void savePdf(); // the file dialog, then the PDF

    // The steps after the dialogs, for the commands and for tests. False when nothing was made.
    bool printOn(QPrinter& printer);
    bool savePdfTo(const QString& path);

    static ReportDocument documentFor(const Source& source);
    static Job jobFor(const Source& source);

private:
    bool writePdf(const Job& job, const QString& path);
    bool printJob(QPrinter& printer, const Job& job);

    void giveKeyboardBack();
    QWidget* const m_window;
    const AvailableFunction m_available;
    const JobFunction m_job;
    const StatusFunction m_status;
    QAction* m_print = nullptr;
    QAction* m_pdf = nullptr;
};

} // namespace owl
