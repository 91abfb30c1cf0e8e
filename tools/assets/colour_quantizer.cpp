/*
 * Cuts an image down to a limited number of colours. It first counts the pixels of each colour,
 * then divides the counted colours into boxes, and last replaces every pixel by its box's mean.
 * Boxes hold distinct colours with their counts, not pixels, so the work of splitting depends on
 * the number of colours and not on the image size.
 */
#include "colour_quantizer.h"

#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>
#include <vector>

namespace owlassets {

namespace {

struct Entry {
    std::uint32_t colour;
    std::uint64_t count;
};

// Index 0 is red, 1 green and 2 blue, in a colour laid out as 0xRRGGBB: the shifts are 16, 8 and
// 0.
int channel(std::uint32_t c, int i)
{
    return static_cast<int>((c >> (16 - 8 * i)) & 0xFF);
}

struct Box {
    std::vector<Entry> entries;

    // The channel with the widest range and that range.
    std::pair<int, int> widest() const
    {
        int best = 0;
        // Starting at -1 lets a box with a single colour, whose range is 0, still report a
        // channel. On equal ranges the earlier channel stays.
        int range = -1;
        for (int i = 0; i < 3; ++i) {
            int lo = 255;
            int hi = 0;
            for (const Entry& e : entries) {
                lo = std::min(lo, channel(e.colour, i));
                hi = std::max(hi, channel(e.colour, i));
            }
            if (hi - lo > range) {
                range = hi - lo;
                best = i;
            }
        }
        return {best, range};
    }

    // Weights each colour by its pixels and adds n / 2 to round to nearest: three pixels of 10 and
    // one of 21 give (51 + 2) / 4 = 13. The box must not be empty, or n would be a zero divisor.
    std::uint32_t mean() const
    {
        std::array<std::uint64_t, 3> sum{};
        std::uint64_t n = 0;
        for (const Entry& e : entries) {
            for (int i = 0; i < 3; ++i) {
                sum[static_cast<std::size_t>(i)] += static_cast<std::uint64_t>(channel(e.colour, i)) * e.count;
            }
            n += e.count;
        }
        std::uint32_t c = 0;
        for (int i = 0; i < 3; ++i) {
            c = (c << 8) | static_cast<std::uint32_t>((sum[static_cast<std::size_t>(i)] + n / 2) / n);
        }
        return c;
    }
};

} // namespace

owl::Image quantize(const owl::Image& image, int colours)
{
    std::map<std::uint32_t, std::uint64_t> histogram;
    for (std::uint32_t p : image.rgb) {
        ++histogram[p & 0xFFFFFF];
    }
    if (histogram.size() <= static_cast<std::size_t>(colours)) {
        return image;
    }
    // Colours that cover at least 1 % of the image (the ground, the branch) keep their exact
    // value, so that the same flat areas match between images quantised differently.
    std::vector<Box> exact;
    std::vector<Box> boxes(1);
    for (const auto& [colour, count] : histogram) {
        // The test for 1 % in whole numbers: 10000 pixels need a count of 100. At most a quarter
        // of the palette is kept this way, 4 of 16, so the rest stays free for splitting. The
        // histogram runs in order of colour value, so lower values take these places first.
        if (count * 100 >= image.rgb.size() && exact.size() < static_cast<std::size_t>(colours) / 4) {
            exact.push_back(Box{{{colour, count}}});
        } else {
            boxes[0].entries.push_back({colour, count});
        }
    }
    while (boxes.size() + exact.size() < static_cast<std::size_t>(colours)) {
        // Split the box with the most pixels × range, at its weighted median.
        std::size_t pick = boxes.size();
        double score = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].entries.size() < 2) {
                continue;
            }
            std::uint64_t n = 0;
            for (const Entry& e : boxes[i].entries) {
                n += e.count;
            }
            const double s = static_cast<double>(n) * (boxes[i].widest().second + 1);
            if (s > score) {
                score = s;
                pick = i;
            }
        }
        // No box holds two colours any more, so the result simply uses fewer than allowed.
        if (pick == boxes.size()) {
            break;
        }
        Box& box = boxes[pick];
        const int axis = box.widest().first;
        std::sort(box.entries.begin(), box.entries.end(),
                  [axis](const Entry& a, const Entry& b) { return channel(a.colour, axis) < channel(b.colour, axis); });
        std::uint64_t total = 0;
        for (const Entry& e : box.entries) {
            total += e.count;
        }
        std::uint64_t run = 0;
        // Adds up counts until half the pixels are reached; entries before `cut` stay in the lower
        // box. Counts 5, 1, 1, 1 stop at once with cut 1. Counts 1, 1, 1, 5 run to the end with
        // cut 4, and the clamp below brings it back to 3 so that the upper box is not empty.
        std::size_t cut = 1;
        for (; cut < box.entries.size(); ++cut) {
            run += box.entries[cut - 1].count;
            if (run * 2 >= total) {
                break;
            }
        }
        cut = std::clamp<std::size_t>(cut, 1, box.entries.size() - 1);
        Box upper;
        upper.entries.assign(box.entries.begin() + static_cast<std::ptrdiff_t>(cut), box.entries.end());
        // The upper entries are copied before this cut drops them. The push comes last because it
        // may move the vector's storage and leave `box` dangling.
        box.entries.resize(cut);
        boxes.push_back(std::move(upper));
    }
    std::unordered_map<std::uint32_t, std::uint32_t> mapping;
    // Exact colours join only after the splitting. Each is alone in its box, so its mean is the
    // colour itself.
    boxes.insert(boxes.end(), exact.begin(), exact.end());
    for (const Box& box : boxes) {
        if (box.entries.empty()) {
            continue;
        }
        const std::uint32_t m = box.mean();
        for (const Entry& e : box.entries) {
            mapping[e.colour] = m;
        }
    }
    owl::Image out = image;
    for (std::uint32_t& p : out.rgb) {
        // at() finds every pixel, because each colour of the histogram went into some box under
        // the same 24-bit mask.
        p = mapping.at(p & 0xFFFFFF);
    }
    return out;
}

} // namespace owlassets
