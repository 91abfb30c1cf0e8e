#include "images/image_set.h"

#include "settings/program_folder.h"

#include <filesystem>

namespace owl {

std::string ImageSet::stemOf(const std::string& bmpPath)
{
    // Only the file name is searched for the '.', so a dot in a folder name cannot cut the path.
    const std::size_t slash = bmpPath.find_last_of("/\\");
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = bmpPath.rfind('.');
    if (dot == std::string::npos || dot < nameAt + 2) {
        return bmpPath;
    }
    return bmpPath.substr(0, dot - 2);
}

std::string ImageSet::slotName(const std::string& stem, int group, int variant)
{
    std::string name = stem;
    name += static_cast<char>('0' + group);
    name += static_cast<char>('0' + variant);
    name += ".BMP";
    return name;
}

void ImageSet::load(const std::string& bmpPath)
{
    const std::string stem = stemOf(bmpPath);
    for (int g = 0; g < kGroups; ++g) {
        for (int v = 0; v < kVariants; ++v) {
            Slot& slot = m_slots[static_cast<std::size_t>(g * kVariants + v)];
            slot = Slot{};
            slot.path = ProgramFolder::resolveCase(slotName(stem, g, v));
            std::error_code ec;
            slot.found = std::filesystem::is_regular_file(slot.path, ec);
            if (!slot.found) {
                slot.bmp.error = "file not found";
                continue;
            }
            slot.bmp = readBmpFile(slot.path);
        }
    }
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
