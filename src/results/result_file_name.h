#pragma once

#include "results/session_record.h"

#include <string>
#include <string_view>

namespace owl {

// A text typed by the examiner made safe as part of one file name on Linux and Windows: path
// separators, "..", control characters, characters Windows forbids in names (<>:"|?*) and invalid
// UTF-8 bytes each become '_', so the name can never leave its folder.
std::string sanitizeFileNamePart(std::string_view text);

// MaskTopName + ID + "-YYYY-MMDDhhmm.OWL" from the start of the run, both texts made safe.
// The whole name stays within 255 bytes, cutting the texts (never a UTF-8 character) if need be.
std::string resultFileName(std::string_view maskTopName, std::string_view id, const StartStamp& start);

// The n-th candidate for a name that is taken: "NAME-n.OWL" for n >= 2, the name itself for n <= 1.
std::string numberedResultFileName(const std::string& name, int n);

} // namespace owl
