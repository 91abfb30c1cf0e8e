#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <QTextLayout>

namespace owl::test {

struct GlyphReport {
    int missing = 0;      // glyphs drawn as the empty box (glyph index 0)
    QStringList families; // fonts that actually draw the text, fallbacks included
};

// Lays the text out as Qt would draw it and reports which fonts draw it and how many characters
// none of them has. QFontInfo names only the primary family, which says nothing about fallbacks.
inline GlyphReport glyphReport(const QString& text, const QFont& font)
{
    GlyphReport report;
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QString family = run.rawFont().familyName();
        if (!report.families.contains(family))
            report.families << family;
        for (quint32 index : run.glyphIndexes()) {
            if (index == 0)
                ++report.missing;
        }
    }
    return report;
}

} // namespace owl::test
