#pragma once

#include "report/report_page.h"
#include "results/result_analysis.h"
#include "results/run_comparison.h"
#include "views/comparison_page.h"

#include <QString>

namespace owl {

// Two runs of one subject and task as a report page: the program's comparison page (both runs'
// figures and measures, each difference with its test, the overlaid graphs) on one A4 sheet.
// A file name of a compared run as a page shows it: masked (shownFileName) unless showIdentity, and
// then, for runs whose names carry two subject IDs, marked "(ID1)" or "(ID2)" (which = 0 or 1), so
// the mask does not make two people read as one.
QString shownComparisonFileName(const QString& fileName, bool showIdentity, const SubjectCheck& subject,
                                int which);
// The reason of the check as a page shows it: without the IDs when either file is masked.
QString shownSubjectReason(const SubjectCheck& subject, bool showIdentity);

class ComparisonReportPage : public ReportPage {
public:
    // The file names are shown as given: pass them through shownFileName for masked files.
    // sameSubject false: runs not known to be of one subject, compared as the examiner asked.
    // subjectReason: why they may be of two people, as the page may show it (no ID on a masked page).
    ComparisonReportPage(ResultAnalysis earlier, QString earlierFile, ResultAnalysis current,
                         QString currentFile, bool sameSubject = true, QString subjectReason = {});

    int sheetCount(const ReportSheet&) const override { return 1; }
    void paintSheet(QPainter& painter, int index, const ReportSheet& sheet) const override;
    QString footerLabel() const override;

    const RunComparison& comparison() const { return m_comparison; }
    // The runs' timing summaries, shown under their file names.
    void setTiming(ComparisonTiming earlier, ComparisonTiming current);

private:
    ResultAnalysis m_earlier;
    ResultAnalysis m_current;
    QString m_earlierFile;
    QString m_currentFile;
    RunComparison m_comparison;
    bool m_sameSubject = true;
    QString m_subjectReason;
    ComparisonTiming m_earlierTiming;
    ComparisonTiming m_currentTiming;
};

} // namespace owl
