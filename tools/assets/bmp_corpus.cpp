// Writes small BMP seeds for the decoder's fuzz target, one per form the decoder reads:
//   owlwatch-bmp-corpus DIR
#include "images/bmp_encoder.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Gives a picture with at most `colours` colours, since each pixel depends only on an index from 0
// to colours - 1. The left half has runs of two equal pixels that shift with each row, the right
// half changes less evenly, so run-length forms meet both repeats and single values. `colours`
// must not be 0, as it is the divisor.
owl::Image picture(int colours, int w, int h)
{
    owl::Image image{w, h, {}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int i = x < w / 2 ? (x / 2 + y) % colours : (x * y + x) % colours;
            // The factors are odd, so indexes 0 to 255 give distinct colours and 256 repeats 0.
            // Index 5 gives (9, 229, 145).
            image.rgb.push_back(static_cast<std::uint32_t>((i * 53) % 256) << 16 | static_cast<std::uint32_t>((i * 97) % 256) << 8 |
                                static_cast<std::uint32_t>((i * 29) % 256));
        }
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: owlwatch-bmp-corpus DIR\n");
        return 2;
    }
    struct Seed {
        const char* name;
        int colours;
        owl::BmpWriteOptions options;
    };
    const auto o = [](int bpp, std::uint32_t header, bool fileHeader, bool topDown, bool rle, bool bitFields) {
        owl::BmpWriteOptions w;
        w.bitsPerPixel = bpp;
        w.headerSize = header;
        w.fileHeader = fileHeader;
        w.topDown = topDown;
        w.rle = rle;
        w.bitFields = bitFields;
        return w;
    };
    // Sizes 12, 40, 108 and 124 are the core, info, V4 and V5 headers. In the forms of up to 8
    // bits the colour count stays within the palette, such as 16 for 4 bits.
    const std::vector<Seed> seeds = {
        {"core_1bit.bmp", 2, o(1, 12, true, false, false, false)},
        {"core_8bit_headerless.bmp", 40, o(8, 12, false, false, false, false)},
        {"info_4bit.bmp", 16, o(4, 40, true, false, false, false)},
        {"info_rle4.bmp", 16, o(4, 40, true, false, true, false)},
        {"info_rle8.bmp", 60, o(8, 40, true, false, true, false)},
        {"v4_24bit_top_down.bmp", 500, o(24, 108, true, true, false, false)},
        {"v5_32bit_bitfields.bmp", 500, o(32, 124, true, false, false, true)},
        {"info_16bit_565.bmp", 500, o(16, 40, true, false, false, true)},
        {"info_16bit_555_headerless.bmp", 500, o(16, 40, false, false, false, false)},
    };
    for (const Seed& seed : seeds) {
        // A width of 11 makes most uncompressed rows need padding to four bytes: at 24 bits, 33
        // bytes become 36.
        const owl::BmpEncodeResult result = owl::encodeBmp(picture(seed.colours, 11, 6), seed.options);
        if (!result.ok()) {
            std::fprintf(stderr, "%s: %s\n", seed.name, result.error.c_str());
            return 1;
        }
        std::ofstream out(std::string(argv[1]) + "/" + seed.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(result.bytes.data()), static_cast<std::streamsize>(result.bytes.size()));
        // Also catches a file that could not be opened, because the stream then stays in its
        // failed state.
        if (!out) {
            std::fprintf(stderr, "%s: write error\n", seed.name);
            return 1;
        }
    }
    return 0;
}
