/*
 * Turns BMP data, from memory or from a file, into an image of 0x00RRGGBB pixels stored top row
 * first. Decoding runs in two steps: the headers are parsed and checked into a layout of offsets,
 * palette and colour masks, and then the pixels are read through that layout. The pixel step
 * relies on the limits the parse step has enforced, so the order is fixed. A failure in either
 * step comes back as an error text in the result, with no image. A separate function puts the
 * parsed header facts into a short line of text.
 */
#include "images/bmp_decoder.h"

#include "settings/file_read.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace owl {

namespace {

// The file header starts with "BM" and holds the pixel data offset at byte 10. The information
// header follows directly after these 14 bytes.
constexpr std::size_t kFileHeaderSize = 14;
// Values of the header's compression field.
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kAlphaBitFields = 6;

// Little-endian reads; callers have checked the bounds.
std::uint16_t u16(std::span<const std::uint8_t> d, std::size_t at)
{
    return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}

std::uint32_t u32(std::span<const std::uint8_t> d, std::size_t at)
{
    // Each byte is widened to unsigned before shifting, so a top byte of 0x80 or more never passes
    // through the sign bit of an int.
    return static_cast<std::uint32_t>(d[at]) | (static_cast<std::uint32_t>(d[at + 1]) << 8) |
           (static_cast<std::uint32_t>(d[at + 2]) << 16) | (static_cast<std::uint32_t>(d[at + 3]) << 24);
}

// One colour channel described by a bit mask, scaled to 0…255.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    // Example: mask 0x03E0 gives shift 5 and max 31. A zero mask leaves max at 0, which value()
    // takes as "channel absent".
    explicit Channel(std::uint32_t m = 0) : mask(m)
    {
        if (mask != 0) {
            shift = std::countr_zero(mask);
            max = mask >> shift;
        }
    }

    std::uint32_t value(std::uint32_t pixel) const
    {
        if (max == 0) {
            return 0;
        }
        // Adding max / 2 rounds to nearest: with max 31, a raw 16 becomes (4080 + 15) / 31 = 132,
        // and 31 becomes 255. The product needs 64 bits because a mask may be up to 32 bits wide.
        // The masked value cannot exceed max, so the result stays within 255 and fits its byte
        // when the channels are packed.
        const std::uint64_t v = (pixel & mask) >> shift;
        return static_cast<std::uint32_t>((v * 255 + max / 2) / max);
    }
};

// What parse() hands to the pixel step. The offsets count from the start of the data, not from the
// information header.
struct Layout {
    std::size_t infoAt = 0;      // offset of the information header
    std::size_t pixelsAt = 0;    // offset of the pixel data
    std::size_t pixelBytes = 0;  // bytes of pixel data available from pixelsAt
    std::vector<std::uint32_t> palette;
    Channel red, green, blue;
};

// Decodes one BMP and is meant for a single run() call. It only views the data, so the caller's
// bytes must outlive it.
class Decoder {
public:
    Decoder(std::span<const std::uint8_t> data, std::int64_t maxPixels) : m_data(data), m_maxPixels(maxPixels)
    {
    }

    BmpResult run()
    {
        BmpResult result;
        // After a failed parse the info keeps whatever was read up to that point, so a caller can
        // still see, for example, the header size.
        if (!parse(result.info)) {
            result.error = m_error;
            result.overBudget = m_overBudget;
            return result;
        }
        if (!decodePixels(result.info, result.image)) {
            // RLE data can fail halfway through, after part of the picture has been drawn. The
            // partial image is dropped so that an error never comes with pixels.
            result.image = Image{};
            result.error = m_error;
        }
        return result;
    }

private:
    // Stores the reason and returns false, so that a check can report and leave in a single return
    // statement.
    bool fail(std::string why)
    {
        m_error = std::move(why);
        return false;
    }

