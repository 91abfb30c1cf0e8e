/*
 * Derives sixteen file names from one BMP path and decodes each into its slot under a shared pixel
 * budget. load cuts the path to a stem, builds every name from it and keeps either the image or
 * the reason for its absence, which japaneseReason later turns into text.
 */
#include "images/image_set.h"

#include "settings/program_folder.h"

namespace owl {

std::string ImageSet::stemOf(const std::string& bmpPath)
{
    // Only the file name is searched for the '.', so a dot in a folder name cannot cut the path.
    const std::size_t slash = bmpPath.find_last_of("/\\");
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = bmpPath.rfind('.');
    // The two characters before the dot must belong to the file name: "pic00.BMP" gives "pic",
    // while "a.BMP" is returned whole.
    if (dot == std::string::npos || dot < nameAt + 2) {
        return bmpPath;
    }
    return bmpPath.substr(0, dot - 2);
}

std::string ImageSet::slotName(const std::string& stem, int group, int variant)
{
    // Each number becomes a single digit, so slot 9 (group 2, variant 1) ends in "21.BMP".
    std::string name = stem;
    name += static_cast<char>('0' + group);
    name += static_cast<char>('0' + variant);
    name += ".BMP";
    return name;
}

void ImageSet::load(const std::string& bmpPath, std::int64_t pixelBudget)
{
    const std::string stem = stemOf(bmpPath);
    // The images a run draws come first, so a large unused variant cannot crowd them out.
    std::array<int, kSlots> order{};
    int n = 0;
    for (int slot : {kBlank, kOther, kTarget})
        order[static_cast<std::size_t>(n++)] = slot;
    for (int slot = 0; slot < kSlots; ++slot)
        if (slot != kBlank && slot != kOther && slot != kTarget)
            order[static_cast<std::size_t>(n++)] = slot;

    std::int64_t left = pixelBudget;
    for (int index : order) {
        Slot& slot = m_slots[static_cast<std::size_t>(index)];
        slot = Slot{};
        slot.path = ProgramFolder::resolveCase(slotName(stem, index / kVariants, index % kVariants));
        slot.bmp = readBmpFile(slot.path, left);
        // A file that exists but cannot be read or decoded still counts as found. Only decoded
        // images use up the budget; a refused one leaves it for the slots after it.
        slot.found = slot.bmp.readFailure != ReadFailure::Missing;
        if (slot.bmp.ok())
            left -= static_cast<std::int64_t>(slot.bmp.image.width) * slot.bmp.image.height;
    }
}

std::vector<int> ImageSet::slotsUsedBy(int taskType)
{
    if (taskType == 0)
        return {kBlank, kOther, kTarget};
    if (taskType == 1)
        return {kBlank, kTarget};
    return {kBlank}; // other task types present no figure, but the grid is still drawn
}

std::string ImageSet::japaneseReason(const Slot& slot)
{
    const BmpResult& bmp = slot.bmp;
    if (bmp.ok())
        return {};
    if (bmp.readFailure != ReadFailure::None)
        return bmp.japaneseReadError;
    if (bmp.overBudget)
        return "画像が大きすぎます（" + std::to_string(bmp.info.width) + " × " +
               std::to_string(bmp.info.height) + " 画素、画像全体の上限を超えます）";
    // These tests match the decoder's English wording, so a text changed there falls through to
    // the general message below. Read failures and budget refusals are handled first because they
    // carry their own flags.
    if (bmp.error == "empty file")
        return "空のファイルです";
    if (bmp.error.find("truncated") != std::string::npos)
        return "ファイルが途中で切れています";
    return "画像として読めません（BMP: " + bmp.error + "）";
}

int ImageSet::loadedCount() const
{
    int n = 0;
    for (const Slot& slot : m_slots) {
        n += slot.bmp.ok() ? 1 : 0;
    }
    return n;
}

} // namespace owl
