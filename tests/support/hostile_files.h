#pragma once

// Things an attacker or an accident can put where a program expects a plain file: shared by the
// tests of every reader, so each is tried against the same list.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace owltest {

// A user id no account has: "another user" in tests that run as root.
inline constexpr uid_t kOtherUid = 54321;

struct HostileFile {
    const char* name;
    // Puts the hostile thing at path; returns false when this user cannot make it (the case is skipped).
    std::function<bool(const std::string& path)> make;
};

inline bool writePlain(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

// oversizeBytes: a size just over the reader's limit (made as a sparse file, so it costs nothing).
// content: what a readable file of the right kind would hold, for the cases whose trouble is ownership.
inline std::vector<HostileFile> hostileFiles(std::uintmax_t oversizeBytes, const std::string& content)
{
    return {
        {"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
        {"link to a fifo",
         [](const std::string& p) {
             return ::mkfifo((p + ".fifo").c_str(), 0600) == 0 &&
                    ::symlink((p + ".fifo").c_str(), p.c_str()) == 0;
         }},
        {"directory", [](const std::string& p) { return std::filesystem::create_directory(p); }},
        {"link to an endless device",
         [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }},
        {"oversize",
         [oversizeBytes](const std::string& p) {
             if (!writePlain(p, ""))
                 return false;
             std::filesystem::resize_file(p, oversizeBytes);
             return true;
         }},
        {"link to another user's file",
         [content](const std::string& p) {
             const std::string target = p + ".theirs";
             return writePlain(target, content) && ::chown(target.c_str(), kOtherUid, kOtherUid) == 0 &&
                    ::symlink(target.c_str(), p.c_str()) == 0;
         }},
        {"link made by another user",
         [content](const std::string& p) {
             const std::string target = p + ".mine";
             return writePlain(target, content) && ::symlink(target.c_str(), p.c_str()) == 0 &&
                    ::lchown(p.c_str(), kOtherUid, kOtherUid) == 0;
         }},
    };
}

// Runs a reader that must come back at once; a reader that blocks (on a pipe) or reads without end
// fails the test instead of hanging it.
inline void expectPrompt(const char* what, const std::function<void()>& read, int seconds = 5)
{
    auto done = std::async(std::launch::async, read);
    if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        ADD_FAILURE() << what << ": the reader did not return within " << seconds << " s";
        std::fflush(nullptr);
        std::_Exit(1); // the blocked reader cannot be cancelled
    }
    done.get();
}

} // namespace owltest
