#include "settings/cp932.h"

#include <gtest/gtest.h>

namespace owl {
namespace {

// "新規" in CP932: 0x90 0x56, 0x8B 0x4B.
const std::string kShinkiCp932 = "\x90\x56\x8B\x4B";

TEST(Cp932, RoundTripsJapaneseAndAscii)
{
    const std::string text = "新規 かな ｶﾅ ＭＳ ゴシック ①～ abc";
    const Cp932Result encoded = utf8ToCp932(text);
    ASSERT_TRUE(encoded.ok);
    EXPECT_EQ(utf8ToCp932("新規").text, kShinkiCp932);
    const Cp932Result decoded = cp932ToUtf8(encoded.text);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.text, text);
}

TEST(Cp932, UnencodableTextIsReportedAndSubstituted)
{
    // An emoji and a Hangul syllable have no CP932 form; the text around them survives.
    const Cp932Result r = utf8ToCp932("a😀b한c");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.badCount, 2u);
    EXPECT_EQ(r.text, "a?b?c");
    EXPECT_FALSE(isCp932Encodable("😀"));
    EXPECT_TRUE(isCp932Encodable("病院"));
}

TEST(Cp932, InvalidUtf8IsReported)
{
    const Cp932Result r = utf8ToCp932(std::string("a\xFF\xC3z"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "a??z");
}

TEST(Cp932, InvalidBytesDecodeToReplacementCharacter)
{
    // 0xA0 is unassigned; 0x81 at the end is a lead byte without its second byte.
    const Cp932Result r = cp932ToUtf8(std::string("A\xA0"
                                                  "B\x81"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "A\uFFFDB\uFFFD");
}

TEST(Cp932, LengthCountsCp932Bytes)
{
    EXPECT_EQ(cp932Length("abc"), 3u);
    EXPECT_EQ(cp932Length("新規"), 4u);
    EXPECT_EQ(cp932Length("ｶﾅ"), 2u); // half-width kana are one byte
    EXPECT_EQ(cp932Length(""), 0u);
}

TEST(Cp932, CutNeverSplitsACharacter)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    const Case cases[] = {
        {"fits", "a新規", 5, "a新規"},   {"mid-character", "a新規", 4, "a新"},
        {"before-first", "新規", 1, ""}, {"half-width", "ｶﾅ漢", 3, "ｶﾅ"},
        {"zero", "abc", 0, ""},          {"ascii", "abcdef", 3, "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cutToCp932Bytes(c.text, c.limit), c.expected) << c.name;

    EXPECT_EQ(cutCp932Bytes("a" + kShinkiCp932, 4), "a\x90\x56");
    EXPECT_EQ(cutCp932Bytes("a" + kShinkiCp932, 2), "a");
    EXPECT_EQ(cutCp932Bytes("ab", 5), "ab");
}

} // namespace
} // namespace owl
