#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace owl {

// A file that exists and that this user is not to write: no write bit at all (checked by the mode
// bits, because root may write any file), or one the system refuses this user. A lab makes its
// settings read-only this way; such a file is never replaced.
bool isReadOnlyFile(const std::string& path);

// Outcome of a file operation: ok, or the errno and its text (strerror) for the status line.
struct WriteResult {
    bool ok = true;
    int error = 0;       // errno of the failing call, 0 when ok
    std::string message; // "what failed: errno text", empty when ok

    explicit operator bool() const { return ok; }
    static WriteResult failure(int error, std::string message);
};

// A short Japanese text for the status line for the common errno values (the system's text otherwise).
std::string japaneseErrorText(int error);

// The points a commit passes, in order; a test can stop the process at each.
enum class CommitStep {
    TemporaryFlushed, // the whole temporary file is on the disk, the target not yet touched
    TargetNamed,      // the target's name leads to the new bytes; the temporary name may remain
    FolderFlushed,    // the temporary name is gone and the folder is on the disk
};

// Seams for tests: each hook replaces the system call of the same name when set.
// A hook returns what the call would (bytes written or -1 with errno set; 0 or -1 for fsync).
struct AtomicFileHooks {
    std::function<long(int fd, const char* data, std::size_t size)> write;
    std::function<int(int fd)> fsync;
    std::function<void(CommitStep)> reached; // told as each step of a commit is done
};

enum class CommitMode {
    Replace,   // the new file takes the place of an existing one
    NoReplace, // commit fails with EEXIST when the target exists
};

// Writes a file so that readers see either the old file or the whole new one, never a part:
// the bytes go to a temporary file in the same folder, which is flushed (fsync) and renamed
// over the target; the folder is flushed too. On any failure the temporary file is removed and
// the target is left as it was. An existing target's permission bits are kept. A target that is a
// symbolic link is neither replaced nor written through: open() fails with ELOOP; a read-only target
// (isReadOnlyFile) is not replaced either: open() fails with EACCES.
class AtomicFile {
public:
    explicit AtomicFile(std::string path, CommitMode mode = CommitMode::Replace,
                        const AtomicFileHooks* hooks = nullptr);
    ~AtomicFile(); // removes the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    WriteResult open();
    WriteResult write(std::string_view bytes); // all of it, or a failure; after a failure, commit fails
    WriteResult commit();                      // fsync, close, rename, fsync folder
    void abandon();                            // drops the temporary file, the target stays

    const std::string& path() const { return m_path; }
    const std::string& tempPath() const { return m_tempPath; }

private:
    std::string m_path;
    std::string m_tempPath;
    CommitMode m_mode;
    const AtomicFileHooks* m_hooks;
    int m_fd = -1;
    WriteResult m_state; // first failure, kept so that commit reports it
    bool m_committed = false;
};

// One-call form of AtomicFile.
WriteResult writeFileAtomically(const std::string& path, std::string_view bytes,
                                CommitMode mode = CommitMode::Replace,
                                const AtomicFileHooks* hooks = nullptr);

} // namespace owl
