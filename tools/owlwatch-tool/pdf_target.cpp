/*
 * Decides whether a PDF may be written at a path, before anything is written there. The checks
 * look in turn at what stands at the path, at the file system of its folder, and at whether it is
 * a result file by name or by identity. The first objection comes back as a message for the user;
 * no value means no objection.
 */
#include "report_pdf.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace owltool {

namespace {

// What stands at the path when it is not a file that a PDF may take the place of.
const char* specialKind(const struct stat& info)
{
    // These tests exclude one another, so their order does not matter. Regular files and symbolic
    // links fall through to nullptr.
    if (S_ISFIFO(info.st_mode))
        return "a named pipe (FIFO)";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return "a device";
    if (S_ISDIR(info.st_mode))
        return "a folder";
    if (S_ISSOCK(info.st_mode))
        return "a socket";
    return nullptr;
}

// The kernel's own file systems hold no files of anyone's: /proc/self/mem is "regular" there.
bool inKernelFileSystem(const std::string& path)
{
    // The folder is asked because the file need not exist yet. A bare name such as out.pdf has an
    // empty parent, hence "." below.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    struct statfs fs {};
    // When the folder cannot be examined, for instance because it does not exist, this check
    // raises no objection.
    if (::statfs(folder.empty() ? "." : folder.c_str(), &fs) != 0)
        return false;
    return fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC || fs.f_type == DEBUGFS_MAGIC ||
           fs.f_type == SECURITYFS_MAGIC || fs.f_type == CGROUP2_SUPER_MAGIC ||
           fs.f_type == CGROUP_SUPER_MAGIC;
}

} // namespace

std::optional<std::string> refusedPdfTarget(const std::string& outPath,
                                            const std::vector<std::string>& inputs)
{
    if (outPath.empty())
        return std::string("the name of the PDF to write is empty");
    struct stat info {};
    // lstat describes the name itself and does not follow a link. A path where nothing stands yet
    // skips this check.
    if (::lstat(outPath.c_str(), &info) == 0) {
        if (const char* kind = specialKind(info))
            return "refusing to write the PDF in place of " + std::string(kind) + ": " + outPath;
    }
    if (inKernelFileSystem(outPath))
        return "refusing to write the PDF into a folder of the kernel (/proc, /sys), which holds no files: " +
               outPath;
    std::string extension = std::filesystem::path(outPath).extension().string();
    // Lower-casing makes RUN.OWL and run.owl alike. The unsigned char parameter matters:
    // std::tolower is undefined for negative values, which bytes of UTF-8 names can be as plain
    // char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::error_code ec;
    const bool overInput = std::any_of(inputs.begin(), inputs.end(), [&](const std::string& f) {
        // Compares the files and not the spelling, so ./a.dat and a link to a.dat both match the
        // input a.dat. When the PDF does not exist yet the call gives false, and the error in ec
        // is deliberately not looked at.
        return std::filesystem::equivalent(f, outPath, ec);
    });
    if (extension == ".owl" || overInput)
        return "refusing to write the PDF over a result file: " + outPath;
    return std::nullopt;
}

} // namespace owltool
