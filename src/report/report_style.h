#pragma once

#include "report/report_page.h"
#include "views/fitted_text.h"

#include <QColor>
#include <QRect>
#include <QString>

#include <utility>
#include <vector>

class QPainter;

namespace owl {

// The look every page of a report shares, so a new kind of page matches the others.
namespace ReportStyle {

inline const QColor kInk(20, 20, 20);
inline const QColor kMuted(85, 85, 85);
inline const QColor kAccent(28, 64, 120);
inline const QColor kBand(228, 237, 248);
inline const QColor kRule(170, 178, 190);
inline const QColor kAlert(190, 20, 20);

inline constexpr int kLineHeight = 18;
inline constexpr int kSectionHeight = 24;
inline constexpr int kGap = 10;

// A band across the content with a heading, and a note on its right; returns the y below it.
int section(QPainter& p, int y, const QString& heading, const QString& note, const ReportSheet& sheet);

// One line of "label value" pairs, one after another; a value that would pass the right margin is
// set smaller (fittedText), never cut.
void fields(QPainter& p, int y, const std::vector<std::pair<QString, QString>>& pairs,
            const ReportSheet& sheet);

// Draws one line of text whole in `rect` with the painter's font, or, when it is too wide, in a
// smaller size of that font (down to kSmallestPixels) and, past that, narrowed to the width: a printed
// text is never cut. Returns the width it took.
inline constexpr int kSmallestPixels = owl::kFittedSmallestPixels;
int fittedText(QPainter& p, const QRect& rect, int flags, const QString& text);

} // namespace ReportStyle

} // namespace owl
