/*
 * Picks one font family from the installed ones and builds the small and the large font from it.
 * The first request for a font, a metric or the family name does this work, and later requests
 * share the result, so measuring and drawing use the same face.
 */
#include "wintools/tool_fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>


namespace owl {

namespace {

struct FontSet {
    QString family;
    QFont small;
    QFont large;
};

// The size is in pixels, not points, so it does not vary with the screen's resolution setting. The
// style hint guides Qt when the family is empty or not found.
QFont makeFont(const QString& family, int pixelSize)
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setStyleHint(QFont::SansSerif);
    // Text of the results must render the same on every screen; no hinting differences in width.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

const FontSet& fontSet()
{
    // Never freed: fonts must not be destroyed after the application object is gone at exit.
    static const FontSet* const set = [] {
        auto* s = new FontSet;
        s->family = ToolFonts::chooseFamily(QFontDatabase::families(),
                                            QFontDatabase::families(QFontDatabase::Japanese));
        s->small = makeFont(s->family, ToolFonts::kSmallPixelSize);
        s->large = makeFont(s->family, ToolFonts::kLargePixelSize);
        return s;
    }();
    return *set;
}

} // namespace

QStringList ToolFonts::preferredFamilies()
{
    return {QStringLiteral("IPAGothic"),    QStringLiteral("IPAexGothic"), QStringLiteral("Noto Sans CJK JP"),
            QStringLiteral("Noto Sans JP"), QStringLiteral("IPAPGothic"),  QStringLiteral("VL Gothic"),
            QStringLiteral("TakaoGothic")};
}

// The preference order decides, not the order of `installed`: with "vl gothic" before "ipagothic"
// installed, the result is "ipagothic". Case is ignored, and the name is returned as installed.
QString ToolFonts::chooseFamily(const QStringList& installed, const QStringList& japaneseCapable)
{
    for (const QString& want : preferredFamilies()) {
        for (const QString& have : installed) {
            if (have.compare(want, Qt::CaseInsensitive) == 0)
                return have;
        }
    }
    return japaneseCapable.isEmpty() ? QString() : japaneseCapable.front();
}

QString ToolFonts::japaneseFamily()
{
    return fontSet().family;
}

const QFont& ToolFonts::font(int number)
{
    // The reference stays valid until exit because the set is never freed.
    return number == kFontLarge ? fontSet().large : fontSet().small;
}

int ToolFonts::averageCharWidth(int number)
{
    return QFontMetrics(font(number)).averageCharWidth();
}

int ToolFonts::charHeight(int number)
{
    return QFontMetrics(font(number)).height();
}

} // namespace owl
