/*
 * Gathers what a run's report page shows into one RunReport. makeRunReport copies the record and
 * derives the figures from the copy; the overload for a result file also masks the name and adds
 * the timing kept beside the file. attachNorms is a separate, later step, because it reads the
 * panel and measures that makeRunReport has filled in.
 */
#include "report/run_report.h"

#include "results/run_timing_check.h"
#include "results/run_timing_summary.h"
#include "results/statistics.h"
#include "results/timing_audit_summary.h"
#include "views/graph_view.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace owl {

RunReport makeRunReport(const SessionRecord& record, const QString& fileName, bool showIdentity,
                        const ReportGraphChoice& graphs)
{
    RunReport r;
    r.record = record;
    // Both work on the copy and come first, because the texts, measures and graph scale below are
    // taken from it. The caller's record stays as it was.
    computeStatistics(r.record);
    summariseMinutes(r.record);
    r.panel = resultPanelTexts(&r.record, true);
    r.measures = computeMeasures(r.record);
    r.length = runLength(r.record);
    if (r.record.Conditions.ReverseTarget != 0)
        r.halves = reversalHalves(r.record);
    r.fileName = fileName;
    r.showIdentity = showIdentity;
    r.graphs = graphs;
    // The reaction-time scale and the value labels are the run's own, not the screen's or the
    // settings', so that every print of one run, by the program or by the tool, draws one graph.
    r.graphs.ResponseScale = fittingResponseScale(r.record);
    r.graphs.ShowRespMean = true;
    return r;
}

RunReport makeRunReport(const ResultFileContent& content, const std::string& path,
                        const ReportGraphChoice& graphs)
{
    RunReport r = makeRunReport(
        content.record, shownFileName(QFileInfo(QString::fromStdString(path)).fileName(), !content.masked),
        !content.masked, graphs);
    attachTimingAudit(r, path);
    return r;
}

QString shownFileName(const QString& fileName, bool showIdentity)
{
    if (showIdentity)
        return fileName;
    // The first group is greedy, so the last part of the name that fits the digit pattern is kept:
    // PC7A12-0930-12345678-2.owl shows as ＊＊＊-0930-12345678-2.owl. The optional -2 and an
    // upper-case .OWL match too.
    static const QRegularExpression kProgramName(QStringLiteral("^(.*)(-\\d{4}-\\d{8}(?:-\\d+)?\\.owl)$"),
                                                 QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = kProgramName.match(fileName);
    if (!match.hasMatch())
        return fileName;
    return QStringLiteral("＊＊＊") + match.captured(2);
}

void attachNorms(RunReport& report, const ReferenceNorms& norms, const std::string& file)
{
    // Only these three fields are filled in; the rest of the analysis keeps its defaults during
    // the lookup.
    ResultAnalysis run;
    run.record = report.record;
    run.panel = report.panel;
    run.measures = report.measures;
    report.norms = ReportNorms{QString::fromStdString(file), lookupNorms(norms, run), {}};
}

void attachNorms(RunReport& report, const std::string& file)
{
    const NormsReadResult read = readNormsFile(file);
    if (!read.ok) {
        // An empty lookup with an error is how the page knows to print the reason in place of the
        // table.
        report.norms =
            ReportNorms{QString::fromStdString(file), std::nullopt, QString::fromStdString(read.error)};
        return;
    }
    attachNorms(report, read.norms, file);
}

void attachTimingAudit(RunReport& report, const std::string& resultPath)
{
    const TimingSummaryCheck timing = checkTimingSummaryFor(resultPath, report.record);
    report.timingLine = QString::fromStdString(timing.line());
    report.timingNotice = timing.needsNotice();
    const std::string auditPath = timingAuditPathFor(resultPath);
    // With no regular file at that path, auditLine stays as it was. A file that is there but
    // cannot be read gets a line saying so. The timing summary is already set above, so this
    // return does not lose it.
    struct stat info {};
    if (::stat(auditPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    const TimingAuditSummary audit = readTimingAudit(auditPath);
    report.auditLine =
        audit.ok ? QString::fromStdString(timingAuditLine(audit))
                 : QStringLiteral("タイミング記録を読めません: %1").arg(QString::fromStdString(audit.error));
}

std::int32_t fittingResponseScale(const SessionRecord& record)
{
    return GraphView::scaleForRun(&record);
}

} // namespace owl
