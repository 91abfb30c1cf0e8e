#pragma once

#include "settings/atomic_file.h"
#include "settings/profile_file.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace owl {

// A history list: a section of the subject file with keys "0" to "19", newest under "0".
inline constexpr int kHistoryListSize = 20;

enum class HistoryGap {
    Skip, // keys without a value are left out, later keys still count (comment lists)
    Stop, // the list ends at the first key without a value (site list)
};

// The texts of keys "0" to "19" in key order, each cut to limit − 1 CP932 bytes.
std::vector<std::string> readHistoryList(const ProfileFile& file, std::string_view section, std::size_t limit,
                                         HistoryGap gap = HistoryGap::Skip);

struct HistoryUpdate {
    std::vector<std::string> list; // the list read back from the file, as the box shows it next
    WriteResult write;             // outcome of saving the subject file
};

// Puts `text` under key "0" and the entries of `shown` that differ from it (exact comparison) under
// "1", "2", … up to "19"; keys after the last one written keep what they held. The file is saved at once
// and the list is read back from it (HistoryGap::Skip). `limit` is the box's text limit in CP932 bytes
// including the terminator, as for the comment boxes (128) and the site box (80).
HistoryUpdate updateHistoryList(ProfileFile& file, std::string_view section,
                                const std::vector<std::string>& shown, std::string_view text,
                                std::size_t limit);

// The subject-file section of comment box 1 to 5: "COMMENT1" … "COMMENT5".
std::string commentSection(int box);
inline constexpr const char* kHospitalSection = "HOSPITAL";

} // namespace owl
