/*
 * Writes a test run's trials to a hidden file while the run goes on, so that a killed process
 * leaves them behind. RunJournal::create makes the file, reserves its room and flushes the fixed
 * part; append then puts each trial block at an offset derived from the count and asks the Flusher
 * thread to sync it. The flush counters and the first flush error are shared with that thread
 * under one mutex, and the Flusher must be stopped before the descriptors close. Free functions
 * build and parse journal names and check the folder's free space.
 */
#include "results/run_journal.h"

#include "results/result_file_format.h"
#include "results/result_file_writer.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace owl {

namespace {

namespace rf = result_file;

constexpr std::string_view kJournalExtension = ".journal";
constexpr std::string_view kResultExtension = ".OWL";
// A run in the same minute as a journal that is kept for later gets the next free number.
constexpr int kMaxJournalNumber = 99;

WriteResult failureOf(const char* what, const std::string& path, int error)
{
    return WriteResult::failure(error, std::string(what) + " " + path + ": " + std::strerror(error));
}

// An empty text is refused too, so ".a.OWL..journal", with nothing after its last inner dot, is
// not taken for a numbered journal.
bool allDigits(std::string_view text)
{
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Hooks may be given with only some functions set; an unset one falls through to the system call.
// A hook must report failure as the call does, with a negative result and errno set.
long writeAt(const JournalHooks* hooks, int fd, const char* data, std::size_t size, off_t offset)
{
    if (hooks != nullptr && hooks->pwrite) {
        return hooks->pwrite(fd, data, size, offset);
    }
    return static_cast<long>(::pwrite(fd, data, size, offset));
}

// All of the bytes at offset, or errno.
int writeAllAt(const JournalHooks* hooks, int fd, std::string_view bytes, off_t offset)
{
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // pwrite may store only part of the bytes, so the loop advances data, left and offset
        // together and tries again with the rest.
        const long n = writeAt(hooks, fd, data, left, offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so it is reported as a full disk; retrying it
            // could loop forever.
            return n == 0 ? ENOSPC : errno;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
        offset += n;
    }
    return 0;
}

} // namespace

// Puts what the UI thread wrote on the disk, off the UI thread: a flush can take milliseconds on a
// slow disk, and no onset may wait for it. Requests that pile up while a flush runs are served by
// the next one.
class RunJournal::Flusher {
public:
    Flusher(int fd, const JournalHooks* hooks) : m_fd(fd), m_hooks(hooks), m_thread([this] { loop(); }) {}
    ~Flusher()
    {
        {
            // The flag changes under the mutex so that the thread cannot miss it between testing
            // its condition and going to sleep. The join below returns only after the outstanding
            // requests have been flushed.
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    Flusher(const Flusher&) = delete;
    Flusher& operator=(const Flusher&) = delete;

    void request()
    {
        {
            // loop releases this mutex while it syncs, so the calling thread does not wait here
            // for the disk.
            const std::lock_guard lock(m_mutex);
            ++m_requested;
        }
        m_wake.notify_all();
    }

    // Waits until every request made so far has been flushed; the first failure, if any.
    int wait()
    {
        std::unique_lock lock(m_mutex);
        // Waiting counts as a request of its own, because a flush already running may have begun
        // before the latest write. With 5 requested and a flush for 4 under way, the target is 6,
        // and the flush that ends at 4 does not release the caller.
        const std::uint64_t target = ++m_requested;
        m_wake.notify_all();
        // m_error is never cleared, so after one failed flush every later wait returns at once
        // with that error.
        m_done.wait(lock, [&] { return m_flushed >= target || m_error != 0; });
        return m_error;
    }

    int error() const
    {
        const std::lock_guard lock(m_mutex);
        return m_error;
    }

private:
    void loop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || m_requested > m_flushed; });
            if (m_requested == m_flushed) {
                return; // stopping with nothing left to flush
            }
            // The target is fixed before the lock is released. If it is 3 and two requests arrive
            // during the sync, m_flushed becomes 3 against 5 requested, and one more flush serves
            // both.
            const std::uint64_t target = m_requested;
            lock.unlock();
            const int result =
                m_hooks != nullptr && m_hooks->fdatasync ? m_hooks->fdatasync(m_fd) : ::fdatasync(m_fd);
            // errno is read before the mutex is taken again, since a later call could overwrite
            // it.
            const int error = result == 0 ? 0 : errno;
            lock.lock();
            if (error != 0 && m_error == 0) {
                m_error = error;
            }
            // The counter advances after a failure as well; otherwise the thread would repeat the
            // failing sync endlessly and the destructor could not join it.
            m_flushed = target;
            m_done.notify_all();
        }
    }

    const int m_fd;
    const JournalHooks* const m_hooks;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::uint64_t m_requested = 0;
    std::uint64_t m_flushed = 0;
    int m_error = 0;
    bool m_stop = false;
    std::thread m_thread; // last: it starts once the rest is in place
};

