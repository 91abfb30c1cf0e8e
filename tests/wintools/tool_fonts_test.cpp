/*
 * Checks how a Japanese font family is chosen and whether the resulting fonts can be used. The
 * choice is tested on made-up lists, so it does not depend on the machine, while the glyph and
 * size tests work with the fonts installed there.
 */
#include "wintools/tool_fonts.h"

#include "wintools/glyph_check.h"

#include <gtest/gtest.h>

namespace owl {
namespace {

TEST(ToolFontsTest, ChoosesThePreferredInstalledFaceThenAnyJapaneseFace)
{
    struct Case {
        const char* name;
        QStringList installed;
        QStringList japanese;
        QString expected;
    };
    // The first case expects the name as the installed list spells it. The second leaves the
    // Japanese list empty, so a preferred face must be found without being in that list.
    const std::vector<Case> cases = {
        {"preferred face, any case",
         {"DejaVu Sans", "ipagothic", "Noto Sans CJK JP"},
         {"ipagothic"},
         "ipagothic"},
        {"order of preference wins over list order", {"Noto Sans CJK JP", "IPAGothic"}, {}, "IPAGothic"},
        {"unknown Japanese face as fallback", {"DejaVu Sans", "Some Mincho"}, {"Some Mincho"}, "Some Mincho"},
        {"no Japanese face at all", {"DejaVu Sans"}, {}, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToolFonts::chooseFamily(c.installed, c.japanese), c.expected) << c.name;
}

TEST(ToolFontsTest, BothFontsDrawJapaneseWithoutMissingGlyphs)
{
    ASSERT_FALSE(ToolFonts::japaneseFamily().isEmpty()) << "no Japanese face installed";
    // Mixes kanji, kana, half-width katakana and full-width letters, so a face that covers only
    // some of them shows up. Glyphs drawn by a fallback font count as present.
    const QString text = QStringLiteral("検査情報入力 みみずく ｷｬﾝｾﾙ ＩＤ(*) 12才3ヶ月");
    for (int number : {ToolFonts::kFontSmall, ToolFonts::kFontLarge}) {
        const test::GlyphReport report = test::glyphReport(text, ToolFonts::font(number));
        EXPECT_EQ(report.missing, 0) << "font " << number << " drawn by "
                                     << report.families.join(",").toStdString();
    }
}

TEST(ToolFontsTest, SizeQueriesDescribeTheFonts)
{
    EXPECT_GT(ToolFonts::averageCharWidth(0), 0);
    EXPECT_GT(ToolFonts::charHeight(0), 0);
    // Strict comparisons, so they fail if both numbers give the same font.
    EXPECT_GT(ToolFonts::charHeight(2), ToolFonts::charHeight(0));
    EXPECT_GT(ToolFonts::averageCharWidth(2), ToolFonts::averageCharWidth(0));
    // Any number other than 2 is font 0.
    EXPECT_EQ(ToolFonts::font(1), ToolFonts::font(0));
    EXPECT_GE(ToolFonts::charHeight(2), ToolFonts::kLargePixelSize);
}

} // namespace
} // namespace owl
