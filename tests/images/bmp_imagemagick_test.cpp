// Decodes BMP files written by an independent encoder (ImageMagick) and compares every pixel
// with the picture the encoder was given.
#include "images/bmp_decoder.h"
#include "temp_dir.h"
#include "test_patterns.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using owl::Image;

// /usr/local/bin/convert on these machines is a stand-in, so ImageMagick is called by full path.
constexpr const char* kConvert = "/usr/bin/convert";

// One row of the table below. The name, picture, arguments and format decide what ImageMagick
// writes, stripFileHeader changes the bytes afterwards, and the last three fields are what the
// decoder must report about the result.
struct Variant {
    const char* name;
    // A function rather than an Image, so a picture is built when its case runs and not while the
    // table is initialised.
    std::function<Image()> picture;
    const char* arguments; // options before the output, then the output format prefix
    const char* format;
    bool stripFileHeader;  // decode the file without its 14-byte header
    std::uint32_t headerSize;
    int bitsPerPixel;
    std::uint32_t compression;
};

// Writes a binary PPM: a text header with the size and the maximum sample 255, then three bytes
// per pixel in stored order, with no padding between rows. The format is lossless, so ImageMagick
// starts from exactly the pixels that are compared later.
void writePpm(const Image& image, const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    const std::string head = "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    bytes.assign(head.begin(), head.end());
    for (std::uint32_t p : image.rgb) {
        // The casts keep the low eight bits, so 0x00FF8001 becomes FF 80 01: red, green, blue.
        bytes.push_back(static_cast<std::uint8_t>(p >> 16));
        bytes.push_back(static_cast<std::uint8_t>(p >> 8));
        bytes.push_back(static_cast<std::uint8_t>(p));
    }
    owltest::writeBytes(path, bytes);
}

Image p2() { return owltest::palettePattern(2); }
Image p16() { return owltest::palettePattern(16); }
Image p200() { return owltest::palettePattern(200); }
Image tc() { return owltest::trueColourPattern(); }
Image s565() { return owltest::sixteenBitPattern(6); }
Image s555() { return owltest::sixteenBitPattern(5); }
// One pixel wide and nine high: each row uses a single bit, while BMP still pads it to four bytes.
Image tall1bit() { return owltest::palettePattern(2, 1, 9); }

// The prefix alone doesn't settle the form. "BMP" gives a 108-byte header for the monochrome case
// and 124 bytes in the others, and BMP3 turns 200 colours into RLE8 unless "-compress None" is
// given. The expected header size, depth and compression therefore stand in each row.
const Variant kVariants[] = {
    {"bmp3_24bit", tc, "-type TrueColor", "BMP3", false, 40, 24, 0},
    {"bmp2_core_24bit", tc, "-type TrueColor", "BMP2", false, 12, 24, 0},
    {"bmp5_24bit", tc, "-type TrueColor", "BMP", false, 124, 24, 0},
    {"bmp5_32bit_alpha_bitfields", tc, "-alpha on", "BMP", false, 124, 32, 3},
    {"bmp5_16bit_565_bitfields", s565, "-define bmp:subtype=RGB565", "BMP", false, 124, 16, 3},
    {"bmp5_16bit_555_bitfields", s555, "-define bmp:subtype=RGB555", "BMP", false, 124, 16, 3},
    {"bmp3_1bit", p2, "-type Palette", "BMP3", false, 40, 1, 0},
    {"bmp3_1bit_one_pixel_wide", tall1bit, "-type Palette", "BMP3", false, 40, 1, 0},
    {"bmp2_core_1bit", p2, "-type Palette", "BMP2", false, 12, 1, 0},
    {"bmp4_1bit", p2, "-monochrome", "BMP", false, 108, 1, 0},
    {"bmp3_4bit", p16, "-type Palette", "BMP3", false, 40, 4, 0},
    {"bmp2_core_4bit", p16, "-type Palette", "BMP2", false, 12, 4, 0},
    {"bmp5_4bit", p16, "-type Palette", "BMP", false, 124, 4, 0},
    {"bmp3_8bit_rle8", p200, "-type Palette", "BMP3", false, 40, 8, 1},
    {"bmp3_8bit_rle8_from_16_colours", p16, "-type Palette -compress RLE", "BMP3", false, 40, 8, 1},
    {"bmp3_8bit_uncompressed", p200, "-type Palette -compress None", "BMP3", false, 40, 8, 0},
    {"bmp2_core_8bit", p200, "-type Palette", "BMP2", false, 12, 8, 0},
    {"bmp5_8bit_rle8", p200, "-type Palette", "BMP", false, 124, 8, 1},
    {"headerless_bmp3_24bit", tc, "-type TrueColor", "BMP3", true, 40, 24, 0},
    {"headerless_bmp3_8bit_rle8", p200, "-type Palette", "BMP3", true, 40, 8, 1},
    {"headerless_bmp2_core_4bit", p16, "-type Palette", "BMP2", true, 12, 4, 0},
    {"headerless_bmp5_16bit_565", s565, "-define bmp:subtype=RGB565", "BMP", true, 124, 16, 3},
};

class ImageMagickBmp : public testing::TestWithParam<Variant> {};

TEST_P(ImageMagickBmp, DecodesEveryPixelAsGiven)
{
    // CI installs ImageMagick; a machine without it must not pass this test silently.
    ASSERT_TRUE(std::filesystem::exists(kConvert))
        << kConvert << " is missing: install Debian's imagemagick (scripts/install-deps.sh)";
    const Variant& v = GetParam();
    owltest::TempDir dir;
    const Image picture = v.picture();
    const std::string source = dir.file("in.ppm");
    const std::string output = dir.file("out.bmp");
    writePpm(picture, source);
    // The paths are quoted but the arguments are not, so the shell splits "-type Palette -compress
    // RLE" into four words. The prefix joins the quoted path as one word, as in
    // BMP3:'/dir/out.bmp'. Error messages go to standard output, beside the test's own.
    const std::string command = std::string(kConvert) + " '" + source + "' " + v.arguments + " " + v.format + ":'" +
                                output + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::vector<std::uint8_t> bytes = owltest::readBytes(output);
    if (v.stripFileHeader) {
        // Erasing 14 bytes from a shorter vector would run past its end, so the size is checked
        // first.
        ASSERT_GT(bytes.size(), 14u);
        // The data now begins with the info header, whose first field is its own size.
        bytes.erase(bytes.begin(), bytes.begin() + 14);
    }
    const owl::BmpResult result = owl::decodeBmp(bytes);
    ASSERT_TRUE(result.ok()) << result.error;
    // The form must be the one the case is about, or it tests something else.
    EXPECT_EQ(result.info.fileHeader, !v.stripFileHeader);
    EXPECT_EQ(result.info.headerSize, v.headerSize);
    EXPECT_EQ(result.info.bitsPerPixel, v.bitsPerPixel);
    EXPECT_EQ(result.info.compression, v.compression);
    // Both sizes must match before the loops run, since they read both images with the bounds of
    // the given picture.
    ASSERT_EQ(result.image.width, picture.width);
    ASSERT_EQ(result.image.height, picture.height);
    int wrong = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // The count rises only on a mismatch, because && stops at equal pixels. With 12 wrong
            // pixels, five are listed and the final check reports 12.
            if (result.image.pixel(x, y) != picture.pixel(x, y) && ++wrong <= 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << result.image.pixel(x, y)
                              << " instead of " << picture.pixel(x, y);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The row's name becomes part of the test's name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Variants, ImageMagickBmp, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

} // namespace