std::uint64_t bytesNeededForRun(std::int32_t logCapacity)
{
    constexpr std::uint64_t kMargin = std::uint64_t{256} << 10;
    const std::uint64_t file = rf::fileSize(static_cast<std::size_t>(std::max(logCapacity, 0)));
    // The journal and the result file exist side by side until the journal is removed, hence twice
    // the size. A file of 100,000 bytes needs 200,000 plus the 262,144 of the margin.
    return 2 * file + kMargin;
}

long long freeBytesIn(const std::string& folder)
{
    std::filesystem::path at = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
    // The folder may not have been created yet, so the search climbs to the nearest parent that
    // exists. It ends at the root, whose parent is itself, or at the empty path left when a
    // relative name runs out of parents.
    for (int depth = 0; depth < 64 && !at.empty(); ++depth) {
        struct statvfs info {};
        if (::statvfs(at.c_str(), &info) == 0) {
            // f_bavail leaves out the blocks reserved for privileged users, and it is counted in
            // units of f_frsize.
            return static_cast<long long>(info.f_bavail) * static_cast<long long>(info.f_frsize);
        }
        if (errno != ENOENT && errno != ENOTDIR) {
            return -1;
        }
        const std::filesystem::path parent = at.parent_path();
        if (parent == at) {
            break;
        }
        at = parent;
    }
    return -1;
}

std::string roomProblem(long long freeBytes, std::int32_t logCapacity)
{
    const std::uint64_t needed = bytesNeededForRun(logCapacity);
    // A negative value means the free space is unknown, which is not reported as a shortage.
    if (freeBytes < 0 || static_cast<std::uint64_t>(freeBytes) >= needed) {
        return {};
    }
    auto kb = [](std::uint64_t bytes) { return std::to_string((bytes + 1023) / 1024); };
    return "結果を保存するフォルダの空き容量が足りません（必要 " + kb(needed) + " KB、空き " +
           kb(static_cast<std::uint64_t>(freeBytes)) + " KB）。";
}

std::string journalFileName(const std::string& resultName, int n)
{
    std::string name = "." + resultName;
    if (n > 1) {
        name += "." + std::to_string(n);
    }
    return name + std::string(kJournalExtension);
}

std::string resultNameOfJournal(std::string_view name)
{
    // The length check comes first because the stem's length below is an unsigned subtraction that
    // would wrap for a short name.
    if (name.size() < 1 + kResultExtension.size() + kJournalExtension.size() || name.front() != '.' ||
        !name.ends_with(kJournalExtension)) {
        return {};
    }
    // For ".a.OWL.2.journal" the stem is "a.OWL.2"; it does not end in ".OWL", so the number is
    // cut off and "a.OWL" remains.
    std::string_view stem = name.substr(1, name.size() - 1 - kJournalExtension.size());
    if (!stem.ends_with(kResultExtension)) {
        const std::size_t dot = stem.rfind('.');
        if (dot == std::string_view::npos || !allDigits(stem.substr(dot + 1))) {
            return {};
        }
        stem = stem.substr(0, dot);
    }
    // A bare ".OWL" has no name in front of it, and a slash would let the result point outside the
    // journal's folder.
    if (!stem.ends_with(kResultExtension) || stem.size() == kResultExtension.size() ||
        stem.find('/') != std::string_view::npos) {
        return {};
    }
    return std::string(stem);
}

// Takes over both descriptors. m_path is built from the two members before it, so m_folder and
// m_name must stay declared ahead of it.
RunJournal::RunJournal(std::string folder, std::string name, int dirFd, int fd, bool randomAppear,
                       const JournalHooks* hooks)
    : m_folder(std::move(folder)), m_name(std::move(name)), m_path(m_folder + m_name), m_dirFd(dirFd),
      m_fd(fd), m_randomAppear(randomAppear), m_hooks(hooks), m_flusher(std::make_unique<Flusher>(fd, hooks))
{
    m_block.reserve(rf::kTrialSize);
}

RunJournal::~RunJournal()
{
    close();
}

