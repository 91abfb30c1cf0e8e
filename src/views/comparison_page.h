#pragma once

#include "results/run_comparison.h"

#include <QColor>
#include <QString>

#include <string>

class QPainter;
class QRect;
class QImage;

namespace owl {

// A run's timing summary as the comparison page shows it under its file name.
struct ComparisonTiming {
    QString line;        // empty for a run kept without a summary
    bool notice = false; // presentations strayed from their plan, or the summary cannot be read
    static ComparisonTiming of(const std::string& resultPath);
};

// What the comparison page shows: an earlier and a current run of one subject and task.
struct ComparisonPageData {
    const ResultAnalysis* earlier = nullptr;
    const ResultAnalysis* current = nullptr;
    RunComparison comparison; // earlier as A, current as B
    QString earlierFile;      // file names, shown small under the heading
    QString currentFile;
    ComparisonTiming earlierTiming;
    ComparisonTiming currentTiming;
};

// Paints the comparison of two runs into any painter (a widget, an image, a printed or PDF page):
// heading with the legend, the panel's figures and the measures side by side with differences,
// each measure's test and p, a line on each test, and both runs' graphs overlaid.
class ComparisonPage {
public:
    static const QColor kEarlierColour;
    static const QColor kCurrentColour;

    static void paint(QPainter& painter, const QRect& rect, const ComparisonPageData& data);

    // The two graphs alone, per minute: correct rate bars and hit reaction time dots with their SD,
    // both runs overlaid; family 0 accuracy, 1 reaction time.
    static QImage overlaidGraph(const ComparisonPageData& data, int family, int width, int height,
                                int fontPixels);

    // The short name of a test for the table.
    static QString testName(const TestResult& test);

private:
    static void paintTimingLine(QPainter& p, const QRect& r, const ComparisonTiming& timing);
};

} // namespace owl