    bool parse(BmpInfo& info)
    {
        const std::size_t size = m_data.size();
        // Data without the "BM" mark is tried as a bare information header at offset 0. In that
        // case there is no stored pixel offset, and the pixels are taken to follow the palette.
        if (size >= 2 && m_data[0] == 'B' && m_data[1] == 'M') {
            if (size < kFileHeaderSize + 4) {
                return fail("truncated file header");
            }
            info.fileHeader = true;
            m_layout.infoAt = kFileHeaderSize;
        }
        const std::size_t at = m_layout.infoAt;
        if (size < at + 4) {
            return fail(size == 0 ? "empty file" : "not a BMP file (too short)");
        }
        const std::uint32_t headerSize = u32(m_data, at);
        info.headerSize = headerSize;
        // The header's size field is the only sign of its variant. Only the sizes listed here are
        // accepted, and they decide the field widths, the palette entry size and where the masks
        // lie.
        const bool core = headerSize == 12;
        const bool os2v2 = headerSize == 16 || headerSize == 64;
        const bool windows = headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 ||
                             headerSize == 124;
        if (!core && !os2v2 && !windows) {
            return fail(info.fileHeader ? "unknown information header size " + std::to_string(headerSize)
                                        : "not a BMP file");
        }
        // From here on every field of the declared header can be read without further bounds
        // checks. It also guarantees that size - next cannot wrap below.
        if (size - at < headerSize) {
            return fail("truncated information header");
        }

        std::int64_t width = 0;
        std::int64_t height = 0;
        std::uint32_t colorsUsed = 0;
        std::uint32_t imageSize = 0;
        if (core) {
            width = u16(m_data, at + 4);
            height = u16(m_data, at + 6); // unsigned in the core header: always bottom-up
            info.bitsPerPixel = u16(m_data, at + 10);
        } else {
            // Width and height are signed here. A negative height marks rows stored from the top
            // down.
            width = static_cast<std::int32_t>(u32(m_data, at + 4));
            height = static_cast<std::int32_t>(u32(m_data, at + 8));
            info.bitsPerPixel = u16(m_data, at + 14);
            // The 16-byte header ends right after the bit count, so it has no compression, image
            // size or colour count to read.
            if (headerSize >= 40 || headerSize == 64) {
                info.compression = u32(m_data, at + 16);
                imageSize = u32(m_data, at + 20);
                colorsUsed = u32(m_data, at + 32);
            }
        }
        info.topDown = height < 0;
        // The 64-bit type matters: negating -2147483648 would overflow a 32-bit int.
        height = height < 0 ? -height : height;
        if (width <= 0 || height <= 0) {
            return fail("image has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")");
        }
        // These fixed limits apply before anything is allocated. They also make the later casts to
        // int and the stride arithmetic fit.
        if (width > kBmpMaxSide || height > kBmpMaxSide || width * height > kBmpMaxPixels) {
            return fail("image too large (" + std::to_string(width) + " x " + std::to_string(height) + ")");
        }
        // The caller's own budget is tested apart from the fixed limits. The size is filled in and
        // the over-budget flag set, so the caller can tell this case from a broken file and knows
        // how many pixels were needed.
        if (width * height > m_maxPixels) {
            info.width = static_cast<int>(width);
            info.height = static_cast<int>(height);
            m_overBudget = true;
            return fail("image too large for what is left of the budget (" + std::to_string(width) + " x " +
                        std::to_string(height) + ", " + std::to_string(m_maxPixels) + " pixels left)");
        }
        info.width = static_cast<int>(width);
        info.height = static_cast<int>(height);

        const int bpp = info.bitsPerPixel;
        const std::uint32_t comp = info.compression;
        // Up to 8 bits a pixel value is an index into the palette; 16, 24 and 32 bits hold the
        // colour itself.
        const bool paletted = bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8;
        if (!paletted && bpp != 16 && bpp != 24 && bpp != 32) {
            return fail("unsupported bit depth " + std::to_string(bpp));
        }
        if (comp == kRle8 && bpp != 8) {
            return fail("RLE8 needs 8 bits per pixel, not " + std::to_string(bpp));
        }
        if (comp == kRle4 && bpp != 4) {
            return fail("RLE4 needs 4 bits per pixel, not " + std::to_string(bpp));
        }
        // Code 3 has another meaning after an OS/2 2.x header, so that header is refused here even
        // at 16 or 32 bits.
        if ((comp == kBitFields || comp == kAlphaBitFields) && ((bpp != 16 && bpp != 32) || os2v2)) {
            return fail(os2v2 ? "OS/2 Huffman compression is not supported"
                              : "bit fields need 16 or 32 bits per pixel, not " + std::to_string(bpp));
        }
        if (comp != kRgb && comp != kRle8 && comp != kRle4 && comp != kBitFields && comp != kAlphaBitFields) {
            return fail(comp == 4 ? "JPEG-compressed BMP is not supported"
                        : comp == 5 ? "PNG-compressed BMP is not supported"
                                    : "unknown compression " + std::to_string(comp));
        }

        // next walks over the parts in file order: header, separate masks, palette. It never
        // passes the end of the data, because each part is checked before it is added.
        std::size_t next = at + headerSize;
        // Masks: inside the header from 52 bytes on, else three or four words after a 40-byte one.
        std::uint32_t masks[3] = {0, 0, 0};
        if (comp == kBitFields || comp == kAlphaBitFields) {
            // Offset 40 serves both cases: the masks are either fields of a longer header or the
            // words right after a 40-byte one.
            const std::size_t masksAt = at + 40;
            if (headerSize == 40) {
                // The fourth word is the alpha mask. It is skipped but not read, as the image
                // keeps no alpha.
                const std::size_t words = comp == kAlphaBitFields ? 4 : 3;
                if (size - next < words * 4) {
                    return fail("truncated colour masks");
                }
                next += words * 4;
            }
            for (int i = 0; i < 3; ++i) {
                masks[i] = u32(m_data, masksAt + 4 * i);
            }
        }
        // No masks at all is read as the plain layout rather than as a black picture.
        if (masks[0] == 0 && masks[1] == 0 && masks[2] == 0 && bpp == 16) {
            // Five bits for each colour, with the top bit unused.
            masks[0] = 0x7C00;
            masks[1] = 0x03E0;
            masks[2] = 0x001F;
        } else if (masks[0] == 0 && masks[1] == 0 && masks[2] == 0 && bpp == 32) {
            masks[0] = 0x00FF0000;
            masks[1] = 0x0000FF00;
            masks[2] = 0x000000FF;
        }
        m_layout.red = Channel(masks[0]);
        m_layout.green = Channel(masks[1]);
        m_layout.blue = Channel(masks[2]);

        // Palette: core entries are 3 bytes, all others 4. A count of 0 means 2^bits.
        const std::size_t entrySize = core ? 3 : 4;
        std::uint64_t entries = 0;
        if (paletted) {
            // The core header has no colour count, so its palette is taken as full: 256 entries at
            // 8 bits.
            entries = (core || colorsUsed == 0) ? (std::uint64_t{1} << bpp) : colorsUsed;
        } else if (!core) {
            entries = colorsUsed; // an optional palette that only moves the pixel data
        }
        std::uint64_t pixelStart = 0;
        if (info.fileHeader) {
            pixelStart = u32(m_data, 10);
        }
        // Example: a 40-byte header after a file header ends at 54. With pixels at 118 there is
        // room for (118 - 54) / 4 = 16 entries, so an 8-bit image gets 16 instead of 256. An
        // offset at or before next leaves no entries, and the image is refused below.
        if (pixelStart != 0 && paletted) {
            // Some writers give fewer entries than 2^bits; the data offset tells how many there are.
            const std::uint64_t room = pixelStart > next ? (pixelStart - next) / entrySize : 0;
            entries = std::min(entries, room);
        }
        // Dividing the remaining bytes avoids multiplying an unchecked count. A paletted image
        // cannot do without its colours, but for the other depths an impossible count is simply
        // ignored.
        if (entries > (size - next) / entrySize) {
            if (paletted) {
                return fail("truncated palette");
            }
            entries = 0;
        }
        if (paletted) {
            // A file may declare more colours than its depth can address. Only the first 2^bits
            // are kept, but next still moves past all of them.
            const std::uint64_t used = std::min<std::uint64_t>(entries, std::uint64_t{1} << bpp);
            m_layout.palette.resize(static_cast<std::size_t>(used));
            for (std::size_t i = 0; i < used; ++i) {
                const std::size_t e = next + i * entrySize;
                // Entries are stored blue, green, red. The fourth byte of the longer form is
                // ignored.
                m_layout.palette[i] = (std::uint32_t{m_data[e + 2]} << 16) | (std::uint32_t{m_data[e + 1]} << 8) |
                                      m_data[e];
            }
            info.paletteSize = static_cast<int>(used);
            // decodePixels() fills RLE images with palette[0], so an empty palette must not get
            // past this point.
            if (used == 0) {
                return fail("palette image without a palette");
            }
        }
        next += static_cast<std::size_t>(entries) * entrySize;

        // A zero offset, or none for lack of a file header, means the pixels start right after the
        // palette.
        if (pixelStart == 0) {
            pixelStart = next;
        }
        // Passing this check also means that at least one byte of pixel data exists.
        if (pixelStart >= size) {
            return fail("pixel data offset " + std::to_string(pixelStart) + " lies beyond the end of the file");
        }
        m_layout.pixelsAt = static_cast<std::size_t>(pixelStart);
        m_layout.pixelBytes = size - m_layout.pixelsAt;
        // For RLE the declared size can shorten the data but never extend it beyond the file.
        // Uncompressed images ignore the field, since their size follows from the dimensions.
        if ((comp == kRle8 || comp == kRle4) && imageSize != 0) {
            m_layout.pixelBytes = std::min<std::size_t>(m_layout.pixelBytes, imageSize);
        }
        return true;
    }

