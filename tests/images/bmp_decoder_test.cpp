/*
 * Tests the BMP decoder against three kinds of input: files laid out byte by byte, files made by
 * the project's own encoder, and files damaged on purpose. HandBmp and the put helpers build the
 * first kind, so their expected pixels do not depend on the encoder. Two parameterised suites
 * cover the others, one comparing pictures after a round trip and one demanding an empty image
 * with a fitting reason. The last test feeds every shorter prefix of two files to the decoder.
 */
#include "images/bmp_decoder.h"
#include "images/bmp_encoder.h"
#include "test_patterns.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using owl::BmpResult;
using owl::Image;
using Bytes = std::vector<std::uint8_t>;

// BMP numbers are little-endian: 0x1234 is appended as 34 12. Bits above the sixteenth are
// dropped, which put32 avoids by passing the two halves separately.
void put16(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Overwrites four bytes in place, low byte first. The buffer must already reach at + 4, since
// nothing is appended.
void set32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// A file with the 14-byte header and a 40-byte information header, laid out by hand.
struct HandBmp {
    std::uint32_t headerSize = 40; // 16 writes the OS/2 2.x short form; more than 40 is zero-padded
    std::int32_t width = 4;
    std::int32_t height = 2;
    std::uint16_t bpp = 24;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
    std::uint32_t colorsUsed = 0;
    std::vector<std::uint32_t> palette;
    std::vector<std::uint32_t> masks; // written after the header
    Bytes pixels;

    // Builds the file in the order header, masks, palette, pixels. Field values are not checked
    // against each other, so a test can describe a file that contradicts itself.
    Bytes bytes() const
    {
        // The zeros are placeholders. The file size at offset 2 and the pixel offset at 10 are
        // filled in below, once the lengths are known.
        Bytes b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        put32(b, headerSize);
        // The casts keep the two's complement bits, so a height of -2 is written as 0xFFFFFFFE.
        put32(b, static_cast<std::uint32_t>(width));
        put32(b, static_cast<std::uint32_t>(height));
        put16(b, 1);
        put16(b, bpp);
        // The short form ends here: 4 + 4 + 4 + 2 + 2 bytes make 16.
        if (headerSize > 16) {
            put32(b, compression);
            put32(b, imageSize);
            put32(b, 0);
            put32(b, 0);
            put32(b, colorsUsed);
            put32(b, 0);
            // With 40 the header is already complete at 54 bytes and nothing changes; with 52 it
            // grows to 66 by twelve zeros.
            b.resize(14 + headerSize, 0);
        }
        for (std::uint32_t m : masks) {
            put32(b, m);
        }
        for (std::uint32_t c : palette) {
            put32(b, c);
        }
        // Must come before the pixels are appended, as the current size is where they will start.
        // With a 40-byte header and 256 palette entries that is 54 + 1024 = 1078.
        set32(b, 10, static_cast<std::uint32_t>(b.size()));
        b.insert(b.end(), pixels.begin(), pixels.end());
        set32(b, 2, static_cast<std::uint32_t>(b.size()));
        return b;
    }
};

// Entry i is the grey (i, i, i), so a decoded colour shows which index the decoder read.
std::vector<std::uint32_t> greyPalette(int n)
{
    std::vector<std::uint32_t> p;
    for (int i = 0; i < n; ++i) {
        p.push_back(owltest::rgb(i, i, i));
    }
    return p;
}

// Rows of palette indices, top row first, as the grey palette shows them.
void expectIndices(const BmpResult& r, const std::vector<std::vector<int>>& rows)
{
    // A failed ASSERT leaves only this helper and not the test that called it, so the tests call
    // it as their last step.
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.image.height, static_cast<int>(rows.size()));
    for (int y = 0; y < r.image.height; ++y) {
        // Checked for each row before its pixels, so that the loop below cannot index past the end
        // of a short expected row.
        ASSERT_EQ(r.image.width, static_cast<int>(rows[y].size()));
        for (int x = 0; x < r.image.width; ++x) {
            const std::uint32_t i = static_cast<std::uint32_t>(rows[y][x]);
            EXPECT_EQ(r.image.pixel(x, y), owltest::rgb(i, i, i)) << "x " << x << " y " << y;
        }
    }
}

