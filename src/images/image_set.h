#pragma once

#include "images/bmp_decoder.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace owl {

// The sixteen stimulus images stem + G + V + ".BMP", group-major (slot = 4 × G + V).
// Group 0 variant 0 is the blank cell, 1-0 the other figure, 2-0 the target figure.
class ImageSet {
public:
    static constexpr int kGroups = 4;
    static constexpr int kVariants = 4;
    static constexpr int kSlots = kGroups * kVariants;

    struct Slot {
        std::string path;  // the name built from the stem, or the file found when its case differs
        bool found = false; // a file of that name exists
        BmpResult bmp;     // the decoded image, or the reason it is empty
    };

    // The stem of BmpPath: without its last '.' and what follows, and without the two
    // characters before that '.'. A path whose file name has no '.' after its first two
    // characters is its own stem.
    static std::string stemOf(const std::string& bmpPath);
    // stem + G + V + ".BMP"
    static std::string slotName(const std::string& stem, int group, int variant);

    // Replaces every slot with the images named by bmpPath. A missing or unreadable file
    // leaves its slot empty, with the reason. All the decoded images together hold at most
    // pixelBudget pixels: each file's declared size is checked against what is left before its
    // pixels are allocated, the blank, other and target images first, so a set that asks for more
    // (a few small files declaring huge pictures) is refused instead of filling memory.
    void load(const std::string& bmpPath, std::int64_t pixelBudget = kPixelBudget);

    // Sixteen full-HD pictures: 128 MiB decoded, as much again once converted for the screen.
    static constexpr std::int64_t kPixelBudget = std::int64_t{1} << 25;

    // The slots a task draws: the blank cell always, the target in the figure and place tasks, the
    // other figure in the figure task.
    static std::vector<int> slotsUsedBy(int taskType);
    // Why a slot holds no image, in Japanese for the examiner (the file's name comes separately).
    static std::string japaneseReason(const Slot& slot);

    const Slot& slot(int group, int variant) const { return m_slots[static_cast<std::size_t>(group * kVariants + variant)]; }
    const Slot& slot(int index) const { return m_slots[static_cast<std::size_t>(index)]; }
    const Image& image(int group, int variant) const { return slot(group, variant).bmp.image; }
    int loadedCount() const;

    static constexpr int kBlank = 0;  // slot of the blank cell
    static constexpr int kOther = 4;  // slot of the other figure (group 1, variant 0)
    static constexpr int kTarget = 8; // slot of the target figure (group 2, variant 0)

private:
    std::array<Slot, kSlots> m_slots;
};

} // namespace owl
