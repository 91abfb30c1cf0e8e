#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace owl {

// The two shared fonts of the program: font 0 for the result displays and the status line, font 2
// (large) for the start buttons and the stimulus window's strip and texts. Both use one Japanese face
// found among the installed fonts the first time a font is asked for (the application object must
// exist by then); the fonts live until exit.
class ToolFonts {
public:
    static constexpr int kFontSmall = 0;
    static constexpr int kFontLarge = 2;
    static constexpr int kSmallPixelSize = 14;
    static constexpr int kLargePixelSize = 28;

    // Font `number` (0 or 2; any other number gives font 0).
    static const QFont& font(int number);
    // Average character width in pixels of font `number`.
    static int averageCharWidth(int number);
    // Character height (ascent + descent) in pixels of font `number`.
    static int charHeight(int number);

    // The face chosen for both fonts, empty if no installed face covers Japanese.
    static QString japaneseFamily();
    // The faces tried first, in order; the first one installed wins, then any face that the font
    // database lists as covering Japanese.
    static QStringList preferredFamilies();
    // Picks the face from `installed` (a list of families) and `japaneseCapable` (those that cover
    // Japanese); exposed so the choice can be checked without the machine's fonts.
    static QString chooseFamily(const QStringList& installed, const QStringList& japaneseCapable);
};

} // namespace owl
