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
    // Off for runs not known to be of one subject: the page is then no follow-up (no 前回 / 今回).
    bool sameSubject = true;
    // For those, why they may be of two people (the ID, sex or age that disagree): said first.
    QString subjectReason;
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

    // Paper scales the page to its sheet. A screen keeps every text at 9 pt or more (12 pixels at 96
    // dots per inch) and the tables beside the graphs: a window too small for that scrolls the page
    // (screenHeight) rather than shrinking it.
    enum class Medium { Paper, Screen };
    static constexpr int kScreenSmallestPixels = 12;

    static void paint(QPainter& painter, const QRect& rect, const ComparisonPageData& data,
                      Medium medium = Medium::Paper);
    // The least height at which the screen page fits `width` whole.
    static int screenHeight(int width);

    // The two graphs alone, per minute: correct rate bars and hit reaction time dots with their SD,
    // both runs overlaid; family 0 accuracy, 1 reaction time.
    static QImage overlaidGraph(const ComparisonPageData& data, int family, int width, int height,
                                int fontPixels);

    // The short name of a test for the table.
    static QString testName(const TestResult& test);

    // The line said first on a page of runs that may be of two people, with the reason.
    static QString subjectNotice(const QString& reason);
};

} // namespace owl