std::unique_ptr<RunJournal> RunJournal::create(const std::string& folderIn, const std::string& resultName,
                                               const SessionRecord& record, WriteResult& result,
                                               const JournalHooks* hooks)
{
    // An empty folder means the current directory; the closing slash is needed because paths are
    // formed by plain concatenation.
    std::string folder = folderIn.empty() ? std::string("./") : folderIn;
    if (folder.back() != '/') {
        folder += '/';
    }
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
        result = WriteResult::failure(made.value(), "cannot create " + folder + ": " + made.message());
        return nullptr;
    }
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        result = failureOf("cannot open", folder, errno);
        return nullptr;
    }
    std::string name;
    int fd = -1;
    for (int n = 1; n <= kMaxJournalNumber && fd < 0; ++n) {
        name = journalFileName(resultName, n);
        // Never opened through a link and never over an existing journal: a kept one is a run.
        fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // Only a name already taken justifies trying the next number; any other error ends the
        // search.
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        result = failureOf("cannot create", folder + name, errno);
        ::close(dirFd);
        return nullptr;
    }
    // Undoes the creation for the steps below; it must not be used once a RunJournal owns the
    // descriptors.
    auto fail = [&](const char* what, int error) {
        result = failureOf(what, folder + name, error);
        ::close(fd);
        ::unlinkat(dirFd, name.c_str(), 0);
        ::close(dirFd);
        return nullptr;
    };

    // The whole run's room is taken now, so a disk that fills up later cannot stop the journal.
    SessionRecord fixed;
    // Only what is fixed before the first presentation is copied, and the trial log stays empty.
    // The encoded length sets the reservation, but just the first kFixedSize bytes are written.
    fixed.Conditions = record.Conditions;
    fixed.SubjectBlock = record.SubjectBlock;
    fixed.LogCapacity = record.LogCapacity;
    fixed.Start = record.Start;
    const std::string bytes = encodeResultFile(fixed, true);
    const int reserved = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()));
    // posix_fallocate returns its error instead of setting errno. The two codes let through are
    // those of file systems that cannot reserve room; the run then goes on without a reservation.
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {
        return fail("cannot reserve room for", reserved);
    }
    if (const int error = writeAllAt(hooks, fd, std::string_view(bytes).substr(0, rf::kFixedSize), 0)) {
        return fail("cannot write", error);
    }
    const int synced = hooks != nullptr && hooks->fdatasync ? hooks->fdatasync(fd) : ::fsync(fd);
    if (synced != 0) {
        return fail("cannot flush", errno);
    }
    // Syncing the file does not make its new directory entry durable, so the folder is synced too.
    // EINVAL is accepted for file systems that cannot sync a directory.
    if (::fsync(dirFd) != 0 && errno != EINVAL) {
        return fail("cannot flush the folder of", errno);
    }
    result = {};
    return std::unique_ptr<RunJournal>(
        new RunJournal(folder, name, dirFd, fd, record.Conditions.RandomAppearSw != 0, hooks));
}

bool RunJournal::complete() const
{
    return m_failure.ok && (!m_flusher || m_flusher->error() == 0);
}

WriteResult RunJournal::failure() const
{
    if (!m_failure.ok) {
        return m_failure;
    }
    if (m_flusher) {
        if (const int error = m_flusher->error()) {
            return failureOf("cannot flush", m_path, error);
        }
    }
    return {};
}

void RunJournal::append(const TrialEntry& entry)
{
    // Only a write failure stops the journal; after a failed flush, blocks are still handed to the
    // kernel.
    if (!m_failure.ok || m_fd < 0) {
        return;
    }
    encodeTrialBlock(m_block, entry, m_randomAppear);
    const auto offset =
        static_cast<off_t>(rf::kFixedSize + rf::kTrialSize * static_cast<std::size_t>(m_count));
    if (const int error = writeAllAt(m_hooks, m_fd, m_block, offset)) {
        m_failure = failureOf("cannot write", m_path, error);
        return;
    }
    // The count moves only after the whole block is written, so it is also the index of the next
    // block: with 3 written, the next starts at kFixedSize + 3 * kTrialSize.
    ++m_count;
    m_flusher->request();
}

WriteResult RunJournal::flush()
{
    if (!m_failure.ok) {
        return m_failure;
    }
    // This blocks until the disk has answered, unlike append, so it does not belong between timed
    // presentations.
    if (m_flusher) {
        if (const int error = m_flusher->wait()) {
            return failureOf("cannot flush", m_path, error);
        }
    }
    return {};
}

void RunJournal::close()
{
    // The thread has to end before the descriptor closes, or its sync could hit a closed or reused
    // number. The -1 values set below make a second close do nothing.
    m_flusher.reset(); // flushes what is left
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_dirFd >= 0) {
        ::close(m_dirFd);
        m_dirFd = -1;
    }
}

WriteResult RunJournal::remove()
{
    // The descriptors are needed for both the unlink and the fallback, so a second call fails with
    // EBADF.
    if (m_dirFd < 0 || m_fd < 0) {
        return WriteResult::failure(EBADF, "already closed: " + m_path);
    }
    m_flusher.reset();
    WriteResult result;
    const int unlinked = m_hooks != nullptr && m_hooks->unlinkat ? m_hooks->unlinkat(m_dirFd, m_name.c_str())
                                                                 : ::unlinkat(m_dirFd, m_name.c_str(), 0);
    if (unlinked == 0) {
        ::fsync(m_dirFd);
    } else {
        // A folder that has become read-only keeps the name; emptied, the journal holds no run
        // any more, so the next start does not save this run a second time.
        result = failureOf("cannot remove", m_path, errno);
        if (::ftruncate(m_fd, 0) == 0) {
            ::fsync(m_fd);
        }
    }
    close();
    // The unlink error is returned even when emptying the file succeeded, so the caller learns
    // that the name is still there.
    return result;
}

} // namespace owl
