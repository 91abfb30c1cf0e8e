#pragma once

#include "session/session_record.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace owl {

// Everything a result file holds.
struct ResultFileContent {
    // Conditions, subject (ID, Name1 and Name2 empty in a masked file), LogCapacity, start time and
    // the logged trial entries; of the statistics only the position arrays are in the file, with the
    // means and deviations rounded to the thousandths the file keeps.
    SessionRecord record;
    // The position means and deviations as stored: thousandths of a millisecond.
    std::array<std::int32_t, kPositionSlots> PosRtMeanMilli{};
    std::array<std::int32_t, kPositionSlots> PosRtSdMilli{};
    std::uint32_t SubjectReserved[3] = {}; // the three reserved words of the subject block
    bool masked = true;                    // no ID, Name1 or Name2 in the file
};

struct ResultFileReadResult {
    bool ok = false;
    ResultFileContent content; // meaningful only when ok
    std::size_t errorOffset = 0;
    std::string error;          // what is wrong at errorOffset, empty when ok
    bool ioError = false;       // the file could not be read at all (error names why; no offset)
    std::string japaneseReason; // why, in a few words for the examiner; empty when ok

    // "offset N: fault", or empty when ok.
    std::string message() const;
};

// Files larger than this are refused before they are read: far beyond any run the program can make.
inline constexpr std::size_t kResultFileMaxSize = std::size_t{64} << 20;

// Validates the bytes of a result file strictly and returns its content or the first fault found.
// Never trusts a size field: every field is checked against the bytes actually there.
ResultFileReadResult parseResultFile(std::string_view bytes);

// Reads and parses a result file. errorOffset is 0 and error names the I/O fault when it cannot be read.
ResultFileReadResult readResultFile(const std::string& path);

} // namespace owl
