#pragma once

#include <cstddef>
#include <string>

namespace owl {

// Why a file was not read.
enum class ReadFailure {
    None,
    Missing,     // no such file (or a link to nothing)
    Directory,   // a folder of that name
    Fifo,        // a named pipe: opening it the usual way would wait for a writer
    Device,      // a character or block device, which may never end
    NotRegular,  // a socket or anything else that is not a plain file
    Symlink,     // a symbolic link where none may be followed
    ForeignLink, // a symbolic link made by, or pointing to a file of, another user
    TooLarge,    // over the caller's size limit (or grew past it while being read)
    Denied,      // no permission
    Error,       // any other system error (errno kept)
};

enum class LinkRule {
    FollowOwn, // follow a link only when it and the file it names belong to the effective user
               // (a link made by root counts as the system's own; the file must still be the user's)
    Refuse,    // never follow a link
};

struct FileRead {
    ReadFailure failure = ReadFailure::None;
    int error = 0;         // the system's errno, or the nearest one (EISDIR, EFBIG, ELOOP, EINVAL)
    std::size_t size = 0;  // the file's size when known (TooLarge)
    std::size_t limit = 0; // the size limit asked for
    std::string bytes;     // the whole file when ok

    bool ok() const { return failure == ReadFailure::None; }
    explicit operator bool() const { return ok(); }
    // Short Japanese reason for the examiner, e.g. "名前付きパイプで、ふつうのファイルではありません".
    std::string japaneseReason() const;
    // Short English reason for logs and the command-line tool, e.g. "a named pipe (FIFO), not a file".
    std::string reason() const;
};

// Reads a whole file that comes from outside the program without ever waiting on it or reading
// without end: it must be a regular file of at most maxBytes. It is inspected before it is opened
// (a pipe, device or folder is never opened for reading), opened without blocking, checked again on
// the open descriptor (the same file, still regular, still within the limit) and read with a bound.
FileRead readFileSafely(const std::string& path, std::size_t maxBytes, LinkRule links = LinkRule::FollowOwn);

} // namespace owl
