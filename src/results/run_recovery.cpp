#include "results/run_recovery.h"

#include "results/result_file_format.h"
#include "results/result_file_name.h"
#include "results/result_file_reader.h"
#include "results/result_file_writer.h"
#include "results/run_journal.h"
#include "results/run_timing_check.h"
#include "results/save_result.h"
#include "results/statistics.h"
#include "settings/condition_limits.h"
#include "settings/file_read.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace owl {

namespace {

namespace rf = result_file;

constexpr std::string_view kKeptSuffix = ".kept";

// Puts the value together from single bytes, lowest first, so neither alignment nor the machine's
// byte order matters: 10 27 00 00 in hex gives 10000. The caller must make sure that four bytes
// exist at offset.
std::uint32_t u32At(std::string_view bytes, std::size_t offset)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The inverse of u32At: overwrites four existing bytes, lowest first, and never lengthens the
// string.
void putU32(std::string& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// The number of whole trial blocks in order from the first: each holds its size and its number.
std::size_t journalledBlocks(std::string_view bytes)
{
    std::size_t k = 0;
    for (;; ++k) {
        const std::size_t at = rf::kFixedSize + rf::kTrialSize * k;
        // The length test comes first, so u32At does not read past the end. Trial numbers start at
        // 1 while k starts at 0; blocks numbered 1, 2, 4 give a count of 2.
        if (at + rf::kTrialSize > bytes.size() || u32At(bytes, at + rf::trial::BlockSize) != rf::kTrialSize ||
            u32At(bytes, at + rf::trial::TrialNo) != k + 1) {
            return k;
        }
    }
}

bool exists(const std::string& path)
{
    struct stat info {};
    // lstat looks at the name itself, so a link whose target is gone still counts as taken.
    return ::lstat(path.c_str(), &info) == 0;
}

// A renamed or deleted entry belongs to the folder, which has to be flushed separately from the
// file. Failure is ignored because the change itself has already been made.
void flushFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Kept journals are numbered without an end in sight: a folder never holds this many files.
constexpr int kMaxKeptNumber = 1000000;

// Renames the journal to "<name>.kept" (or ".kept-2", ...): kept for the examiner, never tried again.
std::string keepAside(const std::string& folder, const std::string& name)
{
    for (int n = 1; n <= kMaxKeptNumber; ++n) {
        std::string kept = folder + name + std::string(kKeptSuffix);
        if (n > 1) {
            kept += "-" + std::to_string(n);
        }
        if (exists(kept)) {
            continue;
        }
        if (::rename((folder + name).c_str(), kept.c_str()) != 0) {
            return {};
        }
        flushFolder(folder);
        return kept;
    }
    return {};
}

// Up to this many numbered forms of a name are looked at, as many as a save may use.
constexpr int kMaxNumberedNames = 999;

// The result file among name and its numbered forms that already holds the journalled run, if any.
std::string fileHoldingRun(const std::string& folder, const std::string& name, std::string_view journal,
                           std::size_t count)
{
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        const std::string path = folder + numberedResultFileName(name, n);
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            static_cast<std::size_t>(info.st_size) < rf::fileSize(count)) {
            continue;
        }
        const FileRead read = readFileSafely(path, kResultFileMaxSize, LinkRule::Refuse);
        if (read && holdsJournalledRun(read.bytes, journal, count)) {
            return path;
        }
    }
    return {};
}

