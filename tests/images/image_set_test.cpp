#include "images/bmp_encoder.h"
#include "images/image_set.h"
#include "images/png_writer.h"
#include "temp_dir.h"
#include "test_patterns.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

namespace {

using owl::ImageSet;

TEST(ImageSet, StemOfBmpPath)
{
    struct Case {
        const char* path;
        const char* stem;
    };
    const Case cases[] = {
        {"C:\\X\\FACE07.BMP", "C:\\X\\FACE"},
        {"/opt/owlwatch/COND/DEFAULT00.BMP", "/opt/owlwatch/COND/DEFAULT"},
        {"/data/set/OWL12.bmp", "/data/set/OWL"},
        {"/data/set/42.BMP", "/data/set/"},    // two characters before the dot: the stem is the folder
        {"/data/set/A.BMP", "/data/set/A.BMP"}, // no dot after the first two characters of the name
        {"/data/set/NOEXT", "/data/set/NOEXT"},
        {"/data/my.sets/FIGURE", "/data/my.sets/FIGURE"}, // a dot in a folder name is not an extension
        {"/data/x/FACE00.tar.BMP", "/data/x/FACE00.t"},   // the last dot counts
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImageSet::stemOf(c.path), c.stem) << c.path;
    }
    EXPECT_EQ(ImageSet::slotName("/x/FACE", 3, 2), "/x/FACE32.BMP");
}

TEST(ImageSet, LoadsSixteenSlotsGroupMajorFindingOtherCaseAndKeepingReasons)
{
    owltest::TempDir dir;
    std::filesystem::create_directory(dir.path() / "cond");
    // Each image has its slot number as its width, so the order is visible.
    for (int slot = 0; slot < ImageSet::kSlots; ++slot) {
        if (slot == 5 || slot == 9) {
            continue;
        }
        const owl::Image picture = owltest::palettePattern(2, slot + 1, 2);
        const std::string name = "FACE" + std::to_string(slot / 4) + std::to_string(slot % 4) + (slot % 2 ? ".bmp" : ".BMP");
        owltest::writeBytes((dir.path() / "cond" / name).string(), owl::encodeBmp(picture, {}).bytes);
    }

    ImageSet set;
    set.load((dir.path() / "COND" / "FACE07.BMP").string());
    for (int slot = 0; slot < ImageSet::kSlots; ++slot) {
        SCOPED_TRACE(slot);
        const ImageSet::Slot& s = set.slot(slot);
        if (slot == 5 || slot == 9) {
            EXPECT_FALSE(s.found);
            EXPECT_TRUE(s.bmp.image.empty());
            EXPECT_EQ(s.bmp.error, "file not found");
            EXPECT_EQ(s.path, (dir.path() / "cond").string() + "/FACE" + std::to_string(slot / 4) +
                                  std::to_string(slot % 4) + ".BMP");
        } else {
            EXPECT_TRUE(s.found);
            ASSERT_TRUE(s.bmp.ok()) << s.bmp.error;
            EXPECT_EQ(s.bmp.image.width, slot + 1);
        }
    }
    EXPECT_EQ(set.loadedCount(), 14);

    // Loading again replaces what was there.
    std::filesystem::remove_all(dir.path() / "cond");
    set.load((dir.path() / "COND" / "FACE07.BMP").string());
    EXPECT_EQ(set.loadedCount(), 0);
    EXPECT_TRUE(set.image(1, 0).empty());
}

TEST(ImageSet, BrokenFileIsFoundButEmptyWithItsReason)
{
    owltest::TempDir dir;
    owltest::writeBytes(dir.file("X20.BMP"), {'B', 'M', 1, 2, 3});
    ImageSet set;
    set.load(dir.file("X00.BMP"));
    EXPECT_TRUE(set.slot(2, 0).found);
    EXPECT_FALSE(set.slot(2, 0).bmp.ok());
    EXPECT_NE(set.slot(2, 0).bmp.error.find("truncated"), std::string::npos);
    EXPECT_TRUE(set.image(2, 0).empty());
}

TEST(PngWriter, ImageMagickReadsBackEveryPixel)
{
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/convert")) << "install Debian's imagemagick";
    owltest::TempDir dir;
    // Wider than one stored deflate block (65535 bytes) so that block splitting is exercised.
    const owl::Image picture = owltest::trueColourPattern(300, 90);
    ASSERT_EQ(owl::writePngFile(picture, dir.file("a.png")), "");
    const std::string command = "/usr/bin/convert '" + dir.file("a.png") + "' -depth 8 RGB:'" + dir.file("a.rgb") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<std::uint8_t> raw = owltest::readBytes(dir.file("a.rgb"));
    ASSERT_EQ(raw.size(), picture.rgb.size() * 3);
    for (std::size_t i = 0; i < picture.rgb.size(); ++i) {
        const std::uint32_t p = owltest::rgb(raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]);
        ASSERT_EQ(p, picture.rgb[i]) << "pixel " << i;
    }
    EXPECT_NE(owl::writePngFile(picture, dir.file("no/such/folder.png")), "");
}

} // namespace

namespace {

// The set the build draws into the program folder: every slot found and decoded, in a mix of forms.
TEST(DefaultImageSet, AllSixteenDecodeInSeveralForms)
{
    const std::string first = std::string(OWLWATCH_PROGRAM_DIR) + "/COND/DEFAULT00.BMP";
    ASSERT_TRUE(std::filesystem::exists(first)) << "build the owlwatch-default-images target first";
    ImageSet set;
    set.load(first);
    EXPECT_EQ(set.loadedCount(), ImageSet::kSlots);
    std::set<std::string> forms;
    for (int slot = 0; slot < ImageSet::kSlots; ++slot) {
        ASSERT_TRUE(set.slot(slot).bmp.ok()) << set.slot(slot).path << ": " << set.slot(slot).bmp.error;
        forms.insert(owl::describeBmp(set.slot(slot).bmp.info));
    }
    EXPECT_GE(forms.size(), 10u);
    // The two owls differ only round the eyes: elsewhere the pixels are the same.
    const owl::Image& other = set.image(1, 0);
    const owl::Image& target = set.image(2, 0);
    ASSERT_EQ(other.width, target.width);
    ASSERT_EQ(other.height, target.height);
    int differ = 0;
    for (int y = 0; y < other.height; ++y) {
        for (int x = 0; x < other.width; ++x) {
            if (other.pixel(x, y) != target.pixel(x, y)) {
                ++differ;
                EXPECT_TRUE(y > other.height / 5 && y < other.height / 2) << "x " << x << " y " << y;
            }
        }
    }
    EXPECT_GT(differ, other.width * other.height / 50);
}

} // namespace