TEST(BmpDecoder, Rle8RunsLiteralsDeltaEndOfLineAndEndOfBitmap)
{
    HandBmp bmp;
    bmp.width = 20;
    bmp.height = 4;
    bmp.bpp = 8;
    bmp.compression = 1;
    bmp.palette = greyPalette(256);
    bmp.palette[0] = owltest::rgb(0, 0, 0);
    // Runs give 3 × 4 and 5 × 6, a padded literal gives 45 56 67, and a run gives 2 × 78, reaching
    // column 13. The delta 05 01 moves to column 18 one row up for two more 78. After the end of
    // line come nine 1E, then the end of the bitmap.
    bmp.pixels = {0x03, 0x04, 0x05, 0x06, 0x00, 0x03, 0x45, 0x56, 0x67, 0x00, 0x02, 0x78, 0x00, 0x02,
                  0x05, 0x01, 0x02, 0x78, 0x00, 0x00, 0x09, 0x1E, 0x00, 0x01};
    // Pixels that the stream skips or never reaches are expected to be index 0, including the
    // whole top image row.
    std::vector<std::vector<int>> rows(4, std::vector<int>(20, 0));
    // File rows run bottom-up: file row 0 is the last image row.
    std::vector<int>& r0 = rows[3];
    r0 = {4, 4, 4, 6, 6, 6, 6, 6, 0x45, 0x56, 0x67, 0x78, 0x78, 0, 0, 0, 0, 0, 0, 0};
    rows[2][18] = 0x78;
    rows[2][19] = 0x78;
    for (int x = 0; x < 9; ++x) {
        rows[1][x] = 0x1E;
    }
    expectIndices(owl::decodeBmp(bmp.bytes()), rows);
}

TEST(BmpDecoder, Rle4NibblePairsAndPaddedLiterals)
{
    HandBmp bmp;
    bmp.width = 28;
    bmp.height = 3;
    bmp.bpp = 4;
    bmp.compression = 2;
    bmp.palette = greyPalette(16);
    // A run alternates the two nibbles of its byte: 03 04 gives 0 4 0 and 05 06 gives 0 6 0 6 0.
    // The literal of 6 pixels takes three bytes and one of padding. With the run 04 78 that makes
    // 18 pixels, and the delta of 5 puts the next run at column 23.
    bmp.pixels = {0x03, 0x04, 0x05, 0x06, 0x00, 0x06, 0x45, 0x56, 0x67, 0x00, 0x04, 0x78, 0x00,
                  0x02, 0x05, 0x01, 0x04, 0x78, 0x00, 0x00, 0x09, 0x1E, 0x00, 0x01};
    std::vector<std::vector<int>> rows(3, std::vector<int>(28, 0));
    const std::vector<int> first = {0, 4, 0, 0, 6, 0, 6, 0, 4, 5, 5, 6, 6, 7, 7, 8, 7, 8};
    std::copy(first.begin(), first.end(), rows[2].begin());
    for (int x = 0; x < 4; ++x) {
        rows[1][23 + x] = x % 2 == 0 ? 7 : 8;
    }
    for (int x = 0; x < 9; ++x) {
        rows[0][x] = x % 2 == 0 ? 1 : 14;
    }
    expectIndices(owl::decodeBmp(bmp.bytes()), rows);
}

TEST(BmpDecoder, TopDownAndCustomBitFields)
{
    // 32-bit, masks that put blue in the top byte and red in the second: the masks decide.
    HandBmp bmp;
    bmp.width = 2;
    // The negative height marks a top-down file with two rows.
    bmp.height = -2;
    bmp.bpp = 32;
    bmp.compression = 3;
    bmp.masks = {0x0000FF00, 0x00FF0000, 0xFF000000};
    // The first pixel reads as 0x33221100. The masks, in the order red, green, blue, pick 0x11,
    // 0x22 and 0x33 from it.
    bmp.pixels = {0x00, 0x11, 0x22, 0x33, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF};
    const BmpResult r = owl::decodeBmp(bmp.bytes());
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(r.info.topDown);
    EXPECT_EQ(r.image.pixel(0, 0), 0x112233u); // top row comes first in a top-down file
    EXPECT_EQ(r.image.pixel(1, 0), 0xFF0000u);
    EXPECT_EQ(r.image.pixel(0, 1), 0x00FF00u);
    EXPECT_EQ(r.image.pixel(1, 1), 0x0000FFu);
}