std::string withSlash(std::string folder)
{
    // An empty folder means the current one. This step must come first, since back() needs a
    // non-empty string.
    if (folder.empty()) {
        folder = "./";
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

std::string baseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The summary the journal's timing block gives, checked against the journalled run like any summary.
void readJournalTiming(std::string_view bytes, std::size_t count, JournalContent& content)
{
    const std::size_t at = rf::kFixedSize + rf::kTrialSize * count;
    const std::optional<JournalTiming> block =
        decodeJournalTiming(bytes.substr(std::min(at, bytes.size())), &content.timingProblem);
    if (!block)
        return;
    if (block->trials != count) {
        content.timingProblem = "タイミングの記録が最後の提示と合いません";
        return;
    }
    std::string why;
    std::optional<RunTimingSummary> summary = parseTimingSummary(block->context, &why);
    if (!summary) {
        content.timingProblem = "タイミングの記録が壊れています（" + why + "）";
        return;
    }
    summary->Integrity = block->integrity;
    summary->Run = runIdentity(content.record);
    if (!block->final) {
        summary->KnownThroughPresentation = static_cast<std::int32_t>(count);
        const TimingIntegrity& t = summary->Integrity;
        // As the program says at a run's end: a fallback not taken back leaves the run unsynchronised.
        if (summary->Presentation == kFrameLocked && t.Fallbacks != t.Resumptions) {
            summary->Presentation = kUnsynchronised;
            summary->Reason = "the display stopped confirming frames";
        }
    }
    const std::string mismatch = timingSummaryMismatch(*summary, content.record);
    if (!mismatch.empty()) {
        content.timingProblem = "タイミングの記録が検査の記録と合いません（" + mismatch + "）";
        return;
    }
    content.timing = std::move(summary);
}

// Keeps the journalled summary beside the run's result file unless one is there already; false
// when it cannot be written (the note says why).
bool keepJournalledTiming(const JournalContent& content, JournalRecovery& recovery)
{
    if (!content.timing) {
        recovery.timingNote = content.timingProblem;
        return true;
    }
    if (exists(timingSummaryPathFor(recovery.resultPath)))
        return true;
    const std::string error = writeTimingSummaryFor(recovery.resultPath, *content.timing);
    if (error.empty())
        return true;
    recovery.timingNote = "タイミングの要約を保存できませんでした（" + error +
                          "）。記録は残してあり、次の起動でもう一度保存を試みます";
    return false;
}

} // namespace

JournalContent parseJournal(std::string_view bytes)
{
    JournalContent content;
    namespace h = rf::header;
    namespace s = rf::subject;
    if (bytes.size() < sizeof rf::kMagic || std::memcmp(bytes.data(), rf::kMagic, sizeof rf::kMagic) != 0) {
        content.error = "検査の記録ではありません";
        return content;
    }
    if (bytes.size() < rf::kFixedSize) {
        content.error = "記録の先頭部分が欠けています";
        return content;
    }
    if (u32At(bytes, h::BlockSize) != rf::kHeaderSize || u32At(bytes, h::Constant1) != rf::kHeaderConstant ||
        u32At(bytes, h::Constant2) != rf::kHeaderConstant ||
        u32At(bytes, rf::kHeaderSize + s::BlockSize) != rf::kSubjectSize ||
        u32At(bytes, rf::kHeaderSize + s::Constant) != rf::kSubjectConstant) {
        content.otherVersion = true;
        content.error = "別のバージョンのプログラムが書いた記録です";
        return content;
    }

    // The result file of the journalled presentations, checked by the result file reader itself.
    const std::size_t count = journalledBlocks(bytes);
    // A run is made room for two presentations a second of its task time, and no task runs longer
    // than the statistics hold: a larger capacity would only fill the result file with empty blocks.
    const std::uint32_t taskTime = u32At(bytes, h::TotalTaskTime);
    if (taskTime > static_cast<std::uint32_t>(kMaxTotalTaskTime)) {
        content.error = "記録が壊れています（TotalTaskTime " + std::to_string(taskTime) + "）";
        return content;
    }
    const auto capacity = std::max<std::size_t>(
        std::min<std::size_t>(u32At(bytes, h::LogCapacity), std::size_t{2} * taskTime), count);
    if (rf::fileSize(capacity) > kResultFileMaxSize) {
        content.error = "記録が壊れています（LogCapacity " + std::to_string(capacity) + "）";
        return content;
    }
    std::string file(rf::fileSize(capacity), '\0');
    std::memcpy(file.data(), bytes.data(), rf::kFixedSize + rf::kTrialSize * count);
    putU32(file, h::LogCapacity, static_cast<std::uint32_t>(capacity));
    putU32(file, h::LogCount, static_cast<std::uint32_t>(count));
    for (std::size_t k = count; k < capacity; ++k) {
        putU32(file, rf::kFixedSize + rf::kTrialSize * k + rf::trial::BlockSize, rf::kTrialSize);
    }
    ResultFileReadResult read = parseResultFile(file);
    if (!read.ok) {
        content.error = "記録が壊れています（" + read.message() + "）";
        return content;
    }
    content.record = std::move(read.content.record);
    computeStatistics(content.record);
    // The header with the statistics, as the program writes it; the subject and trial blocks are
    // the journal's own bytes, which the same writer made from the same record.
    content.resultBytes = encodeResultFile(content.record, true);
    std::memcpy(content.resultBytes.data() + rf::kHeaderSize, file.data() + rf::kHeaderSize,
                rf::kSubjectSize + rf::kTrialSize * count);
    content.latestElapsed = count > 0 ? content.record.TrialLog.back().Elapsed : 0;
    readJournalTiming(bytes, count, content);
    content.ok = true;
    return content;
}

std::vector<std::string> findJournals(const std::string& folderIn)
{
    std::vector<std::string> names;
    const std::string folder = withSlash(folderIn);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!resultNameOfJournal(name).empty() && exists(folder + name)) {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool holdsJournalledRun(std::string_view file, std::string_view journal, std::size_t count)
{
    namespace h = rf::header;
    const std::size_t trials = rf::kTrialSize * count;
    if (count == 0 || file.size() < rf::fileSize(count) || journal.size() < rf::fileSize(count) ||
        u32At(file, h::LogCount) < count) {
        return false;
    }
    const auto same = [&](std::size_t at, std::size_t size) {
        return file.substr(at, size) == journal.substr(at, size);
    };
    return same(0, h::LogCapacity) && same(h::TaskType, 4) &&
           same(h::StartYear, h::StartSecond + 4 - h::StartYear) &&
           same(rf::kHeaderSize, rf::kSubjectSize + trials);
}

JournalRecovery recoverJournal(const std::string& folderIn, const std::string& journalName,
                               const RecoveryHooks* hooks)
{
    const std::string folder = withSlash(folderIn);
    JournalRecovery recovery;
    recovery.journalPath = folder + journalName;

    // The program's own file, so a link in its place is never followed.
    const FileRead read = readFileSafely(recovery.journalPath, kResultFileMaxSize, LinkRule::Refuse);
    if (!read) {
        recovery.outcome = RecoveryOutcome::Unreadable;
        recovery.reason = "読み取れません（" + read.japaneseReason() + "）";
        recovery.keptPath = keepAside(folder, journalName);
        return recovery;
    }
    const JournalContent content = parseJournal(read.bytes);
    if (!content.ok) {
        recovery.outcome = RecoveryOutcome::Unreadable;
        recovery.reason = content.error;
        recovery.keptPath = keepAside(folder, journalName);
        return recovery;
    }
    recovery.presentations = content.record.logCount();
    recovery.latestElapsed = content.latestElapsed;
    if (content.record.logCount() == 0 || content.latestElapsed < kMinimumValidElapsed) {
        recovery.outcome = RecoveryOutcome::TooShort;
        recovery.keptPath = keepAside(folder, journalName);
        return recovery;
    }
    const std::string resultName = safeResultFileName(resultNameOfJournal(journalName));
    const std::size_t count = static_cast<std::size_t>(content.record.logCount());
    recovery.resultPath = fileHoldingRun(folder, resultName, read.bytes, count);
    if (!recovery.resultPath.empty()) {
        recovery.outcome = RecoveryOutcome::AlreadySaved;
    } else {
        const SaveResultReport saved =
            writeNewResultFile(folder, resultName, content.resultBytes, hooks ? &hooks->file : nullptr);
        if (saved.outcome != SaveOutcome::Written) {
            recovery.outcome = RecoveryOutcome::SaveFailed;
            recovery.reason = saved.error != 0 ? japaneseErrorText(saved.error) : saved.reason;
            return recovery;
        }
        recovery.outcome = RecoveryOutcome::Recovered;
        recovery.resultPath = saved.path;
    }
    // The journal is all there is of the run's timing: it stays until the summary is written too.
    if (!keepJournalledTiming(content, recovery))
        return recovery;
    // Only now, with the result file and its folder on the disk.
    if (::unlink(recovery.journalPath.c_str()) == 0) {
        if (hooks && hooks->journalRemoved) {
            hooks->journalRemoved();
        }
        flushFolder(folder);
    }
    return recovery;
}

std::vector<JournalRecovery> recoverJournals(const std::string& folder, const RecoveryHooks* hooks)
{
    std::vector<JournalRecovery> recoveries;
    const std::string slashed = withSlash(folder);
    for (const std::string& name : findJournals(folder)) {
        struct stat info {};
        if (::lstat((slashed + name).c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) {
            // Emptied once its run was saved, or cut before it held anything: nothing to save.
            if (::unlink((slashed + name).c_str()) == 0) {
                flushFolder(slashed);
            }
            continue;
        }
        recoveries.push_back(recoverJournal(folder, name, hooks));
    }
    return recoveries;
}

std::string recoveryText(const std::vector<JournalRecovery>& recoveries)
{
    std::string text;
    for (const JournalRecovery& r : recoveries) {
        if (!text.empty()) {
            text += "\n\n";
        }
        const std::string presentations = std::to_string(r.presentations) + "回の提示";
        switch (r.outcome) {
        case RecoveryOutcome::Recovered:
            text += "前回終了できなかった検査（" + presentations + "、" + std::to_string(r.latestElapsed) +
                    "秒まで）の結果を保存しました:\n" + baseName(r.resultPath);
            break;
        case RecoveryOutcome::AlreadySaved:
            text += "前回終了できなかった検査（" + presentations + "、" + std::to_string(r.latestElapsed) +
                    "秒まで）の結果は、すでに保存されています:\n" + baseName(r.resultPath);
            break;
        case RecoveryOutcome::TooShort:
            text += "前回終了できなかった検査が見つかりましたが、検査時間が2分を超えていないので"
                    "データは無効です（" +
                    presentations + "、" + std::to_string(r.latestElapsed) + "秒まで）。保存しませんでした。";
            break;
        case RecoveryOutcome::Unreadable:
            text += "前回終了できなかった検査の記録を読み取れませんでした: " + r.reason + "。";
            break;
        case RecoveryOutcome::SaveFailed:
            text += "前回終了できなかった検査の結果を保存できませんでした（" + r.reason +
                    "）。記録は残してあり、次の起動でもう一度保存を試みます:\n" + baseName(r.journalPath);
            continue;
        }
        if (!r.timingNote.empty())
            text += "\n" + r.timingNote + "。";
        if (r.outcome != RecoveryOutcome::Recovered && r.outcome != RecoveryOutcome::AlreadySaved) {
            // A dot file, hidden in most file managers: its whole path tells where to find it.
            text += r.keptPath.empty() ? "\n記録はそのまま残してあります（隠しファイル）:\n" + r.journalPath
                                       : "\n記録は別の名前で残してあります（隠しファイル）:\n" + r.keptPath;
        }
    }
    return text;
}

} // namespace owl
