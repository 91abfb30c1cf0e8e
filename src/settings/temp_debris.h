#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace owl {

// Whether a file name is one the program itself writes in a folder (its own settings file, a result
// file by the name rule), so that only its own temporary files are ever taken for debris.
using OwnFileName = std::function<bool(std::string_view name)>;

// Whether name is one of the program's own temporary files: "<target>.tmpXXXXXX" of AtomicFile for
// a target that isOwn accepts, or ".owlwatch-copy-<n>.tmp" of the default-file copy.
bool isTemporaryDebris(std::string_view name, const OwnFileName& isOwn);

// Removes the temporary files a save killed half-way left in folder: regular files of this user
// with one of the names above, last changed before `before` (the moment this copy took the lock
// that keeps every other copy out of the folder, so no save that is still running can own one).
// Never a link, never any other name. Returns the names removed.
std::vector<std::string> removeTemporaryDebris(const std::string& folder, const OwnFileName& isOwn,
                                               const timespec& before);

} // namespace owl