TEST(BmpDecoder, OtherHeaderSizesAndTwoBitPalettes)
{
    // 2 × 2 pixels, 24 bits: rows bottom-up, each padded to 8 bytes.
    const Bytes rows = {0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0, 0, 0x0C, 0x0B, 0x0A, 0x0F, 0x0E, 0x0D, 0, 0};
    for (std::uint32_t header : {16u, 52u, 56u, 64u}) {
        HandBmp bmp;
        bmp.headerSize = header;
        bmp.width = 2;
        bmp.height = 2;
        bmp.pixels = rows;
        const BmpResult r = owl::decodeBmp(bmp.bytes());
        ASSERT_TRUE(r.ok()) << header << ": " << r.error;
        // The top image row is the second one in the file, stored blue first: 0C 0B 0A is
        // 0x0A0B0C. The other pixel checked is the last of the first file row, 06 05 04.
        EXPECT_EQ(r.image.pixel(0, 0), 0x0A0B0Cu) << header;
        EXPECT_EQ(r.image.pixel(1, 1), 0x040506u) << header;
    }
    // 2 bits per pixel: four pixels in a byte, first pixel in the high bits.
    HandBmp two;
    two.width = 5;
    two.height = 1;
    two.bpp = 2;
    two.palette = greyPalette(4);
    // 00 01 10 11 are the indices 0 to 3, and the high bits of the second byte hold the fifth
    // pixel, 2. Ten bits need two bytes, padded to a row of four.
    two.pixels = {0b00011011, 0b10000000, 0, 0};
    expectIndices(owl::decodeBmp(two.bytes()), {{0, 1, 2, 3, 2}});
}

TEST(BmpDecoder, PixelOffsetFromFileHeaderIsHonoured)
{
    const Image picture = owltest::trueColourPattern(5, 3);
    Bytes bytes = owl::encodeBmp(picture, {}).bytes;
    // Move the pixel data 10 bytes further and say so in the file header.
    bytes.insert(bytes.begin() + 54, 10, 0xEE);
    // 54 header bytes and 10 filler bytes make 64. A decoder that assumed the pixels follow the
    // header would read the 0xEE filler and the pictures would differ.
    set32(bytes, 10, 64);
    const BmpResult r = owl::decodeBmp(bytes);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.image, picture);
}

TEST(BmpDecoder, LastRowMayLackItsPaddingButNotItsPixels)
{
    const Image picture = owltest::trueColourPattern(37, 4); // rows of 111 bytes, stride 112
    Bytes bytes = owl::encodeBmp(picture, {}).bytes;
    // Rows of 111 bytes have a single padding byte, so this removes just the padding of the last
    // row in the file. The second pop_back takes a byte of its last pixel.
    bytes.pop_back();
    const BmpResult r = owl::decodeBmp(bytes);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.image, picture);
    bytes.pop_back();
    EXPECT_NE(owl::decodeBmp(bytes).error.find("truncated pixel data"), std::string::npos);
}

// Forms ImageMagick does not write: RLE4, top-down, headerless with a short palette, 108 bytes.
struct EncodedForm {
    // Also the suffix of the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    Image picture;
    owl::BmpWriteOptions options;
};

class EncodedForms : public testing::TestWithParam<EncodedForm> {};

TEST_P(EncodedForms, RoundTrip)
{
    const EncodedForm& form = GetParam();
    const owl::BmpEncodeResult encoded = owl::encodeBmp(form.picture, form.options);
    ASSERT_TRUE(encoded.ok()) << encoded.error;
    const BmpResult r = owl::decodeBmp(encoded.bytes);
    ASSERT_TRUE(r.ok()) << r.error;
    // Depth and direction are checked as well, because the pictures would also match if the
    // encoder ignored the option and the decoder read whatever it wrote.
    EXPECT_EQ(r.info.bitsPerPixel, form.options.bitsPerPixel);
    EXPECT_EQ(r.info.topDown, form.options.topDown);
    EXPECT_EQ(r.image, form.picture);
}

