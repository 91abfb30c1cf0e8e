#pragma once

#include "images/image.h"

namespace owlassets {

// Reduces the image to at most `colours` colours by median cut (weighted by pixel count),
// mapping each pixel to its box's mean. An image that already fits is returned unchanged.
owl::Image quantize(const owl::Image& image, int colours);

} // namespace owlassets