    // Needs a successful parse(): the dimensions, depth, palette and offsets are used here without
    // being checked again.
    bool decodePixels(const BmpInfo& info, Image& image)
    {
        const std::size_t w = static_cast<std::size_t>(info.width);
        const std::size_t h = static_cast<std::size_t>(info.height);
        if (info.compression == kRle8 || info.compression == kRle4) {
            // A few bytes of RLE can cover a huge area; allow a generous but finite expansion.
            if (static_cast<double>(w) * h > 4096.0 * static_cast<double>(m_layout.pixelBytes) + 65536.0) {
                return fail("compressed data too short for a " + std::to_string(w) + " x " + std::to_string(h) +
                            " image");
            }
            image = Image{info.width, info.height, std::vector<std::uint32_t>(w * h, m_layout.palette[0])};
            return decodeRle(info, image);
        }
        // Rows are padded to a multiple of 4 bytes. Five pixels at 24 bits take 120 bits: lastRow
        // is 15 bytes and stride is 16, so two such rows need at least 16 + 15 = 31 bytes.
        const std::size_t stride = ((static_cast<std::size_t>(info.bitsPerPixel) * w + 31) / 32) * 4;
        const std::size_t lastRow = (static_cast<std::size_t>(info.bitsPerPixel) * w + 7) / 8;
        // The final row's padding may be missing; its pixels may not.
        if (m_layout.pixelBytes < stride * (h - 1) + lastRow) {
            return fail("truncated pixel data (" + std::to_string(m_layout.pixelBytes) + " of " +
                        std::to_string(stride * h) + " bytes)");
        }
        image = Image{info.width, info.height, std::vector<std::uint32_t>(w * h)};
        const int bpp = info.bitsPerPixel;
        for (std::size_t row = 0; row < h; ++row) {
            // row counts in file order and y in image order. In a bottom-up file of 10 rows, file
            // row 0 lands in image row 9.
            const std::size_t y = info.topDown ? row : h - 1 - row;
            const std::uint8_t* src = m_data.data() + m_layout.pixelsAt + row * stride;
            std::uint32_t* dst = image.rgb.data() + y * w;
            for (std::size_t x = 0; x < w; ++x) {
                dst[x] = pixelAt(src, x, bpp);
            }
        }
        return true;
    }

