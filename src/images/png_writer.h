#pragma once

#include "images/image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace owl {

// An 8-bit RGB PNG of the image, with stored (uncompressed) deflate blocks: valid, plain, no zlib.
std::vector<std::uint8_t> encodePng(const Image& image);

// Writes encodePng(image) to path; returns an empty string or the reason it failed.
std::string writePngFile(const Image& image, const std::string& path);

} // namespace owl