// Starts from the encoder's defaults and sets the depth before the tweak, which can therefore
// override it. The test is needed because calling an empty std::function throws.
owl::BmpWriteOptions opts(int bpp, std::function<void(owl::BmpWriteOptions&)> tweak = {})
{
    owl::BmpWriteOptions o;
    o.bitsPerPixel = bpp;
    if (tweak) {
        tweak(o);
    }
    return o;
}

// The comparison is exact, so each picture has to be one that its depth can hold without loss,
// such as palettePattern(2) at 1 bit or sixteenBitPattern(5) for the plain 16-bit form.
INSTANTIATE_TEST_SUITE_P(
    Forms, EncodedForms,
    testing::Values(
        EncodedForm{"rle4", owltest::palettePattern(16), opts(4, [](auto& o) { o.rle = true; })},
        EncodedForm{"rle4_top_down", owltest::palettePattern(9), opts(4, [](auto& o) { o.rle = o.topDown = true; })},
        EncodedForm{"rle8_v5", owltest::palettePattern(200), opts(8, [](auto& o) { o.rle = true; o.headerSize = 124; })},
        EncodedForm{"top_down_24bit", owltest::trueColourPattern(), opts(24, [](auto& o) { o.topDown = true; })},
        EncodedForm{"top_down_4bit_v4", owltest::palettePattern(16), opts(4, [](auto& o) { o.topDown = true; o.headerSize = 108; })},
        EncodedForm{"headerless_8bit_three_colours", owltest::palettePattern(3),
                    opts(8, [](auto& o) { o.fileHeader = false; o.zeroColorsUsed = false; })},
        EncodedForm{"headerless_core_1bit", owltest::palettePattern(2),
                    opts(1, [](auto& o) { o.fileHeader = false; o.headerSize = 12; })},
        EncodedForm{"bitfields_565_v3", owltest::sixteenBitPattern(6), opts(16, [](auto& o) { o.bitFields = true; })},
        EncodedForm{"plain_555", owltest::sixteenBitPattern(5), opts(16)},
        EncodedForm{"plain_32bit", owltest::trueColourPattern(), opts(32, [](auto& o) { o.zeroImageSize = false; })}),
    [](const testing::TestParamInfo<EncodedForm>& info) { return std::string(info.param.name); });

// Broken and hostile files: each gives an empty image and a reason, never a crash or a huge allocation.
struct Broken {
    const char* name;
    // A function and not the bytes themselves, so each file is built when its test runs and not
    // while the suite is being registered.
    std::function<Bytes()> bytes;
    const char* reason; // part of the expected error text
};

// The cases below count on its layout: 54 bytes of headers, then a palette of 1024 bytes, then the
// pixels.
Bytes valid8bit()
{
    return owl::encodeBmp(owltest::palettePattern(200), opts(8)).bytes;
}

// Offsets used below are 10 for the pixel offset, 14 for the header size, 18 for the width, 22 for
// the height and 30 for the compression. At 26 the four bytes cover two fields, so 0x00030001 sets
// one plane and a depth of 3.
Bytes withField(std::size_t at, std::uint32_t value, Bytes b = valid8bit())
{
    set32(b, at, value);
    return b;
}

Bytes cut(Bytes b, std::size_t size)
{
    b.resize(size);
    return b;
}

// Claims 60 million pixels with a stream that holds nothing but the end-of-bitmap code. Ending
// early is legal in itself, as the RLE tests above show; here the refusal must come from the
// mismatch in size.
HandBmp hugeRle()
{
    HandBmp bmp;
    bmp.width = 30000;
    bmp.height = 2000;
    bmp.bpp = 8;
    bmp.compression = 1;
    bmp.palette = greyPalette(2);
    bmp.pixels = {0x00, 0x01};
    return bmp;
}

