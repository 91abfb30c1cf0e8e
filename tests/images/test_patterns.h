#pragma once

#include "images/image.h"

#include <array>
#include <cstdint>
#include <vector>

namespace owltest {

// Pictures whose every pixel is known, at an odd size so that row padding is exercised.
inline constexpr int kPatternWidth = 37;
inline constexpr int kPatternHeight = 23;

inline std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return (r << 16) | (g << 8) | b;
}

// Many colours: no two neighbours alike.
inline owl::Image trueColourPattern(int w = kPatternWidth, int h = kPatternHeight)
{
    owl::Image image{w, h, {}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.rgb.push_back(rgb((x * 7 + y * 3) % 256, (y * 11) % 256, ((x + y) * 5 + x * y) % 256));
        }
    }
    return image;
}

// n colours: runs of three on the left (RLE runs), scattered indices on the right (RLE literals).
inline owl::Image palettePattern(int n, int w = kPatternWidth, int h = kPatternHeight)
{
    static constexpr std::array<std::uint32_t, 16> kColours = {
        0x000000, 0xFFFFFF, 0xFF0000, 0x008000, 0x0000FF, 0xFFFF00, 0x0C2238, 0xC86432,
        0x0AC81E, 0x5A5A5A, 0x804020, 0xFA8072, 0x800080, 0x00FFFF, 0x4682B4, 0xF0E68C};
    owl::Image image{w, h, {}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int i = x < w / 2 ? ((x / 3) + (y / 2) * 5) % n : (x * y + 3 * x + y) % n;
            image.rgb.push_back(n <= 16 ? kColours[static_cast<std::size_t>(i)]
                                        : rgb((i % 8) * 36, (i / 8 % 8) * 36, (i / 64) * 80));
        }
    }
    return image;
}

// Colours a 16-bit encoder keeps exactly: channel levels k of 5 or 6 bits whose 8-bit value
// round(k × 255 / max) maps back to k whether the encoder rounds or truncates.
inline std::vector<std::uint32_t> exactLevels(int bits)
{
    std::vector<std::uint32_t> levels;
    const int max = (1 << bits) - 1;
    for (int k = 0; k <= max; ++k) {
        const int v = (k * 255 + max / 2) / max;
        if (v * max / 255 == k) {
            levels.push_back(static_cast<std::uint32_t>(v));
        }
    }
    return levels;
}

inline owl::Image sixteenBitPattern(int greenBits, int w = kPatternWidth, int h = kPatternHeight)
{
    const std::vector<std::uint32_t> five = exactLevels(5);
    const std::vector<std::uint32_t> green = exactLevels(greenBits);
    owl::Image image{w, h, {}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.rgb.push_back(rgb(five[static_cast<std::size_t>(x + y) % five.size()],
                                    green[static_cast<std::size_t>(x * 3 + y) % green.size()],
                                    five[static_cast<std::size_t>(y * 5 + x) % five.size()]));
        }
    }
    return image;
}

} // namespace owltest
