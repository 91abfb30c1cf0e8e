#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace owl {

struct ResultAnalysis;

// The result graphs of two runs in one picture, drawn over the program's own graph background (frame,
// title, grid and ticks): family 0 the per-minute correct rate as two bars per minute, family 1 the
// per-minute mean hit reaction time with its SD as two dots with whiskers per minute. Each run has its
// colour, paler for minutes outside its evaluation window; a legend names them.
class ComparisonGraph {
public:
    // The legend names the runs earlierName and currentName (前回 and 今回 for a follow-up).
    static QImage draw(const ResultAnalysis& earlier, const ResultAnalysis& current, int family, int width,
                       int height, int fontPixels, const QColor& earlierColour, const QColor& currentColour,
                       const QString& earlierName = QStringLiteral("前回"),
                       const QString& currentName = QStringLiteral("今回"));

    // The top of the reaction-time axis: the next 500 ms above every minute's mean + SD, at least 500.
    static int responseScale(const ResultAnalysis& earlier, const ResultAnalysis& current);
};

} // namespace owl