    // An index beyond a short palette gives black, so damaged or unusual pixel values cannot read
    // outside the table.
    std::uint32_t paletteColor(std::size_t index) const
    {
        return index < m_layout.palette.size() ? m_layout.palette[index] : 0;
    }

    // Reads one pixel of an uncompressed row. The caller has already made sure that the row's
    // bytes are there.
    std::uint32_t pixelAt(const std::uint8_t* row, std::size_t x, int bpp) const
    {
        switch (bpp) {
        case 1:
        case 2:
        case 4: {
            // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 3 gives bit
            // 12, so byte 1 with shift 0, the low half; x = 2 gives the high half of the same
            // byte.
            const std::size_t bit = x * bpp;
            const int shift = 8 - bpp - static_cast<int>(bit % 8);
            return paletteColor((row[bit / 8] >> shift) & ((1u << bpp) - 1));
        }
        case 8:
            return paletteColor(row[x]);
        case 24:
            return (std::uint32_t{row[3 * x + 2]} << 16) | (std::uint32_t{row[3 * x + 1]} << 8) | row[3 * x];
        // 16 and 32 bits: the little-endian value is assembled first and then split by the masks,
        // which parse() has set even when the file gave none.
        default: {
            const std::uint32_t v = bpp == 16 ? static_cast<std::uint32_t>(row[2 * x] | (row[2 * x + 1] << 8))
                                              : (std::uint32_t{row[4 * x]} | (std::uint32_t{row[4 * x + 1]} << 8) |
                                                 (std::uint32_t{row[4 * x + 2]} << 16) |
                                                 (std::uint32_t{row[4 * x + 3]} << 24));
            return (m_layout.red.value(v) << 16) | (m_layout.green.value(v) << 8) | m_layout.blue.value(v);
        }
        }
    }

