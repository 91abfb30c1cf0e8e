#pragma once

#include "session/session_record.h"
#include "session/timing_integrity.h"
#include "settings/atomic_file.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <type_traits>

namespace owl {

// A test run's journal lives in the mask folder as "." + the result file's name + ".journal"
// (".<name>.<n>.journal" when that is taken). The leading dot and the extension keep it away
// from everything that looks for result files ("*.OWL").
std::string journalFileName(const std::string& resultName, int n = 1);
// The result file name a journal stands for, or empty when name is not a journal's.
std::string resultNameOfJournal(std::string_view journalName);

// Bytes a test run of logCapacity presentations needs in the mask folder: its journal and its
// result file, with a margin for the file system's own blocks.
std::uint64_t bytesNeededForRun(std::int32_t logCapacity);
// Free bytes for this user on the file system of folder (or of its nearest existing parent), or -1.
long long freeBytesIn(const std::string& folder);
// Empty when there is room, else a Japanese sentence saying how much is needed and free.
std::string roomProblem(long long freeBytes, std::int32_t logCapacity);

// The block that follows a journal's last trial block: what the run's timing summary needs, rewritten
// with every trial block in the same write, so it always belongs to the last one. It carries the
// whole TimingIntegrity as the program holds it (a counter added there is carried without a change
// here) and the rest of the summary as the summary's own JSON text.
inline constexpr std::size_t kJournalTimingSize = 2048;
inline constexpr std::uint32_t kJournalTimingVersion = 1;
inline constexpr std::size_t kJournalTimingIntegrityRoom = 512;
inline constexpr std::size_t kJournalTimingContextRoom = 1400;
static_assert(std::is_trivially_copyable_v<TimingIntegrity>, "the journal copies TimingIntegrity as bytes");
static_assert(sizeof(TimingIntegrity) <= kJournalTimingIntegrityRoom,
              "the journal's timing block has no room for TimingIntegrity: raise its size and version");

struct JournalTiming {
    std::uint32_t trials = 0; // the trial blocks before it, which its figures cover
    bool final = false;       // written at the run's end: nothing of the run is missing from it
    TimingIntegrity integrity;
    std::string context; // the summary's JSON text, for its mode, reason and refresh period
};

// The block's bytes (kJournalTimingSize) into out; false when the context does not fit.
bool encodeJournalTiming(char* out, const JournalTiming& timing);
// The block at the start of bytes, or nothing with why (Japanese): absent (a journal from before
// such blocks were kept), cut short, damaged, or written by another version of the program.
std::optional<JournalTiming> decodeJournalTiming(std::string_view bytes, std::string* problem);

// Seams for tests: each replaces the system call of the same name when set.
struct JournalHooks {
    std::function<long(int fd, const char* data, std::size_t size, off_t offset)> pwrite;
    std::function<int(int fd)> fdatasync;
    std::function<int(int dirFd, const char* name)> unlinkat;
};

// The journal of one test run: the masked header and subject blocks the result file will hold,
// then one trial block per logged presentation, exactly as the result file will hold them. It
// holds nothing the masked result file does not. The file survives the object: only remove()
// deletes it, once the run is safe elsewhere.
class RunJournal {
public:
    // Creates the journal in folder (made when missing), reserves room on the disk for the whole
    // run and flushes the file and the folder. Null with result saying why when that fails; no
    // file is left behind then.
    static std::unique_ptr<RunJournal> create(const std::string& folder, const std::string& resultName,
                                              const SessionRecord& record, WriteResult& result,
                                              const JournalHooks* hooks = nullptr);
    ~RunJournal(); // flushes and closes; the file stays
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // Writes the next trial block. When this returns the bytes are in the kernel, so neither a
    // kill nor a lost display can lose them; a flush thread puts them on the disk a moment later,
    // so the run's timing never waits for the disk. After a failure nothing more is written.
    // With timing, also the block of the run's timing as it stands after this presentation (once a
    // context has been set).
    void append(const TrialEntry& entry, const TimingIntegrity* timing = nullptr);
    // The summary's JSON text of the run as it stands (its counters are taken from append); false,
    // and nothing kept, when it is too long for the block.
    bool setTimingContext(const std::string& summaryJson);
    bool hasTimingContext() const { return !m_context.empty(); }
    // The run's whole timing at its end, written when its save failed and flushed, so a run saved
    // later (at the next start) keeps its summary.
    WriteResult recordFinalTiming(const std::string& summaryJson, const TimingIntegrity& timing);
    // Every entry given so far is in the file and no flush has failed.
    bool complete() const;
    // The first write or flush failure, ok while complete().
    WriteResult failure() const;
    int count() const { return m_count; }
    const std::string& path() const { return m_path; }

    // Waits until everything written is on the disk.
    WriteResult flush();
    // Deletes the file and flushes the folder. Called once the run's result file is on the disk.
    // When the folder does not allow it, the file is emptied instead: an empty journal holds no run.
    WriteResult remove();

private:
    class Flusher;
    RunJournal(std::string folder, std::string name, int dirFd, int fd, bool randomAppear,
               const JournalHooks* hooks);
    void close();
    void fillTiming(char* out, const TimingIntegrity& timing, bool final);

    std::string m_folder;
    std::string m_name;
    std::string m_path;
    int m_dirFd = -1;
    int m_fd = -1;
    bool m_randomAppear = false;
    const JournalHooks* m_hooks = nullptr;
    int m_count = 0;
    WriteResult m_failure;
    std::string m_block; // reused, so an append allocates nothing
    std::string m_write; // the trial block and the timing block after it
    std::string m_context;
    std::unique_ptr<Flusher> m_flusher;
};

} // namespace owl
