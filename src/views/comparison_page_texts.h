#pragma once

#include "views/comparison_page.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

// The words of the comparison page, apart from its drawing.
namespace owl::comparison_text {

QString sexText(const std::string& sex);
// When the run began, and the subject's age and sex as the file holds them.
QString startText(const ResultAnalysis& run);
// A figure as every output prints it (decimalText), "...." for none.
QString number(const std::optional<double>& value, int decimals, bool sign = false);
// What the page calls the two runs: 前回 / 今回 for a follow-up of one subject, else 1回目 / 2回目.
QString earlierWord(const ComparisonPageData& data);
QString currentWord(const ComparisonPageData& data);
// The way of a difference: 改善 / 悪化 / 変化なし, or for runs that may be of two people 良好 / 不良 / 同じ.
QString wayText(const ComparisonPageData& data, const MeasureComparison& m);
QString intervalText(const MeasureComparison& m);
QString pText(double p);
// The cells of a measure's row: label with unit, both runs, the difference, its interval, its way,
// the test, p and the verdict.
QStringList measureCells(const ComparisonPageData& data, const MeasureComparison& m);
// The notes under the tables: what each test is, the way column, the flag, why a row has no test.
QStringList testNotes(const ComparisonPageData& data);
// The notes of a page of two subjects' runs with every row untested: the most a page can hold.
ComparisonPageData longestNotes();

} // namespace owl::comparison_text