    // RLE8 and RLE4: runs and literal groups, with end-of-line, end-of-bitmap and delta escapes.
    // Pixels that no code reaches keep palette entry 0.
    bool decodeRle(const BmpInfo& info, Image& image)
    {
        const bool four = info.compression == kRle4;
        const std::uint8_t* p = m_data.data() + m_layout.pixelsAt;
        const std::uint8_t* const end = p + m_layout.pixelBytes;
        const std::size_t w = static_cast<std::size_t>(info.width);
        const std::size_t h = static_cast<std::size_t>(info.height);
        std::size_t x = 0;
        std::size_t row = 0; // in file order
        // Writes one pixel at the current position and steps right. The bounds test is needed
        // because a delta may have moved the position outside the image.
        auto put = [&](std::size_t index) {
            if (x < w && row < h) {
                const std::size_t y = info.topDown ? row : h - 1 - row;
                image.rgb[y * w + x] = paletteColor(index);
            }
            ++x;
        };
        // Reaching the right edge does not start a new row; only an end-of-line or a delta moves
        // row on. The image is complete once row reaches h or the end-of-bitmap code is met.
        while (row < h) {
            if (end - p < 2) {
                return fail("compressed data ends before the image is complete");
            }
            const std::uint8_t count = p[0];
            const std::uint8_t value = p[1];
            p += 2;
            if (count > 0) {
                // In RLE4 a run alternates the two halves of the value byte: 05 3A draws 3, A, 3,
                // A, 3. The part of a run that goes past the right edge is dropped rather than
                // wrapped.
                for (unsigned i = 0; i < count && x < w; ++i) {
                    put(four ? ((i % 2 == 0) ? value >> 4 : value & 0x0F) : value);
                }
                continue;
            }
            if (value == 0) { // end of line
                x = 0;
                ++row;
            } else if (value == 1) { // end of bitmap
                return true;
            } else if (value == 2) { // delta
                if (end - p < 2) {
                    return fail("compressed data ends inside a delta");
                }
                // The two bytes are distances to the right and onward in file order, so in a
                // bottom-up image the second one moves up the picture.
                x += p[0];
                row += p[1];
                p += 2;
            } else { // literal group, padded to a 16-bit boundary
                // Values from 3 up give the number of literal pixels. Five RLE4 pixels take 3
                // bytes, padded to 4.
                const std::size_t bytes = four ? (value + 1u) / 2 : value;
                const std::size_t padded = (bytes + 1) & ~std::size_t{1};
                if (static_cast<std::size_t>(end - p) < bytes) {
                    return fail("compressed data ends inside a literal run");
                }
                for (unsigned i = 0; i < value && x < w; ++i) {
                    put(four ? ((i % 2 == 0) ? p[i / 2] >> 4 : p[i / 2] & 0x0F) : p[i]);
                }
                // Skips the whole group, even if the row edge cut its drawing short, so that p
                // stands on the next code. The padding byte may be absent at the end of the data,
                // hence the minimum.
                p += std::min<std::size_t>(padded, static_cast<std::size_t>(end - p));
            }
        }
        return true;
    }

