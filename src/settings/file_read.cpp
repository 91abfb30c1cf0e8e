/*
 * Reads a whole regular file into memory, up to a size limit, and explains a refusal in Japanese
 * or English. readFileSafely() checks the path, opens it, checks that the descriptor names the
 * same file, and only then reads. The helpers turn errno values and file modes into a ReadFailure,
 * which the two reason functions later turn into text. Bytes are handed out only when every step
 * succeeded.
 */
#include "settings/file_read.h"

#include "settings/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace owl {
namespace {

// An error of 0 means that no system call failed; readFileSafely() then fills in a matching errno.
FileRead failed(ReadFailure why, int error = 0)
{
    FileRead r;
    r.failure = why;
    r.error = error;
    return r;
}

FileRead fromErrno(int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return failed(ReadFailure::Missing, error);
    if (error == EACCES || error == EPERM)
        return failed(ReadFailure::Denied, error);
    // open() reports this for a link met under O_NOFOLLOW, and path lookup reports it for links
    // that run in a circle.
    if (error == ELOOP)
        return failed(ReadFailure::Symlink, error);
    return failed(ReadFailure::Error, error);
}

// None stands for a regular file, the one kind that may be read.
ReadFailure kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return ReadFailure::None;
    if (S_ISDIR(mode))
        return ReadFailure::Directory;
    if (S_ISFIFO(mode))
        return ReadFailure::Fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return ReadFailure::Device;
    return ReadFailure::NotRegular;
}

// The nearest system error, for callers that report errno values.
int errnoFor(ReadFailure failure)
{
    switch (failure) {
    case ReadFailure::None:
        return 0;
    case ReadFailure::Missing:
        return ENOENT;
    case ReadFailure::Directory:
        return EISDIR;
    case ReadFailure::Symlink:
    case ReadFailure::ForeignLink:
        return ELOOP;
    case ReadFailure::TooLarge:
        return EFBIG;
    case ReadFailure::Denied:
        return EACCES;
    case ReadFailure::Fifo:
    case ReadFailure::Device:
    case ReadFailure::NotRegular:
    case ReadFailure::Error:
        break;
    }
    return EINVAL;
}

// The file a descriptor or path names, after every check but the read.
FileRead checkTarget(const struct stat& st, std::size_t maxBytes, bool throughLink)
{
    // The kind comes first, because the size below is only meaningful for a regular file.
    if (const ReadFailure kind = kindOf(st.st_mode); kind != ReadFailure::None)
        return failed(kind);
    // This tests the owner of the file the link leads to; the owner of the link itself is tested
    // by the caller.
    if (throughLink && st.st_uid != ::geteuid())
        return failed(ReadFailure::ForeignLink);
    // The sign is tested before the cast, which would turn a negative size into a huge one. A file
    // of exactly maxBytes passes.
    if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        FileRead r = failed(ReadFailure::TooLarge);
        r.size = static_cast<std::size_t>(st.st_size);
        return r;
    }
    return {};
}

} // namespace

