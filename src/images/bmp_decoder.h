#pragma once

#include "images/image.h"
#include "settings/file_read.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace owl {

// What a BMP file turned out to be; filled as far as the header could be read.
struct BmpInfo {
    bool fileHeader = false;   // starts with the 14-byte "BM" header
    std::uint32_t headerSize = 0; // 12 OS/2 core, 16/64 OS/2 2.x, 40, 52, 56, 108, 124
    int width = 0;
    int height = 0;            // always positive; topDown tells the row order of the file
    bool topDown = false;
    int bitsPerPixel = 0;
    std::uint32_t compression = 0; // 0 none, 1 RLE8, 2 RLE4, 3 bit fields, 6 bit fields with alpha
    int paletteSize = 0;       // entries read from the file
};

struct BmpResult {
    Image image;               // empty on failure
    BmpInfo info;
    std::string error;         // why the file was not decoded; empty on success
    bool overBudget = false;   // refused only because it would not fit in the pixels left
    ReadFailure readFailure = ReadFailure::None; // the file itself could not be read
    std::string japaneseReadError;               // why, in Japanese, when readFailure is set

    bool ok() const { return error.empty(); }
};

// Limits that keep a hostile header from asking for gigabytes.
inline constexpr int kBmpMaxSide = 32768;
inline constexpr std::int64_t kBmpMaxPixels = std::int64_t{1} << 26; // 64 M pixels, 256 MB decoded
inline constexpr std::uintmax_t kBmpMaxFileBytes = std::uintmax_t{1} << 28;

// Decodes a BMP held in memory: with or without the file header; core, 40-byte and later
// information headers; 1, 2, 4 and 8 bits with palettes, 16, 24 and 32 bits, bit fields,
// RLE8 and RLE4; bottom-up and top-down. Every size and offset is checked against the data.
// maxPixels bounds width × height before anything is allocated (a caller's budget for a whole set).
BmpResult decodeBmp(std::span<const std::uint8_t> data, std::int64_t maxPixels = kBmpMaxPixels);

// Reads (see readFileSafely: never a pipe, device or folder, never waiting) and decodes a file; a
// missing, unreadable or oversized file gives a reason.
BmpResult readBmpFile(const std::string& path, std::int64_t maxPixels = kBmpMaxPixels);

// Short description of the form, e.g. "info header, 8-bit RLE8, 256 colours, bottom-up".
std::string describeBmp(const BmpInfo& info);

} // namespace owl
