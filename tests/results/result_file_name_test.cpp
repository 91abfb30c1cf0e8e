/*
 * Checks how a file name is built from two free texts and a start minute, and how a repeat number
 * is added. The texts may hold anything, so the tests cover path separators, device names, broken
 * UTF-8 and excessive length.
 */
#include "results/result_file_name.h"

#include <gtest/gtest.h>

namespace owl {
namespace {

const StartStamp kStart{2015, 7, 1, 9, 5, 0};

// The two texts are joined with nothing between them, and either may be empty; the stamp is year,
// then month, day, hour and minute.
TEST(ResultFileName, NameFromTopNameIdAndStartMinute)
{
    EXPECT_EQ(resultFileName("PC01", "000-0001", kStart), "PC01000-0001-2015-07010905.OWL");
    EXPECT_EQ(resultFileName("", "000-0001", kStart), "000-0001-2015-07010905.OWL");
    EXPECT_EQ(resultFileName("検査室", "患者1", kStart), "検査室患者1-2015-07010905.OWL");
}

TEST(ResultFileName, UnsafeTextsCannotLeaveTheFolder)
{
    const struct {
        const char* top;
        const char* id;
        const char* expected;
    } cases[] = {
        {"", "../../x", "______x-2015-07010905.OWL"},
        {"", "a/b", "a_b-2015-07010905.OWL"},
        {"", "a\\b", "a_b-2015-07010905.OWL"},
        {"..", "", "__-2015-07010905.OWL"},
        {"a.", ".b", "a__b-2015-07010905.OWL"}, // dots joined across the two texts
        {"", "x.y", "x.y-2015-07010905.OWL"},   // a single dot is harmless
        {"", ".hidden", "_.hidden-2015-07010905.OWL"},
        {"", "tab\there\n", "tab_here_-2015-07010905.OWL"},
        {"", "<>:\"|?*", "_______-2015-07010905.OWL"},
        {"", "a\xff\xc3z", "a__z-2015-07010905.OWL"}, // bytes that are not UTF-8
        {"", "CON", "CON-2015-07010905.OWL"},
        {"", "con.", "_con.-2015-07010905.OWL"}, // a Windows device name before the first dot
        {"", "LPT1.x", "_LPT1.x-2015-07010905.OWL"},
    };
    for (const auto& c : cases) {
        // The rules apply to the joined text: "a." and ".b" are harmless apart but form "a..b",
        // hence a__b. CON stays as it is because the stamp follows before the first dot, whereas
        // "con." would leave the bare device name there and gets a leading underscore.
        const std::string name = resultFileName(c.top, c.id, kStart);
        EXPECT_EQ(name, c.expected) << c.top << "|" << c.id;
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_EQ(name.find(".."), std::string::npos);
    }
}

// 200 characters of 3 bytes make 600 bytes, far over the 255 a file name may have.
TEST(ResultFileName, LongTextsAreCutToAValidName)
{
    std::string id;
    for (int i = 0; i < 200; ++i) {
        id += "検";
    }
    const std::string name = resultFileName("PC", id, kStart);
    // Measured with a four-digit number, so resultFileName itself must leave 5 bytes free for
    // "-9999".
    EXPECT_LE(numberedResultFileName(name, 9999).size(), 255u);
    EXPECT_TRUE(name.ends_with("-2015-07010905.OWL"));
    EXPECT_TRUE(name.starts_with("PC検"));
    // Whole characters only: what precedes the stamp is a multiple of the 3-byte character.
    EXPECT_EQ((name.size() - 2 - std::string("-2015-07010905.OWL").size()) % 3, 0u);
}

TEST(ResultFileName, NumberedNamesGoBeforeTheExtension)
{
    EXPECT_EQ(numberedResultFileName("A-2015-07010905.OWL", 1), "A-2015-07010905.OWL");
    EXPECT_EQ(numberedResultFileName("A-2015-07010905.OWL", 2), "A-2015-07010905-2.OWL");
    EXPECT_EQ(numberedResultFileName("A-2015-07010905.OWL", 13), "A-2015-07010905-13.OWL");
}

} // namespace
} // namespace owl
