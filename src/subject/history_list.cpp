/*
 * Keeps short lists of entered texts in numbered keys of a profile section, newest under "0".
 * Reading walks the keys in order; updating loads the file, rewrites the section from key "0",
 * saves it and reads the list back from the same object, so the caller gets what the keys now
 * hold.
 */
#include "subject/history_list.h"

namespace owl {

std::vector<std::string> readHistoryList(const ProfileFile& file, std::string_view section, std::size_t limit,
                                         HistoryGap gap)
{
    std::vector<std::string> list;
    // A limit of 0 stays 0 here, as the unsigned subtraction would wrap round.
    const std::size_t maxBytes = limit > 0 ? limit - 1 : 0;
    for (int i = 0; i < kHistoryListSize; ++i) {
        const std::string text = file.readString(section, std::to_string(i), "", maxBytes);
        if (text.empty()) {
            if (gap == HistoryGap::Stop)
                break;
            continue;
        }
        list.push_back(text);
    }
    return list;
}

HistoryUpdate updateHistoryList(ProfileFile& file, std::string_view section,
                                const std::vector<std::string>& shown, std::string_view text,
                                std::size_t limit)
{
    HistoryUpdate update;
    // Start from the file as it is now, so that keys written by someone else since are kept.
    update.write = file.load();
    if (update.write) {
        file.writeString(section, "0", text);
        int key = 1;
        for (const std::string& entry : shown) {
            if (key >= kHistoryListSize)
                break;
            // The text already stands under "0"; skipping it here without using up a key moves a
            // repeated entry to the front and leaves no hole.
            if (entry == text)
                continue;
            file.writeString(section, std::to_string(key), entry);
            ++key;
        }
        update.write = file.save();
    }
    update.list = readHistoryList(file, section, limit, HistoryGap::Skip);
    return update;
}

std::string commentSection(int box)
{
    return "COMMENT" + std::to_string(box);
}

} // namespace owl
