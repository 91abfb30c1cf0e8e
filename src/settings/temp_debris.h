#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace owl {

// Whether name is one of the program's own temporary files for a file whose name ends with one of
// targetEndings (case ignored): "<target>.tmpXXXXXX" of AtomicFile, or ".owlwatch-copy-<n>.tmp" of
// the default-file copy.
bool isTemporaryDebris(std::string_view name, const std::vector<std::string>& targetEndings);

// Removes the temporary files a save killed half-way left in folder: regular files of ours only,
// never a link, never any other name. Every finished save has its own file, so nothing of value goes.
// Returns the names removed.
std::vector<std::string> removeTemporaryDebris(const std::string& folder,
                                               const std::vector<std::string>& targetEndings);

} // namespace owl
