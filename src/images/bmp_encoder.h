#pragma once

#include "images/image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace owl {

// The BMP form to write. Palette depths need an image with at most 2^bits colours.
struct BmpWriteOptions {
    int bitsPerPixel = 24;         // 1, 4, 8 (palette), 16, 24, 32
    std::uint32_t headerSize = 40; // 12 (OS/2 core), 40, 108 or 124
    bool fileHeader = true;
    bool topDown = false;          // negative height; not with the core header
    bool rle = false;              // RLE8 at 8 bits, RLE4 at 4 bits
    bool bitFields = false;        // 16 bits as 5-6-5, 32 bits with explicit masks
    bool zeroImageSize = true;     // leave the image size field 0, as many writers do
    bool zeroColorsUsed = true;    // leave the palette count 0, meaning 2^bits
};

struct BmpEncodeResult {
    std::vector<std::uint8_t> bytes;
    std::string error;
    bool ok() const { return error.empty(); }
};

// Writes the image as a BMP of the given form; the default image set and the tests use it.
BmpEncodeResult encodeBmp(const Image& image, const BmpWriteOptions& options);

} // namespace owl