class BrokenFiles : public testing::TestWithParam<Broken> {};

TEST_P(BrokenFiles, EmptyImageWithReason)
{
    const BmpResult r = owl::decodeBmp(GetParam().bytes());
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.image.empty());
    EXPECT_TRUE(r.image.rgb.empty());
    // Only part of the message is compared, so the text around it may change; the full message is
    // printed when the part is missing.
    EXPECT_NE(r.error.find(GetParam().reason), std::string::npos) << r.error;
}

// The values sit at the edges of the checks. A height of 0x80000000 is the one negative value
// whose magnitude does not fit in 32 signed bits, and area_too_large sets both sides to 30000,
// which makes 900 million pixels.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenFiles,
    testing::Values(
        Broken{"empty", [] { return Bytes{}; }, "empty file"},
        Broken{"text_file", [] { return Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}; }, "not a BMP"},
        Broken{"only_magic", [] { return Bytes{'B', 'M'}; }, "truncated file header"},
        Broken{"header_cut", [] { return cut(valid8bit(), 30); }, "truncated information header"},
        Broken{"header_size_41", [] { return withField(14, 41); }, "information header size 41"},
        Broken{"width_0", [] { return withField(18, 0); }, "no pixels"},
        Broken{"width_negative", [] { return withField(18, 0xFFFFFFF0u); }, "no pixels"},
        Broken{"height_int_min", [] { return withField(22, 0x80000000u); }, "too large"},
        Broken{"side_too_large", [] { return withField(18, 1000000); }, "too large"},
        Broken{"area_too_large", [] { return withField(22, 30000, withField(18, 30000)); }, "too large"},
        Broken{"depth_3", [] { return withField(26, 0x00030001); }, "bit depth 3"},
        Broken{"rle8_at_24_bits", [] { return withField(30, 1, owl::encodeBmp(owltest::trueColourPattern(), {}).bytes); }, "RLE8"},
        Broken{"bitfields_at_24_bits", [] { return withField(30, 3, owl::encodeBmp(owltest::trueColourPattern(), {}).bytes); }, "bit fields"},
        Broken{"jpeg", [] { return withField(30, 4, owl::encodeBmp(owltest::trueColourPattern(), {}).bytes); }, "JPEG"},
        Broken{"offset_past_end", [] { return withField(10, 0x7FFFFFF0); }, "beyond the end"},
        Broken{"palette_cut", [] { return cut(valid8bit(), 54 + 100); }, "truncated palette"},
        Broken{"pixels_cut", [] { return cut(valid8bit(), 54 + 1024 + 200); }, "truncated pixel data"},
        Broken{"rle_cut", [] { Bytes b = owl::encodeBmp(owltest::palettePattern(200), opts(8, [](auto& o) { o.rle = true; })).bytes; return cut(b, b.size() - 300); }, "ends"},
        Broken{"rle_claims_huge_area", [] { return hugeRle().bytes(); }, "too short"}),
    [](const testing::TestParamInfo<Broken>& info) { return std::string(info.param.name); });

TEST(BmpDecoder, EveryPrefixOfAFileIsHandled)
{
    for (const Bytes& full : {owl::encodeBmp(owltest::palettePattern(200), opts(8, [](auto& o) { o.rle = true; })).bytes,
                              owl::encodeBmp(owltest::palettePattern(16), opts(4, [](auto& o) { o.headerSize = 12; })).bytes}) {
        // Runs from the empty file up to one byte short of the whole. Most of the work is simply
        // getting through, since a rejected prefix needs no further check.
        for (std::size_t n = 0; n < full.size(); ++n) {
            const BmpResult r = owl::decodeBmp(std::span(full.data(), n));
            if (r.ok()) {
                // Only the end-of-bitmap code and padding may be missing from a file that decodes.
                EXPECT_GE(n, full.size() - 3);
                // A prefix that decodes must still give a full picture and not just the rows it
                // contained.
                EXPECT_EQ(r.image.rgb.size(), static_cast<std::size_t>(r.image.width) * r.image.height);
            }
        }
    }
}

} // namespace
