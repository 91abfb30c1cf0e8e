/*
 * Keeps a run on disk trial by trial while it is still going, as a hidden file next to where the
 * result will be. create reserves the space and writes the fixed part; append then puts each trial
 * at its place, followed by a timing block that the next trial overwrites. Writes happen on the
 * caller's thread, while a Flusher thread does the slow fdatasync and keeps the first error.
 * recordFinalTiming and flush wait for that thread; close and remove stop it before the
 * descriptors go. The first write error is kept in m_failure and ends further writing. The free
 * functions check for room, map journal names to result names, and encode or decode the timing
 * block.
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

// Takes the error as a number, so callers must pass errno before another call can change it. The
// text reads like "cannot write ./x: No space left on device".
WriteResult failureOf(const char* what, const std::string& path, int error)
{
    return WriteResult::failure(error, std::string(what) + " " + path + ": " + std::strerror(error));
}

// An empty text gives false, so a name with a bare dot where the number belongs does not pass for
// a numbered journal.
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

// Same contract as pwrite, hook or not: the count of bytes written, which may be short, or a
// negative value with errno set.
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
        // A write may be short, so the loop goes on from where it stopped: after 300 of 1000
        // bytes, 700 are left at offset + 300.
        const long n = writeAt(hooks, fd, data, left, offset);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A return of 0 sets no errno, so it is reported as a full disk; looping on it could go on
        // forever.
        if (n <= 0) {
            return n == 0 ? ENOSPC : errno;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
        offset += n;
    }
    return 0;
}

constexpr char kTimingTag[8] = {'O', 'W', 'L', 'T', 'I', 'M', 'N', 'G'};
namespace tb {
// Byte offsets within the block; they are the file format, so moving one makes blocks already
// written unreadable. Context starts right after the room for the counters, so TimingIntegrity has
// to fit in that room. The digest takes the last 8 bytes.
constexpr std::size_t Size = 0, Tag = 4, Version = 12, Trials = 16, Flags = 20, IntegritySize = 24,
                      ContextLength = 28, Integrity = 32, Context = Integrity + kJournalTimingIntegrityRoom,
                      Digest = kJournalTimingSize - 8;
static_assert(Context + kJournalTimingContextRoom <= Digest);
constexpr std::uint32_t kFinal = 1;
} // namespace tb

// Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void putU32(char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t getU32(const char* at)
{
    std::uint32_t value = 0;
    // Starts at the highest byte, the reverse of putU32. The cast to unsigned char keeps a byte of
    // 0x80 or more from being sign-extended over the bits already read.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(at[i]);
    return value;
}

// Detects damage such as a half-written block. The multiply after each byte makes the order of the
// bytes count, not just their values. Changing a constant or the order of the two steps makes
// existing blocks fail their check.
std::uint64_t digestOf(const char* data, std::size_t size)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= static_cast<unsigned char>(data[i]);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

} // namespace

// out must have room for kJournalTimingSize bytes. A context that is too long gives false and
// leaves out untouched.
bool encodeJournalTiming(char* out, const JournalTiming& timing)
{
    if (timing.context.size() > kJournalTimingContextRoom)
        return false;
    // Unused room is covered by the digest too, so it is zeroed instead of keeping whatever the
    // buffer held before.
    std::memset(out, 0, kJournalTimingSize);
    // Its size where a trial block holds its own: never taken for the next trial block.
    putU32(out + tb::Size, static_cast<std::uint32_t>(kJournalTimingSize));
    std::memcpy(out + tb::Tag, kTimingTag, sizeof kTimingTag);
    putU32(out + tb::Version, kJournalTimingVersion);
    putU32(out + tb::Trials, timing.trials);
    putU32(out + tb::Flags, timing.final ? tb::kFinal : 0);
    putU32(out + tb::IntegritySize, static_cast<std::uint32_t>(sizeof(TimingIntegrity)));
    putU32(out + tb::ContextLength, static_cast<std::uint32_t>(timing.context.size()));
    std::memcpy(out + tb::Integrity, &timing.integrity, sizeof(TimingIntegrity));
    std::memcpy(out + tb::Context, timing.context.data(), timing.context.size());
    // Has to come after all the other fields are in place, since it covers every byte before
    // itself.
    const std::uint64_t digest = digestOf(out, tb::Digest);
    putU32(out + tb::Digest, static_cast<std::uint32_t>(digest));
    putU32(out + tb::Digest + 4, static_cast<std::uint32_t>(digest >> 32));
    return true;
}

// The checks run from "no block here" to "block of another layout", so that problem gets the
// fitting reason. problem may be null and is left alone on success. Bytes beyond the block are
// ignored.
std::optional<JournalTiming> decodeJournalTiming(std::string_view bytes, std::string* problem)
{
    auto fail = [problem](const char* why) -> std::optional<JournalTiming> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    if (bytes.size() < tb::Tag + sizeof kTimingTag ||
        std::memcmp(bytes.data() + tb::Tag, kTimingTag, sizeof kTimingTag) != 0)
        return fail("この記録にはタイミングが記録されていません");
    if (bytes.size() < kJournalTimingSize || getU32(bytes.data() + tb::Size) != kJournalTimingSize)
        return fail("タイミングの記録が途中で切れています");
    // Checked before the version: a damaged version field is then reported as damage and not as
    // another program's block.
    const std::uint64_t digest = digestOf(bytes.data(), tb::Digest);
    if (getU32(bytes.data() + tb::Digest) != static_cast<std::uint32_t>(digest) ||
        getU32(bytes.data() + tb::Digest + 4) != static_cast<std::uint32_t>(digest >> 32))
        return fail("タイミングの記録が壊れています");
    // Another layout of the counters cannot be read as this one's.
    if (getU32(bytes.data() + tb::Version) != kJournalTimingVersion ||
        getU32(bytes.data() + tb::IntegritySize) != sizeof(TimingIntegrity))
        return fail("別のバージョンのプログラムが記録したタイミングです");
    const std::uint32_t length = getU32(bytes.data() + tb::ContextLength);
    // The length is used to read from the context's room, so it is bounded here even though the
    // digest matched.
    if (length > kJournalTimingContextRoom)
        return fail("タイミングの記録が壊れています");
    JournalTiming timing;
    timing.trials = getU32(bytes.data() + tb::Trials);
    timing.final = (getU32(bytes.data() + tb::Flags) & tb::kFinal) != 0;
    std::memcpy(&timing.integrity, bytes.data() + tb::Integrity, sizeof(TimingIntegrity));
    timing.context.assign(bytes.data() + tb::Context, length);
    return timing;
}

// Puts what the UI thread wrote on the disk, off the UI thread: a flush can take milliseconds on a
// slow disk, and no onset may wait for it. Requests that pile up while a flush runs are served by
// the next one.
class RunJournal::Flusher {
public:
    Flusher(int fd, const JournalHooks* hooks) : m_fd(fd), m_hooks(hooks), m_thread([this] { loop(); }) {}
    // Requests still open are flushed before the thread ends, so this can block for as long as the
    // disk takes.
    ~Flusher()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    Flusher(const Flusher&) = delete;
    Flusher& operator=(const Flusher&) = delete;

    // Holds the lock just to count, and loop releases it during a flush, so the caller does not
    // wait for the disk.
    void request()
    {
        {
            const std::lock_guard lock(m_mutex);
            ++m_requested;
        }
        m_wake.notify_all();
    }

    // Waits until every request made so far has been flushed; the first failure, if any.
    int wait()
    {
        std::unique_lock lock(m_mutex);
        // Counts as a request of its own, so a flush that starts after this call is waited for.
        // With 5 requested and 5 flushed the target is 6. An error from any earlier flush also
        // ends the wait.
        const std::uint64_t target = ++m_requested;
        m_wake.notify_all();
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
            // Stop alone does not end the loop: with requests open it flushes first, then comes
            // back here and finds the counts equal.
            m_wake.wait(lock, [&] { return m_stop || m_requested > m_flushed; });
            if (m_requested == m_flushed) {
                return; // stopping with nothing left to flush
            }
            // Taken before the flush starts: a request that arrives during it may belong to a
            // write the flush missed. With 4 flushed and 7 requested, one flush serves 5 to 7; an
            // 8th arriving meanwhile causes another.
            const std::uint64_t target = m_requested;
            lock.unlock();
            const int result =
                m_hooks != nullptr && m_hooks->fdatasync ? m_hooks->fdatasync(m_fd) : ::fdatasync(m_fd);
            // Read before the lock is taken again, as locking may change errno.
            const int error = result == 0 ? 0 : errno;
            lock.lock();
            if (error != 0 && m_error == 0) {
                m_error = error;
            }
            // Moves on after a failure too; otherwise the loop would repeat the failing flush and
            // the destructor could never join.
            m_flushed = target;
            m_done.notify_all();
        }
    }

    // Borrowed from RunJournal, which must destroy the Flusher before closing it.
    const int m_fd;
    const JournalHooks* const m_hooks;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    // Running counts, both under m_mutex; m_flushed never passes m_requested, and the gap is the
    // work still open.
    std::uint64_t m_requested = 0;
    std::uint64_t m_flushed = 0;
    int m_error = 0;
    bool m_stop = false;
    std::thread m_thread; // last: it starts once the rest is in place
};

// Twice a full-length file plus 262144 bytes (256 KiB). A negative capacity counts as 0.
std::uint64_t bytesNeededForRun(std::int32_t logCapacity)
{
    constexpr std::uint64_t kMargin = std::uint64_t{256} << 10;
    const std::uint64_t file = rf::fileSize(static_cast<std::size_t>(std::max(logCapacity, 0)));
    return 2 * file + kMargin;
}

// The folder may not exist yet, so the search climbs to the nearest parent that does and asks
// about its file system. -1 means the room is unknown, not that there is none.
long long freeBytesIn(const std::string& folder)
{
    std::filesystem::path at = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
    for (int depth = 0; depth < 64 && !at.empty(); ++depth) {
        struct statvfs info {};
        if (::statvfs(at.c_str(), &info) == 0) {
            return static_cast<long long>(info.f_bavail) * static_cast<long long>(info.f_frsize);
        }
        // A missing path is a reason to try the parent; other errors, such as no permission, end
        // the search.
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

// Unknown room (negative) is no problem, so a failed query does not stop a run. The sign is tested
// before the cast, which would turn -1 into a huge number.
std::string roomProblem(long long freeBytes, std::int32_t logCapacity)
{
    const std::uint64_t needed = bytesNeededForRun(logCapacity);
    if (freeBytes < 0 || static_cast<std::uint64_t>(freeBytes) >= needed) {
        return {};
    }
    // Rounds up: 1025 bytes show as 2 KB.
    auto kb = [](std::uint64_t bytes) { return std::to_string((bytes + 1023) / 1024); };
    return "結果を保存するフォルダの空き容量が足りません（必要 " + kb(needed) + " KB、空き " +
           kb(static_cast<std::uint64_t>(freeBytes)) + " KB）。";
}

// "X.OWL" gives ".X.OWL.journal" for n = 1 and ".X.OWL.2.journal" for n = 2. resultNameOfJournal
// must be able to undo any change here.
std::string journalFileName(const std::string& resultName, int n)
{
    std::string name = "." + resultName;
    if (n > 1) {
        name += "." + std::to_string(n);
    }
    return name + std::string(kJournalExtension);
}

// The reverse of journalFileName, with an empty string for names that are not journals.
// ".X.OWL.2.journal" leaves the stem "X.OWL.2"; its last part is all digits and is cut off, giving
// "X.OWL".
std::string resultNameOfJournal(std::string_view name)
{
    if (name.size() < 1 + kResultExtension.size() + kJournalExtension.size() || name.front() != '.' ||
        !name.ends_with(kJournalExtension)) {
        return {};
    }
    std::string_view stem = name.substr(1, name.size() - 1 - kJournalExtension.size());
    if (!stem.ends_with(kResultExtension)) {
        const std::size_t dot = stem.rfind('.');
        if (dot == std::string_view::npos || !allDigits(stem.substr(dot + 1))) {
            return {};
        }
        stem = stem.substr(0, dot);
    }
    // Checked again after a number was cut off. A bare ".OWL" has no run name, and a slash would
    // lead out of the folder.
    if (!stem.ends_with(kResultExtension) || stem.size() == kResultExtension.size() ||
        stem.find('/') != std::string_view::npos) {
        return {};
    }
    return std::string(stem);
}

// Takes over both descriptors. m_path is built from the members because the parameters have
// already been moved from.
RunJournal::RunJournal(std::string folder, std::string name, int dirFd, int fd, bool randomAppear,
                       const JournalHooks* hooks)
    : m_folder(std::move(folder)), m_name(std::move(name)), m_path(m_folder + m_name), m_dirFd(dirFd),
      m_fd(fd), m_randomAppear(randomAppear), m_hooks(hooks), m_flusher(std::make_unique<Flusher>(fd, hooks))
{
    // Reserved up front so that append can fill the buffers during the run without allocating.
    m_block.reserve(rf::kTrialSize);
    m_write.reserve(rf::kTrialSize + kJournalTimingSize);
    m_context.reserve(kJournalTimingContextRoom);
}

RunJournal::~RunJournal()
{
    close();
}

// On failure returns null with the reason in result, and both descriptors are closed. On success
// the journal's header and its name in the folder have been flushed.
std::unique_ptr<RunJournal> RunJournal::create(const std::string& folderIn, const std::string& resultName,
                                               const SessionRecord& record, WriteResult& result,
                                               const JournalHooks* hooks)
{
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
        // A taken name leads to the next number; any other error would hit the next name as well,
        // so it ends the search.
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        result = failureOf("cannot create", folder + name, errno);
        ::close(dirFd);
        return nullptr;
    }
    // Undoes a half-made journal, so that a failed create does not leave its file behind.
    auto fail = [&](const char* what, int error) {
        result = failureOf(what, folder + name, error);
        ::close(fd);
        ::unlinkat(dirFd, name.c_str(), 0);
        ::close(dirFd);
        return nullptr;
    };

    // The whole run's room is taken now, so a disk that fills up later cannot stop the journal.
    SessionRecord fixed;
    fixed.Conditions = record.Conditions;
    fixed.SubjectBlock = record.SubjectBlock;
    fixed.LogCapacity = record.LogCapacity;
    fixed.Start = record.Start;
    // The log is left empty: this image serves for its length and its first kFixedSize bytes, and
    // the trials follow through append.
    const std::string bytes = encodeResultFile(fixed, true);
    // Returns its error instead of setting errno. EOPNOTSUPP and EINVAL are let through, so a file
    // system that cannot reserve still gets a journal, just without the room held for it.
    const int reserved = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes.size() + kJournalTimingSize));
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
    // Flushing the file does not secure its name; the folder needs its own flush. EINVAL is
    // accepted for file systems that cannot sync a folder.
    if (::fsync(dirFd) != 0 && errno != EINVAL) {
        return fail("cannot flush the folder of", errno);
    }
    result = {};
    return std::unique_ptr<RunJournal>(
        new RunJournal(folder, name, dirFd, fd, record.Conditions.RandomAppearSw != 0, hooks));
}

// Tells of errors seen so far; a flush still under way can yet fail, so call flush first for a
// settled answer.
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

// Until a non-empty context is set, append writes trials without a timing block. A text that is
// too long is refused and the earlier one stays.
bool RunJournal::setTimingContext(const std::string& summaryJson)
{
    if (summaryJson.size() > kJournalTimingContextRoom)
        return false;
    m_context.assign(summaryJson);
    return true;
}

// out needs kJournalTimingSize bytes. The encoder's result can be ignored because setTimingContext
// has already limited the length.
void RunJournal::fillTiming(char* out, const TimingIntegrity& timing, bool final)
{
    JournalTiming block;
    block.trials = static_cast<std::uint32_t>(m_count);
    block.final = final;
    block.integrity = timing;
    // The context moves in and back out: the block is encoded without a copy of the text.
    block.context.swap(m_context);
    encodeJournalTiming(out, block);
    block.context.swap(m_context);
}

// Returns without waiting for the disk. After a failed write nothing more is appended, so the
// trials in the file have no gap; the caller learns of it through complete or failure.
void RunJournal::append(const TrialEntry& entry, const TimingIntegrity* timing)
{
    if (!m_failure.ok || m_fd < 0) {
        return;
    }
    encodeTrialBlock(m_block, entry, m_randomAppear);
    // The fourth trial, with m_count at 3, starts at kFixedSize + 3 * kTrialSize, over the timing
    // block left by the third.
    const auto offset =
        static_cast<off_t>(rf::kFixedSize + rf::kTrialSize * static_cast<std::size_t>(m_count));
    m_write.assign(m_block);
    if (timing != nullptr && !m_context.empty()) {
        // One write: the block after the trial always describes the run up to that trial.
        m_write.resize(rf::kTrialSize + kJournalTimingSize);
        // Raised for the encoding so that the block counts the trial it follows, then put back,
        // because the trial counts as written after the write succeeds.
        ++m_count;
        fillTiming(m_write.data() + rf::kTrialSize, *timing, false);
        --m_count;
    }
    if (const int error = writeAllAt(m_hooks, m_fd, m_write, offset)) {
        m_failure = failureOf("cannot write", m_path, error);
        return;
    }
    ++m_count;
    m_flusher->request();
}

// Call after the last append: the block goes where the next trial would start, replacing the one
// written with the last trial, and a later append would overwrite it. Unlike append, this waits
// for the disk.
WriteResult RunJournal::recordFinalTiming(const std::string& summaryJson, const TimingIntegrity& timing)
{
    if (!m_failure.ok || m_fd < 0)
        return m_failure.ok ? WriteResult::failure(EBADF, "already closed: " + m_path) : m_failure;
    if (!setTimingContext(summaryJson))
        return WriteResult::failure(EOVERFLOW, "the timing summary is too long for " + m_path);
    m_write.resize(kJournalTimingSize);
    fillTiming(m_write.data(), timing, true);
    const auto offset =
        static_cast<off_t>(rf::kFixedSize + rf::kTrialSize * static_cast<std::size_t>(m_count));
    if (const int error = writeAllAt(m_hooks, m_fd, m_write, offset)) {
        m_failure = failureOf("cannot write", m_path, error);
        return m_failure;
    }
    return flush();
}

// Blocks until the writes so far are on the disk. An earlier flush error is reported again on each
// call while the flusher exists.
WriteResult RunJournal::flush()
{
    if (!m_failure.ok) {
        return m_failure;
    }
    if (m_flusher) {
        if (const int error = m_flusher->wait()) {
            return failureOf("cannot flush", m_path, error);
        }
    }
    return {};
}

void RunJournal::close()
{
    // Must come before the descriptors are closed, as its thread still uses m_fd.
    m_flusher.reset(); // flushes what is left
    if (m_fd >= 0) {
        ::close(m_fd);
        // The -1 makes a second close harmless, which the destructor relies on after remove, and
        // turns later appends away.
        m_fd = -1;
    }
    if (m_dirFd >= 0) {
        ::close(m_dirFd);
        m_dirFd = -1;
    }
}

WriteResult RunJournal::remove()
{
    if (m_dirFd < 0 || m_fd < 0) {
        return WriteResult::failure(EBADF, "already closed: " + m_path);
    }
    // Stops the thread first, so no flush is running while the file is unlinked or emptied.
    m_flusher.reset();
    WriteResult result;
    const int unlinked = m_hooks != nullptr && m_hooks->unlinkat ? m_hooks->unlinkat(m_dirFd, m_name.c_str())
                                                                 : ::unlinkat(m_dirFd, m_name.c_str(), 0);
    // The folder is flushed after the unlink, as a power cut could otherwise bring the name back.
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
    return result;
}

} // namespace owl