    std::span<const std::uint8_t> m_data;
    std::int64_t m_maxPixels;
    bool m_overBudget = false;
    Layout m_layout;
    std::string m_error;
};

} // namespace

BmpResult decodeBmp(std::span<const std::uint8_t> data, std::int64_t maxPixels)
{
    return Decoder(data, maxPixels).run();
}

// A read failure fills the error fields and never reaches the decoder. Otherwise the decoder views
// the buffer held by read, which lives until this function returns; the image has its own pixels.
BmpResult readBmpFile(const std::string& path, std::int64_t maxPixels)
{
    const FileRead read = readFileSafely(path, kBmpMaxFileBytes);
    if (!read) {
        BmpResult result;
        result.readFailure = read.failure;
        result.error = read.reason();
        result.japaneseReadError = read.japaneseReason();
        return result;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(read.bytes.data());
    return decodeBmp(std::span<const std::uint8_t>(bytes, read.bytes.size()), maxPixels);
}

// Builds the text from the info alone, for example "info header, 8-bit RLE8, 256 colours,
// bottom-up".
std::string describeBmp(const BmpInfo& info)
{
    std::string text;
    switch (info.headerSize) {
    case 12:
        text = "OS/2 core header";
        break;
    case 16:
    case 64:
        text = "OS/2 2.x header";
        break;
    case 40:
        text = "info header";
        break;
    case 108:
        text = "V4 header";
        break;
    case 124:
        text = "V5 header";
        break;
    // The 52- and 56-byte headers end up here and are named by their size.
    default:
        text = std::to_string(info.headerSize) + "-byte header";
        break;
    }
    if (!info.fileHeader) {
        text += ", no file header";
    }
    text += ", " + std::to_string(info.bitsPerPixel) + "-bit";
    switch (info.compression) {
    case kRle8:
        text += " RLE8";
        break;
    case kRle4:
        text += " RLE4";
        break;
    case kBitFields:
    case kAlphaBitFields:
        text += " bit fields";
        break;
    default:
        break;
    }
    // The count is the number of palette entries kept, not the one the header declares. Images
    // without a palette leave this part out.
    if (info.paletteSize > 0) {
        text += ", " + std::to_string(info.paletteSize) + " colours";
    }
    text += info.topDown ? ", top-down" : ", bottom-up";
    return text;
}

} // namespace owl
