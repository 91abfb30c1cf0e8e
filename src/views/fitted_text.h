#pragma once

#include <QRect>
#include <QString>

class QPainter;

namespace owl {

// The least pixel size a fitted line is set in before it is narrowed instead.
inline constexpr int kFittedSmallestPixels = 7;

// Draws one line of text whole in `rect` with the painter's font, or, when it is too wide, in a
// smaller size of that font (down to `smallest` pixels, never below the font's own) and, past that,
// narrowed to the width: a text the examiner reads is never cut. Returns the width it took. The
// painter's font is kept.
int drawFittedText(QPainter& p, const QRect& rect, int flags, const QString& text,
                   int smallest = kFittedSmallestPixels);

} // namespace owl
