/*
 * Keeps a short list of recently opened paths in the settings file. Remembering and forgetting
 * both go through updateOnDisk(), which loads the file afresh, applies a change to the list,
 * writes the slots back and saves. No list is held in memory between calls, so the file is the
 * only shared state and the returned RecentFilesUpdate is the caller's copy.
 */
#include "settings/recent_files.h"

#include "settings/cp932.h"
#include "settings/profile_file.h"

#include <algorithm>

namespace owl {
namespace {

constexpr const char* kRecent = "RECENT";

std::string slotKey(int index)
{
    // Slots count from 0 in the code and from 1 in the file: index 0 is "File1", index 7 is
    // "File8".
    return "File" + std::to_string(index + 1);
}

template <typename Change> RecentFilesUpdate updateOnDisk(const std::string& settingsPath, Change change)
{
    RecentFilesUpdate update;
    ProfileFile settings(settingsPath);
    update.write = settings.load();
    if (!update.write) {
        // An unreadable settings file is never overwritten: its other keys would be lost.
        update.message = "設定ファイルを読めないため最近使ったファイルを記録できません: " +
                         japaneseErrorText(update.write.error);
        return update;
    }
    // The change gets the cleaned list, without gaps and repeats, and returns the new one. If the
    // save below fails, update.list still holds the new list while the disk keeps the old one.
    update.list = change(readRecentFiles(settings));
    writeRecentFiles(settings, update.list);
    // Without a change the file is left alone, and update.write keeps the successful result of the
    // load.
    if (!settings.modified())
        return update;
    update.write = settings.save();
    if (!update.write)
        update.message =
            "最近使ったファイルを設定ファイルに保存できません: " + japaneseErrorText(update.write.error);
    return update;
}

} // namespace

std::vector<std::string> readRecentFiles(const ProfileFile& settings)
{
    std::vector<std::string> list;
    for (int i = 0; i < kRecentFileCount; ++i) {
        const std::string path = settings.readString(kRecent, slotKey(i), "");
        // Later entries move up: slots a, empty, a, b are read as a, b.
        if (!path.empty() && std::find(list.begin(), list.end(), path) == list.end())
            list.push_back(path);
    }
    return list;
}

std::vector<std::string> withRecentFile(std::vector<std::string> list, const std::string& path)
{
    // Erasing first makes a reopened path move to the head instead of appearing twice. A new path
    // on a full list makes 9 entries, and the resize drops the oldest.
    std::erase(list, path);
    list.insert(list.begin(), path);
    if (list.size() > static_cast<std::size_t>(kRecentFileCount))
        list.resize(kRecentFileCount);
    return list;
}

void writeRecentFiles(ProfileFile& settings, const std::vector<std::string>& list)
{
    for (int i = 0; i < kRecentFileCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        // Slots beyond the end are written empty; otherwise a shortened list would leave its old
        // last entry in the file.
        settings.writeString(kRecent, slotKey(i), index < list.size() ? list[index] : std::string());
    }
}

RecentFilesUpdate rememberRecentFile(const std::string& settingsPath, const std::string& path)
{
    // A name that would not come back as it was (outside CP932, a line break, blanks at its ends)
    // is better left out than stored as a different file.
    const bool storable = isCp932Encodable(path) && path.find_first_of("\r\n") == std::string::npos &&
                          !path.empty() && path.front() != ' ' && path.back() != ' ';
    if (!storable) {
        RecentFilesUpdate update;
        ProfileFile settings(settingsPath);
        settings.load();
        // Nothing is written on this path; the caller gets the list as it stands in the file.
        update.list = readRecentFiles(settings);
        update.message =
            "ファイル名に設定ファイルへ保存できない文字があるため、最近使ったファイルには入れません";
        return update;
    }
    return updateOnDisk(settingsPath,
                        [&](std::vector<std::string> list) { return withRecentFile(list, path); });
}

RecentFilesUpdate forgetRecentFile(const std::string& settingsPath, const std::string& path)
{
    return updateOnDisk(settingsPath, [&](std::vector<std::string> list) {
        // A path that is not in the list changes nothing here.
        std::erase(list, path);
        return list;
    });
}

} // namespace owl
