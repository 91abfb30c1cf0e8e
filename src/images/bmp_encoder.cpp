/*
 * Builds the bytes of a BMP front to back in one growing buffer: optional file header, information
 * header, masks, palette, pixel rows. encodeBmp first refuses images and option mixes it cannot
 * write and maps colours to palette indices; only then does it write. Sizes and offsets known only
 * at the end are reserved as zeros and patched with set32. Rows are packed at a fixed stride or,
 * for RLE, passed through rleRow, where their length depends on their content.
 */
#include "images/bmp_encoder.h"

#include <algorithm>
#include <map>

namespace owl {

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void set32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// One row of palette indices as RLE8 or RLE4 codes, ending with end-of-line.
void rleRow(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& idx, bool four)
{
    const std::size_t n = idx.size();
    std::size_t x = 0;
    while (x < n) {
        // Length of the run of equal pixels (RLE4: alternating pairs are a run too).
        std::size_t run = 1;
        // In RLE4 each pixel is compared with the first or second of the run by parity, so 1 2 1 2
        // 1 is one run of 5, written 05 12. The count has to fit in one byte, hence 255.
        while (x + run < n && run < 255 && idx[x + run] == idx[x + (four ? run % 2 : 0)]) {
            ++run;
        }
        // A run that reaches the end of the row is taken even at one or two pixels, since a
        // literal group could not be that short.
        if (run >= 3 || x + run == n) {
            out.push_back(static_cast<std::uint8_t>(run));
            out.push_back(four ? static_cast<std::uint8_t>((idx[x] << 4) | (run > 1 ? idx[x + 1] : 0)) : idx[x]);
            x += run;
            continue;
        }
        // A literal group up to the next run of three or more, at least three pixels long.
        std::size_t lit = 0;
        while (x + lit < n && lit < 255) {
            std::size_t ahead = 1;
            while (x + lit + ahead < n && ahead < 3 && idx[x + lit + ahead] == idx[x + lit]) {
                ++ahead;
            }
            // At 8 bits, 1 1 2 2 2 2 gives the literal group 1 1 2: the run of 2s is seen at lit 2
            // but may not end the group before lit 3. The other three 2s follow as 03 02.
            if (ahead >= 3 && lit >= 3) {
                break;
            }
            ++lit;
        }
        // After a zero byte the values 0, 1 and 2 are escapes (end of line, end of bitmap, delta),
        // so a literal group needs at least three pixels. Two unequal last pixels 5 6 at 8 bits
        // therefore become two runs of one: 01 05, 01 06.
        if (lit < 3) {
            out.push_back(static_cast<std::uint8_t>(1));
            out.push_back(four ? static_cast<std::uint8_t>(idx[x] << 4) : idx[x]);
            x += 1;
            continue;
        }
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(lit));
        std::size_t bytes = 0;
        if (four) {
            for (std::size_t i = 0; i < lit; i += 2) {
                out.push_back(static_cast<std::uint8_t>((idx[x + i] << 4) | (i + 1 < lit ? idx[x + i + 1] : 0)));
                ++bytes;
            }
        } else {
            out.insert(out.end(), idx.begin() + static_cast<std::ptrdiff_t>(x),
                       idx.begin() + static_cast<std::ptrdiff_t>(x + lit));
            bytes = lit;
        }
        // Literal data must fill whole 16-bit words: five RLE4 pixels take three bytes and one
        // zero of padding.
        if (bytes % 2 != 0) {
            out.push_back(0);
        }
        x += lit;
    }
    out.push_back(0);
    out.push_back(0);
}

} // namespace