FileRead readFileSafely(const std::string& path, std::size_t maxBytes, LinkRule links)
{
    // Every return goes through this, so the limit is there for the message and error is set for
    // each failure. An errno already recorded is kept.
    const auto withLimit = [maxBytes](FileRead r) {
        r.limit = maxBytes;
        if (r.error == 0)
            r.error = errnoFor(r.failure);
        return r;
    };
    if (path.empty())
        return withLimit(failed(ReadFailure::Missing, ENOENT));

    // Look before opening: opening a pipe waits for a writer, and opening some devices has effects.
    struct stat link {};
    // lstat describes a link itself, where stat would already have followed it.
    if (::lstat(path.c_str(), &link) != 0)
        return withLimit(fromErrno(errno));
    const bool isLink = S_ISLNK(link.st_mode);
    if (isLink) {
        if (links == LinkRule::Refuse)
            return withLimit(failed(ReadFailure::Symlink));
        // Links made by this user or by root are accepted.
        if (link.st_uid != ::geteuid() && link.st_uid != 0)
            return withLimit(failed(ReadFailure::ForeignLink));
    }
    // For a plain file the lstat data already describes the target; only a link needs the second
    // lookup.
    struct stat target = link;
    if (isLink && ::stat(path.c_str(), &target) != 0)
        return withLimit(fromErrno(errno));
    if (FileRead r = checkTarget(target, maxBytes, isLink); !r)
        return withLimit(r);

    // The name may have been swapped since: O_NONBLOCK keeps a pipe put there from blocking the open,
    // and the descriptor must name the very file checked above.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (isLink ? 0 : O_NOFOLLOW);
    // If a plain file was swapped for a link since the check, O_NOFOLLOW makes this fail with
    // ELOOP, reported as Symlink. An accepted link has to be followed, so the flag is left out for
    // it.
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0)
        return withLimit(fromErrno(errno));
    FileRead result;
    struct stat opened {};
    // fstat asks about the open file, so a later change of the name cannot affect the answer.
    if (::fstat(fd, &opened) != 0) {
        result = fromErrno(errno);
    } else if (opened.st_dev != target.st_dev || opened.st_ino != target.st_ino) {
        // EAGAIN serves as a marker here: both reason functions turn it into the text about a
        // replaced file.
        result = failed(ReadFailure::Error, EAGAIN); // replaced while being opened
    } else {
        // The same file may have grown or changed owner since the first check, so the rules are
        // applied again.
        result = checkTarget(opened, maxBytes, isLink);
    }
    // The descriptor belongs to this function, so it is closed on this way out as well as after
    // the loop.
    if (!result) {
        ::close(fd);
        return withLimit(result);
    }

    // Read one byte past the limit, so a file that grows meanwhile is still caught.
    std::string bytes;
    // Only a hint from the size at opening; the loop reads to the end of the file whatever that
    // size was.
    bytes.reserve(static_cast<std::size_t>(opened.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result = fromErrno(errno);
            break;
        }
        if (n == 0)
            break;
        // Tested before appending, so bytes never exceeds the limit. With a limit of 100, 90 bytes
        // held and 20 more read, it stops and reports 110; the file may be larger still, as the
        // rest is not read.
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            result = failed(ReadFailure::TooLarge);
            result.size = bytes.size() + static_cast<std::size_t>(n);
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // After a failed read the part gathered so far is dropped, so a caller never gets half a file.
    if (result.ok())
        result.bytes = std::move(bytes);
    return withLimit(std::move(result));
}

std::string FileRead::japaneseReason() const
{
    switch (failure) {
    case ReadFailure::None:
        return {};
    case ReadFailure::Missing:
        return "ファイルがありません";
    case ReadFailure::Directory:
        return "ファイルではなくフォルダです";
    case ReadFailure::Fifo:
        return "名前付きパイプで、ふつうのファイルではありません";
    case ReadFailure::Device:
        return "デバイスで、ふつうのファイルではありません";
    case ReadFailure::NotRegular:
        return "ふつうのファイルではありません";
    case ReadFailure::Symlink:
        return "シンボリックリンクは読みません";
    case ReadFailure::ForeignLink:
        return "ほかのユーザーが作ったか、ほかのユーザーのファイルを指すシンボリックリンクは読みません";
    case ReadFailure::TooLarge:
        return "ファイルが大きすぎます（上限 " + std::to_string(limit) + " バイト）";
    case ReadFailure::Denied:
        return "読み取りが許可されていません";
    case ReadFailure::Error:
        // Any other errno gets the texts that file writing uses too.
        return error == EAGAIN ? std::string("読み込み中にファイルが置き換えられました")
                               : japaneseErrorText(error);
    }
    // Reached only if failure holds a value that is none of the enumerators.
    return {};
}

std::string FileRead::reason() const
{
    switch (failure) {
    case ReadFailure::None:
        return {};
    case ReadFailure::Missing:
        return "file not found";
    case ReadFailure::Directory:
        return "a folder, not a file";
    case ReadFailure::Fifo:
        return "a named pipe (FIFO), not a file";
    case ReadFailure::Device:
        return "a device, not a file";
    case ReadFailure::NotRegular:
        return "not a regular file";
    case ReadFailure::Symlink:
        return "a symbolic link, which is not followed";
    case ReadFailure::ForeignLink:
        return "a symbolic link made by or pointing to another user, which is not followed";
    case ReadFailure::TooLarge:
        return "file too large (limit " + std::to_string(limit) + " bytes)";
    // Denied has no wording of its own here, so strerror tells EACCES from EPERM.
    case ReadFailure::Denied:
    case ReadFailure::Error:
        return error == EAGAIN ? std::string("the file was replaced while it was opened")
                               : std::strerror(error);
    }
    return {};
}

} // namespace owl
