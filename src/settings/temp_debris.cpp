/*
 * Finds and deletes temporary files left behind by interrupted saves. A file must pass two stages:
 * its name has to match one of two patterns, and its type, owner and age have to fit. The name
 * test touches no disk, so it can be used by itself.
 */
#include "settings/temp_debris.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace owl {

namespace {

// mkostemp's six characters.
constexpr std::size_t kRandomLength = 6;
constexpr std::string_view kAtomicMark = ".tmp";
constexpr std::string_view kCopyPrefix = ".owlwatch-copy-";
constexpr std::string_view kCopySuffix = ".tmp";

// Empty text fails, so ".owlwatch-copy-.tmp" does not match. The cast is needed because the ctype
// functions are undefined for negative char values.
bool all(std::string_view text, int (*test)(int))
{
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [test](char c) { return test(static_cast<unsigned char>(c)) != 0; });
}

} // namespace

bool isTemporaryDebris(std::string_view name, const OwnFileName& isOwn)
{
    if (name.starts_with(kCopyPrefix) && name.ends_with(kCopySuffix)) {
        // Prefix and suffix cannot overlap, so the length does not wrap below zero.
        return all(name.substr(kCopyPrefix.size(), name.size() - kCopyPrefix.size() - kCopySuffix.size()),
                   isdigit);
    }
    // The shortest match has 11 characters: "a.tmpAb12Cd" is target "a", the mark and six random
    // characters.
    if (name.size() < kAtomicMark.size() + kRandomLength + 1) {
        return false;
    }
    const std::string_view random = name.substr(name.size() - kRandomLength);
    const std::string_view rest = name.substr(0, name.size() - kRandomLength);
    if (!all(random, isalnum) || !rest.ends_with(kAtomicMark)) {
        return false;
    }
    const std::string_view target = rest.substr(0, rest.size() - kAtomicMark.size());
    return !target.empty() && isOwn(target);
}

namespace {

// Strict, so a file changed exactly at the limit is kept.
bool earlier(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

} // namespace

std::vector<std::string> removeTemporaryDebris(const std::string& folderIn, const OwnFileName& isOwn,
                                               const timespec& before)
{
    std::vector<std::string> removed;
    std::string folder = folderIn.empty() ? std::string("./") : folderIn;
    if (folder.back() != '/') {
        folder += '/';
    }
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return removed;
    }
    // Names are gathered first so that the folder is not changed while it is being read.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (isTemporaryDebris(entry->d_name, isOwn)) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        const std::string path = folder + name;
        struct stat info {};
        // lstat does not follow links, and unlink comes last, so it runs only when the other tests
        // pass.
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            earlier(info.st_mtim, before) && ::unlink(path.c_str()) == 0) {
            removed.push_back(name);
        }
    }
    std::sort(removed.begin(), removed.end());
    return removed;
}

} // namespace owl
