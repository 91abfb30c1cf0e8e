#pragma once

#include "session/session_record.h"

#include <optional>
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

// name (a whole file name from elsewhere, e.g. read off a journal's name) made safe in the same way,
// and never beginning with '-' or '.', so no shell or tool reads it as an option or hides it. A
// name the program made comes back unchanged.
std::string safeResultFileName(std::string_view name);

// What the name of a result file tells: the text before the start time (MaskTopName and ID joined,
// with nothing between them), the start to the minute and the number a taken name was given.
struct ResultFileNameParts {
    std::string subject;
    StartStamp start; // StartSecond is 0: the name holds no seconds
    int number = 1;
};
// Reads a name made by resultFileName or numberedResultFileName ("...-YYYY-MMDDhhmm[-n].OWL", the
// extension in any case); nothing for any other name.
std::optional<ResultFileNameParts> parseResultFileName(std::string_view name);

// The n-th candidate for a name that is taken: "NAME-n.OWL" for n >= 2, the name itself for n <= 1.
std::string numberedResultFileName(const std::string& name, int n);

} // namespace owl
