#pragma once

#include <cstdint>
#include <vector>

namespace owl {

// A decoded picture: width × height pixels, row-major from the top row, each 0x00RRGGBB.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;

    bool empty() const { return width <= 0 || height <= 0; }
    std::uint32_t pixel(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
    bool operator==(const Image&) const = default;
};

} // namespace owl
