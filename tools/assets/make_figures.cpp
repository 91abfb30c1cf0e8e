// Draws the default image set and writes it as COND/DEFAULT00.BMP … DEFAULT33.BMP in several BMP
// forms, so that the program's own start-up reads every kind of file the decoder knows:
//   owlwatch-figures COND_DIR [SHEET.png]
// Every file written is decoded again and compared with the picture it should hold.
#include "colour_quantizer.h"
#include "owl_figures.h"

#include "images/bmp_decoder.h"
#include "images/bmp_encoder.h"
#include "images/png_writer.h"

#include <QImage>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using owlassets::Figure;
using owlassets::Theme;

owl::Image toImage(const QImage& q)
{
    const QImage rgb = q.convertToFormat(QImage::Format_RGB32);
    owl::Image image{rgb.width(), rgb.height(), {}};
    image.rgb.reserve(static_cast<std::size_t>(rgb.width()) * rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            image.rgb.push_back(line[x] & 0xFFFFFF);
        }
    }
    return image;
}

// The picture a 16-bit file holds once its channels are cut to 5 or 6 bits and widened again.
owl::Image toSixteenBits(owl::Image image, int greenBits)
{
    const auto reduce = [](std::uint32_t v, int bits) {
        const std::uint32_t max = (1u << bits) - 1;
        const std::uint32_t k = v >> (8 - bits);
        return (k * 255 + max / 2) / max;
    };
    for (std::uint32_t& p : image.rgb) {
        p = (reduce(p >> 16, 5) << 16) | (reduce((p >> 8) & 0xFF, greenBits) << 8) | reduce(p & 0xFF, 5);
    }
    return image;
}

owl::BmpWriteOptions form(int bpp, std::uint32_t header, bool fileHeader = true, bool topDown = false,
                          bool rle = false, bool bitFields = false)
{
    owl::BmpWriteOptions o;
    o.bitsPerPixel = bpp;
    o.headerSize = header;
    o.fileHeader = fileHeader;
    o.topDown = topDown;
    o.rle = rle;
    o.bitFields = bitFields;
    o.zeroImageSize = !rle;
    return o;
}

struct Slot {
    Figure figure;
    Theme theme;
    owl::BmpWriteOptions options;
};

// Group-major: group 0 blank cells, 1 the other figure, 2 the target, 3 the sleeping owl;
// variant V is the same theme in every group.
const Slot kSlots[16] = {
    {Figure::None, Theme::Day, form(8, 40, true, false, true)},                  // 00 RLE8
    {Figure::None, Theme::Mirrored, form(8, 12)},                                // 01 OS/2 core, 8 bits
    {Figure::None, Theme::HighContrast, form(24, 40, false)},                    // 02 no file header
    {Figure::None, Theme::Night, form(4, 108, true, false, true)},               // 03 RLE4, V4 header
    {Figure::Plain, Theme::Day, form(24, 40)},                                   // 10
    {Figure::Plain, Theme::Mirrored, form(32, 124, true, true, false, true)},    // 11 top-down bit fields
    {Figure::Plain, Theme::HighContrast, form(24, 12)},                          // 12 OS/2 core, 24 bits
    {Figure::Plain, Theme::Night, form(16, 40, true, false, false, true)},       // 13 5-6-5
    {Figure::Spectacled, Theme::Day, form(32, 124, true, true, false, true)},    // 20 top-down bit fields
    {Figure::Spectacled, Theme::Mirrored, form(8, 40, true, false, true)},       // 21 RLE8
    {Figure::Spectacled, Theme::HighContrast, form(24, 108, true, true)},        // 22 top-down V4
    {Figure::Spectacled, Theme::Night, form(8, 40, false)},                      // 23 no file header, 8 bits
    {Figure::Sleeping, Theme::Day, form(24, 40)},                                // 30
    {Figure::Sleeping, Theme::Mirrored, form(16, 40)},                           // 31 5-5-5
    {Figure::Sleeping, Theme::HighContrast, form(8, 12)},                        // 32 OS/2 core, 8 bits
    {Figure::Sleeping, Theme::Night, form(24, 124)},                             // 33 V5
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: owlwatch-figures COND_DIR [SHEET.png]\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The sheet shows the set at half size: groups in rows, variants in columns.
    constexpr int kGap = 8;
    constexpr int kCellW = owlassets::kFigureWidth / 2;
    constexpr int kCellH = owlassets::kFigureHeight / 2;
    owl::Image sheet{4 * kCellW + 5 * kGap, 4 * kCellH + 5 * kGap, {}};
    sheet.rgb.assign(static_cast<std::size_t>(sheet.width) * sheet.height, 0x808080);

    for (int slot = 0; slot < 16; ++slot) {
        const Slot& s = kSlots[slot];
        owl::Image picture = toImage(owlassets::drawFigure(s.figure, s.theme));
        const int bpp = s.options.bitsPerPixel;
        if (bpp <= 8) {
            picture = owlassets::quantize(picture, 1 << bpp);
        } else if (bpp == 16) {
            picture = toSixteenBits(picture, s.options.bitFields ? 6 : 5);
        }
        const owl::BmpEncodeResult encoded = owl::encodeBmp(picture, s.options);
        const std::string name = "DEFAULT" + std::to_string(slot / 4) + std::to_string(slot % 4) + ".BMP";
        if (!encoded.ok()) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), encoded.error.c_str());
            return 1;
        }
        const owl::BmpResult back = owl::decodeBmp(encoded.bytes);
        if (!back.ok() || !(back.image == picture)) {
            std::fprintf(stderr, "%s: does not decode to the picture drawn (%s)\n", name.c_str(), back.error.c_str());
            return 1;
        }
        const std::filesystem::path target = folder / name;
        const std::filesystem::path temp = folder / (name + ".tmp");
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(encoded.bytes.data()),
                      static_cast<std::streamsize>(encoded.bytes.size()));
            if (!out.flush()) {
                std::fprintf(stderr, "%s: write error\n", temp.c_str());
                return 1;
            }
        }
        std::filesystem::rename(temp, target, ec);
        if (ec) {
            std::fprintf(stderr, "%s: %s\n", target.c_str(), ec.message().c_str());
            return 1;
        }
        const int left = kGap + (slot % 4) * (kCellW + kGap);
        const int top = kGap + (slot / 4) * (kCellH + kGap);
        for (int y = 0; y < kCellH; ++y) {
            for (int x = 0; x < kCellW; ++x) {
                std::uint32_t sum[3] = {0, 0, 0};
                for (int k = 0; k < 4; ++k) {
                    const std::uint32_t px = picture.pixel(2 * x + k % 2, 2 * y + k / 2);
                    sum[0] += px >> 16;
                    sum[1] += (px >> 8) & 0xFF;
                    sum[2] += px & 0xFF;
                }
                sheet.rgb[static_cast<std::size_t>(top + y) * sheet.width + left + x] =
                    ((sum[0] / 4) << 16) | ((sum[1] / 4) << 8) | (sum[2] / 4);
            }
        }
    }
    if (argc == 3) {
        const std::string error = owl::writePngFile(sheet, argv[2]);
        if (!error.empty()) {
            std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
            return 1;
        }
    }
    return 0;
}
