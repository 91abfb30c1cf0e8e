/*
 * Creates or replaces a file in one step and turns errno values into texts for the status line. An
 * AtomicFile goes through open, write and commit in that order, and m_state carries the first
 * failure along, so that write and commit return it instead of going on. While m_tempPath is set
 * there is a temporary file to clear away; abandon does that for failing steps and for the
 * destructor. Once the target has its new name, nothing is undone.
 */
#include "settings/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace owl {
namespace {

// A bare name such as "a.ini" gives "." and "/a.ini" gives "/", so commit can open the result as a
// folder in every case.
std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

void reached(const AtomicFileHooks* hooks, CommitStep step)
{
    if (hooks && hooks->reached)
        hooks->reached(step);
}

WriteResult fromErrno(const char* what, const std::string& path)
{
    // Copied first, because building the message may itself change errno.
    const int error = errno;
    return WriteResult::failure(error, std::string(what) + " " + path + ": " + std::strerror(error));
}

} // namespace

bool isReadOnlyFile(const std::string& path)
{
    struct stat info {};
    // A missing path, one that stat cannot examine and a folder all count as not read-only.
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    return (info.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

WriteResult WriteResult::failure(int error, std::string message)
{
    WriteResult result;
    result.ok = false;
    result.error = error;
    result.message = std::move(message);
    return result;
}

std::string japaneseErrorText(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return "ディスクの空きがありません";
    case EACCES:
    case EPERM:
        return "書き込みが許可されていません";
    case EROFS:
        return "読み取り専用の場所です";
    case ENOENT:
    case ENOTDIR:
        return "フォルダがありません";
    case EISDIR:
        return "同じ名前のフォルダがあります";
    case EEXIST:
        return "同じ名前のファイルがすでにあります";
    case EIO:
        return "入出力エラーです";
    case EFBIG:
        return "ファイルが大きすぎます";
    case ELOOP:
        return "シンボリックリンクには書き込みません";
    case EILSEQ:
        return "テキストのファイルではありません";
    default:
        return std::strerror(error);
    }
}

AtomicFile::AtomicFile(std::string path, CommitMode mode, const AtomicFileHooks* hooks)
    : m_path(std::move(path)), m_mode(mode), m_hooks(hooks)
{
}

AtomicFile::~AtomicFile()
{
    if (!m_committed)
        abandon();
}

WriteResult AtomicFile::open()
{
    // A second call while the file is open must not create another temporary file and lose track
    // of the first.
    if (m_fd >= 0)
        return m_state;
    if (m_path.empty()) {
        m_state = WriteResult::failure(ENOENT, "no file name");
        return m_state;
    }
    // A symbolic link is never replaced: the rename would put a copy of what was read through it,
    // perhaps another user's file, in its place; nor is it written through, to wherever it points.
    struct stat target {};
    // lstat looks at the link itself, where stat would report the file it leads to.
    const bool exists = ::lstat(m_path.c_str(), &target) == 0;
    if (exists && S_ISLNK(target.st_mode)) {
        m_state = WriteResult::failure(ELOOP, "not replacing the symbolic link " + m_path);
        return m_state;
    }
    // NoReplace skips this check, since its link() in commit refuses any existing target anyway.
    if (exists && m_mode == CommitMode::Replace && isReadOnlyFile(m_path)) {
        m_state = WriteResult::failure(EACCES, "not replacing the read-only file " + m_path);
        return m_state;
    }
    // The temporary file lives beside the target so that the rename stays on one file system.
    std::string pattern = m_path + ".tmpXXXXXX";
    // mkostemp writes the name it chose over the X's in pattern. On failure m_tempPath is still
    // empty, so there is nothing to remove.
    m_fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_state = fromErrno("cannot create", pattern);
        return m_state;
    }
    m_tempPath = pattern;
    // mkostemp creates the file for its owner alone. A target with mode 0640 gets 0640 again; a
    // new file gets 0644 whatever the umask, which fchmod ignores.
    const mode_t mode = exists ? (target.st_mode & 07777) : 0644;
    if (fchmod(m_fd, mode) != 0) {
        m_state = fromErrno("cannot set the mode of", m_tempPath);
        abandon();
    }
    return m_state;
}

WriteResult AtomicFile::write(std::string_view bytes)
{
    if (!m_state.ok)
        return m_state;
    if (m_fd < 0) {
        m_state = WriteResult::failure(EBADF, "not open: " + m_path);
        return m_state;
    }
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // A write may take only part of the bytes: if 4 of 10 are taken, the loop goes on with the
        // remaining 6.
        const long n = m_hooks && m_hooks->write ? m_hooks->write(m_fd, data, left)
                                                 : static_cast<long>(::write(m_fd, data, left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so one is supplied for the message to report.
            if (n == 0)
                errno = ENOSPC;
            // Recorded before abandon, which clears m_tempPath and whose system calls may change
            // errno.
            m_state = fromErrno("cannot write", m_tempPath);
            abandon();
            return m_state;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return m_state;
}

WriteResult AtomicFile::commit()
{
    if (!m_state.ok)
        return m_state;
    if (m_fd < 0) {
        m_state = WriteResult::failure(EBADF, "not open: " + m_path);
        return m_state;
    }
    // The bytes must be on the disk before the name changes, or a power cut could leave the
    // target's name on an incomplete file.
    const int synced = m_hooks && m_hooks->fsync ? m_hooks->fsync(m_fd) : ::fsync(m_fd);
    if (synced != 0) {
        m_state = fromErrno("cannot flush", m_tempPath);
        abandon();
        return m_state;
    }
    const int fd = m_fd;
    // Given up before the close, so that abandon cannot close the same number again after a
    // failure, when it may already belong to another file.
    m_fd = -1;
    if (::close(fd) != 0) {
        m_state = fromErrno("cannot close", m_tempPath);
        abandon();
        return m_state;
    }
    reached(m_hooks, CommitStep::TemporaryFlushed);
    if (m_mode == CommitMode::NoReplace) {
        // link() fails with EEXIST instead of replacing what is there.
        if (::link(m_tempPath.c_str(), m_path.c_str()) != 0) {
            m_state = fromErrno("cannot create", m_path);
            abandon();
            return m_state;
        }
        reached(m_hooks, CommitStep::TargetNamed);
        ::unlink(m_tempPath.c_str());
    } else if (::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        m_state = fromErrno("cannot replace", m_path);
        abandon();
        return m_state;
    } else {
        reached(m_hooks, CommitStep::TargetNamed);
    }
    // From here the destructor leaves everything alone; the temporary name is no longer this
    // object's to remove.
    m_committed = true;
    m_tempPath.clear();
    // Flush the folder too, so that the new name survives a power cut.
    const int dir = ::open(folderOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The target already holds the new bytes, so a folder that cannot be opened or flushed does
    // not turn the result into a failure.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    reached(m_hooks, CommitStep::FolderFlushed);
    return m_state;
}

// Can be called repeatedly, as after a failed write and again from the destructor: each part is
// cleared once handled.
void AtomicFile::abandon()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
    // An earlier failure is kept; otherwise ECANCELED makes a later write or commit fail.
    if (m_state.ok && !m_committed)
        m_state = WriteResult::failure(ECANCELED, "abandoned: " + m_path);
}

WriteResult writeFileAtomically(const std::string& path, std::string_view bytes, CommitMode mode,
                                const AtomicFileHooks* hooks)
{
    AtomicFile file(path, mode, hooks);
    // An early return leaves the clearing up to the destructor of file.
    if (auto r = file.open(); !r)
        return r;
    if (auto r = file.write(bytes); !r)
        return r;
    return file.commit();
}

} // namespace owl
