#include "report/comparison_report_page.h"

#include "views/comparison_page.h"

#include <QPainter>

namespace owl {

ComparisonReportPage::ComparisonReportPage(ResultAnalysis earlier, QString earlierFile,
                                           ResultAnalysis current, QString currentFile, bool sameSubject)
    : m_earlier(std::move(earlier)), m_current(std::move(current)), m_earlierFile(std::move(earlierFile)),
      m_currentFile(std::move(currentFile)), m_comparison(compareRuns(m_earlier, m_current)),
      m_sameSubject(sameSubject)
{
}

void ComparisonReportPage::paintSheet(QPainter& painter, int, const ReportSheet&) const
{
    ComparisonPageData data;
    data.earlier = &m_earlier;
    data.current = &m_current;
    data.comparison = m_comparison;
    data.earlierFile = m_earlierFile;
    data.currentFile = m_currentFile;
    data.sameSubject = m_sameSubject;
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