BmpEncodeResult encodeBmp(const Image& image, const BmpWriteOptions& o)
{
    BmpEncodeResult result;
    const int bpp = o.bitsPerPixel;
    const bool paletted = bpp == 1 || bpp == 4 || bpp == 8;
    const bool core = o.headerSize == 12;
    // Rows are later read through a raw pointer, width pixels at a time, so the vector must hold
    // exactly width × height.
    if (image.empty() || image.rgb.size() != static_cast<std::size_t>(image.width) * image.height) {
        result.error = "no image";
        return result;
    }
    if (!paletted && bpp != 16 && bpp != 24 && bpp != 32) {
        result.error = "unsupported depth";
        return result;
    }
    // The 12-byte core header has no fields for compression or masks and no signed height, so
    // those options cannot be expressed in it.
    if ((o.headerSize != 12 && o.headerSize != 40 && o.headerSize != 108 && o.headerSize != 124) ||
        (core && (o.topDown || o.rle || o.bitFields || bpp == 16 || bpp == 32)) ||
        (o.rle && bpp != 8 && bpp != 4) || (o.bitFields && bpp != 16 && bpp != 32)) {
        result.error = "unsupported combination";
        return result;
    }

    std::vector<std::uint32_t> palette;
    std::map<std::uint32_t, std::uint8_t> index;
    if (paletted) {
        // This pass only collects distinct colours, ignoring the top byte, and stops at the first
        // one too many. Indices are given out afterwards in the map's ascending colour order, so
        // they do not depend on where a colour stands in the image.
        for (std::uint32_t p : image.rgb) {
            if (index.emplace(p & 0xFFFFFF, 0).second && index.size() > (std::size_t{1} << bpp)) {
                result.error = "too many colours for " + std::to_string(bpp) + " bits";
                return result;
            }
        }
        for (auto& [colour, i] : index) {
            i = static_cast<std::uint8_t>(palette.size());
            palette.push_back(colour);
        }
        // A count field of 0 announces a full table, so the palette is then filled up with black
        // to 2^bits entries; otherwise a reader would take pixel data for colours.
        palette.resize(o.zeroColorsUsed ? (std::size_t{1} << bpp) : std::max<std::size_t>(palette.size(), 1), 0);
    }

    const std::uint32_t w = static_cast<std::uint32_t>(image.width);
    const std::uint32_t h = static_cast<std::uint32_t>(image.height);
    const std::uint32_t compression = o.rle ? (bpp == 8 ? 1 : 2) : o.bitFields ? 3 : 0;
    const std::uint32_t masks[3] = {bpp == 16 ? 0xF800u : 0x00FF0000u, bpp == 16 ? 0x07E0u : 0x0000FF00u,
                                    bpp == 16 ? 0x001Fu : 0x000000FFu};

    std::vector<std::uint8_t>& out = result.bytes;
    if (o.fileHeader) {
        out = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    }
    const std::size_t infoAt = out.size();
    put32(out, o.headerSize);
    if (core) {
        put16(out, w);
        put16(out, h);
        put16(out, 1);
        put16(out, static_cast<std::uint32_t>(bpp));
    } else {
        put32(out, w);
        put32(out, o.topDown ? static_cast<std::uint32_t>(-static_cast<std::int32_t>(h)) : h);
        put16(out, 1);
        put16(out, static_cast<std::uint32_t>(bpp));
        put32(out, compression);
        put32(out, 0); // image size, filled below
        put32(out, 2835);
        put32(out, 2835);
        put32(out, paletted && !o.zeroColorsUsed ? static_cast<std::uint32_t>(palette.size()) : 0);
        put32(out, 0);
        if (o.headerSize > 40) {
            for (std::uint32_t m : masks) {
                put32(out, o.bitFields ? m : 0);
            }
            put32(out, 0);                 // alpha mask
            put32(out, 0x73524742);        // 'sRGB'
            out.resize(infoAt + o.headerSize, 0);
        } else if (o.bitFields) {
            for (std::uint32_t m : masks) {
                put32(out, m);
            }
        }
    }
    for (std::uint32_t c : palette) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
        out.push_back(static_cast<std::uint8_t>(c >> 16));
        if (!core) {
            out.push_back(0);
        }
    }
    const std::size_t pixelsAt = out.size();

    // Rows are padded to whole 32-bit units: 5 pixels at 24 bits need 15 bytes and take 16.
    const std::size_t stride = ((static_cast<std::size_t>(bpp) * w + 31) / 32) * 4;
    for (std::uint32_t row = 0; row < h; ++row) {
        const std::uint32_t y = o.topDown ? row : h - 1 - row;
        const std::uint32_t* src = image.rgb.data() + static_cast<std::size_t>(y) * w;
        if (o.rle) {
            std::vector<std::uint8_t> idx(w);
            for (std::uint32_t x = 0; x < w; ++x) {
                idx[x] = index.at(src[x] & 0xFFFFFF);
            }
            rleRow(out, idx, bpp == 4);
            continue;
        }
        const std::size_t rowAt = out.size();
        // Zeroed because palette indices are OR-ed in and the padding is not written again. dst is
        // taken after the resize, which may move the buffer.
        out.resize(rowAt + stride, 0);
        std::uint8_t* dst = out.data() + rowAt;
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t p = src[x] & 0xFFFFFF;
            const std::uint32_t r = p >> 16;
            const std::uint32_t g = (p >> 8) & 0xFF;
            const std::uint32_t b = p & 0xFF;
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                const std::size_t bit = static_cast<std::size_t>(x) * bpp;
                // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x =
                // 1 by 0, both in byte 0.
                dst[bit / 8] |= static_cast<std::uint8_t>(index.at(p) << (8 - bpp - bit % 8));
                break;
            }
            case 16: {
                // Without masks 16 bits mean 5-5-5, where white is 0x7FFF; with them 5-6-5, where
                // it is 0xFFFF.
                const std::uint32_t v = o.bitFields ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
                                                    : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
                dst[2 * x] = static_cast<std::uint8_t>(v);
                dst[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                break;
            }
            case 24:
                dst[3 * x] = static_cast<std::uint8_t>(b);
                dst[3 * x + 1] = static_cast<std::uint8_t>(g);
                dst[3 * x + 2] = static_cast<std::uint8_t>(r);
                break;
            default:
                dst[4 * x] = static_cast<std::uint8_t>(b);
                dst[4 * x + 1] = static_cast<std::uint8_t>(g);
                dst[4 * x + 2] = static_cast<std::uint8_t>(r);
                dst[4 * x + 3] = 0;
                break;
            }
        }
    }
    if (o.rle) {
        out.push_back(0);
        out.push_back(1);
    }
    const std::uint32_t dataSize = static_cast<std::uint32_t>(out.size() - pixelsAt);
    // The size of uncompressed data follows from the dimensions, so the field may stay 0; the
    // length of RLE data does not, so it is written regardless of the option.
    if (!core && (!o.zeroImageSize || o.rle)) {
        set32(out, infoAt + 20, dataSize);
    }
    if (o.fileHeader) {
        set32(out, 2, static_cast<std::uint32_t>(out.size()));
        set32(out, 10, static_cast<std::uint32_t>(pixelsAt));
    }
    return result;
}

} // namespace owl
