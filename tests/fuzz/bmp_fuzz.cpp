// fuzz-libs: owlwatch_images
// Any bytes given to the BMP decoder give either a complete image or an empty one with a reason;
// a decoded image survives a round trip through the encoder.
#include "images/bmp_decoder.h"
#include "images/bmp_encoder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const owl::BmpResult result = owl::decodeBmp(std::span<const std::uint8_t>(data, size));
    if (!result.ok()) {
        if (!result.image.rgb.empty() || result.image.width != 0) {
            std::abort();
        }
        return 0;
    }
    const owl::Image& image = result.image;
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        std::abort();
    }
    if (image.rgb.size() <= 4096) {
        const owl::BmpEncodeResult again = owl::encodeBmp(image, {});
        const owl::BmpResult back = owl::decodeBmp(again.bytes);
        if (!back.ok() || !(back.image == image)) {
            std::abort();
        }
    }
    return 0;
}
