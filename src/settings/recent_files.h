#pragma once

#include "settings/atomic_file.h"

#include <string>
#include <vector>

namespace owl {

class ProfileFile;

// The result files opened last, newest first, kept in section RECENT of the settings file as
// File1 .. File8.
inline constexpr int kRecentFileCount = 8;

// The list as the settings file holds it: empty slots and repeats are left out.
std::vector<std::string> readRecentFiles(const ProfileFile& settings);

// The list with `path` at its head: an earlier entry of the same path goes, the list keeps 8.
std::vector<std::string> withRecentFile(std::vector<std::string> list, const std::string& path);

// Writes all 8 slots (unused ones empty).
void writeRecentFiles(ProfileFile& settings, const std::vector<std::string>& list);

struct RecentFilesUpdate {
    std::vector<std::string> list; // the list now in force, newest first
    WriteResult write;
    std::string message; // Japanese, for the status line; empty when all went well
};

// Puts `path` at the head of the list in the settings file on disk, written at once with the file's
// safe write; every other line of the file stays. A path the settings file cannot hold (a character
// outside CP932) is not added, and the message says so.
RecentFilesUpdate rememberRecentFile(const std::string& settingsPath, const std::string& path);

// Takes `path` out of the list on disk (a file that is no longer there).
RecentFilesUpdate forgetRecentFile(const std::string& settingsPath, const std::string& path);

} // namespace owl
