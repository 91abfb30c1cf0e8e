/*
 * Puts the comparison of two runs on one report sheet. The constructor takes both runs and
 * compares them once, setTiming may add their timing before printing, and paintSheet hands it all
 * to the program's comparison page. The free functions mask names and reasons beforehand, so the
 * page class shows its texts exactly as given.
 */
#include "report/comparison_report_page.h"

#include "report/run_report.h"
#include "views/comparison_page.h"

#include <QPainter>

namespace owl {

QString shownComparisonFileName(const QString& fileName, bool showIdentity, const SubjectCheck& subject,
                                int which)
{
    const QString shown = shownFileName(fileName, showIdentity);
    if (shown == fileName || !subject.idDiffers)
        return shown;
    // Must be the same mask that shownFileName writes, since its length is cut off before the
    // number goes in. With which = 1, ＊＊＊-0930-12345678.owl becomes ＊＊＊(ID2)-0930-12345678.owl.
    const QString mark = QStringLiteral("＊＊＊");
    return mark + QStringLiteral("(ID%1)").arg(which + 1) + shown.mid(mark.size());
}

QString shownSubjectReason(const SubjectCheck& subject, bool showIdentity)
{
    return QString::fromStdString(showIdentity ? subject.reason : subject.maskedReason);
}

// The comparison reads the members, as the parameters are already moved from, so m_earlier and
// m_current must stay declared before m_comparison.
ComparisonReportPage::ComparisonReportPage(ResultAnalysis earlier, QString earlierFile,
                                           ResultAnalysis current, QString currentFile, bool sameSubject,
                                           QString subjectReason)
    : m_earlier(std::move(earlier)), m_current(std::move(current)), m_earlierFile(std::move(earlierFile)),
      m_currentFile(std::move(currentFile)), m_comparison(compareRuns(m_earlier, m_current)),
      m_sameSubject(sameSubject), m_subjectReason(std::move(subjectReason))
{
}

void ComparisonReportPage::paintSheet(QPainter& painter, int, const ReportSheet&) const
{
    ComparisonPageData data;
    // Borrowed pointers into this page, good for the paint call below.
    data.earlier = &m_earlier;
    data.current = &m_current;
    data.comparison = m_comparison;
    data.earlierFile = m_earlierFile;
    data.currentFile = m_currentFile;
    data.sameSubject = m_sameSubject;
    data.subjectReason = m_subjectReason;
    data.earlierTiming = m_earlierTiming;
    data.currentTiming = m_currentTiming;
    ComparisonPage::paint(painter, ReportSheet::content(), data);
}

void ComparisonReportPage::setTiming(ComparisonTiming earlier, ComparisonTiming current)
{
    m_earlierTiming = std::move(earlier);
    m_currentTiming = std::move(current);
}

QString ComparisonReportPage::footerLabel() const
{
    return QString::fromUtf8(comparisonTitle(m_sameSubject)) + QStringLiteral("  ") + m_currentFile;
}

} // namespace owl
