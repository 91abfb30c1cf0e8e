/*
 * Decides whether a timing summary read from disk belongs to the run in a result file, and words
 * the outcome for the reports and the result panel. checkTimingSummaryFor reads the summary beside
 * a result file and passes it to timingSummaryMismatch, which compares run identities first and
 * then tests the figures against the length of the run. The resulting status selects what line(),
 * panelLine() and needsNotice() answer. settleTimingSummaryDebris applies the same test to
 * temporary files left in a folder, so a leftover is finished only when it would also be accepted
 * on reading.
 */
#include "results/run_timing_check.h"

#include "results/result_file_format.h"
#include "results/result_file_name.h"
#include "results/result_file_reader.h"
#include "results/result_file_writer.h"
#include "settings/file_read.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace owl {

namespace {

// Must equal the ending timingSummaryPathFor appends, or leftovers would be finished under a name
// that no reader opens.
constexpr std::string_view kSummaryEnd = ".timing.json";
constexpr std::string_view kTemporaryMark = ".tmp";
constexpr std::size_t kTemporaryRandom = 6; // mkostemp's characters
// A summary is a few hundred bytes.
constexpr std::size_t kMaxSummaryBytes = 64 * 1024;
// Beyond the run's last onset, time for its last presentation and a long stall at the end.
constexpr long long kTailSeconds = 600;
// More presses a second than any hand or key repeat makes.
constexpr long long kMaxPressesPerSecond = 50;

// The hash so far is passed in, so pieces can be chained: hashing A and then B from A's result
// equals hashing AB in one go. The cast keeps bytes of 0x80 and above from being sign-extended
// into the upper bits.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash)
{
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string hex(std::uint64_t value)
{
    // Sixteen digits and the terminating null. Leading zeros are kept, so each identity has the
    // same length.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string count(unsigned long long n)
{
    return std::to_string(n);
}

// Takes the name apart from its right end. "A.timing.json.tmpab12CD" has 1 + 12 + 4 + 6 = 23
// characters, the shortest length accepted, and gives the target "A.timing.json". The target is
// written only on success.
bool isTemporarySummary(std::string_view name, std::string* target)
{
    if (name.size() < kSummaryEnd.size() + kTemporaryMark.size() + kTemporaryRandom + 1)
        return false;
    const std::string_view random = name.substr(name.size() - kTemporaryRandom);
    for (const char c : random)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    std::string_view rest = name.substr(0, name.size() - kTemporaryRandom);
    if (!rest.ends_with(kTemporaryMark))
        return false;
    rest.remove_suffix(kTemporaryMark.size());
    // A leading dot is refused, so hidden files are never finished or removed.
    if (!rest.ends_with(kSummaryEnd) || rest.size() == kSummaryEnd.size() || rest.front() == '.')
        return false;
    *target = std::string(rest);
    return true;
}

// Strict: a file stamped exactly at the limit does not count as earlier and is left alone.
bool earlier(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool exists(const std::string& path)
{
    // lstat looks at the name itself, so a link whose target is gone still counts as existing and
    // is not renamed over.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Whether the whole temporary summary at path fits the result file beside it.
bool fitsItsResult(const std::string& path, const std::string& resultPath)
{
    const FileRead read = readFileSafely(path, kMaxSummaryBytes, LinkRule::Refuse);
    if (!read)
        return false;
    const std::optional<RunTimingSummary> summary = parseTimingSummary(read.bytes, nullptr);
    if (!summary)
        return false;
    const ResultFileReadResult result = readResultFile(resultPath);
    return result.ok && timingSummaryMismatch(*summary, result.content.record).empty();
}

} // namespace

std::string runIdentity(const SessionRecord& record)
{
    // The start is hashed first, and its result seeds the hash of the trial blocks in their order.
    // Stored identities depend on the exact bytes encodeTrialBlock yields: if that encoding
    // changes, summaries already saved no longer match their runs.
    const StartStamp& t = record.Start;
    char start[48];
    std::snprintf(start, sizeof start, "%04u-%02u-%02u %02u:%02u:%02u", t.StartYear, t.StartMonth, t.StartDay,
                  t.StartHour, t.StartMinute, t.StartSecond);
    std::uint64_t hash = fnv1a(start, 0xcbf29ce484222325ULL);
    std::string block;
    const bool randomAppear = record.Conditions.RandomAppearSw != 0;
    for (const TrialEntry& entry : record.TrialLog) {
        encodeTrialBlock(block, entry, randomAppear);
        hash = fnv1a(block, hash);
    }
    return hex(hash);
}

std::string timingSummaryMismatch(const RunTimingSummary& s, const SessionRecord& record)
{
    const TimingIntegrity& t = s.Integrity;
    // A summary without an identity skips this test and is judged by its figures alone.
    if (!s.Run.empty() && s.Run != runIdentity(record))
        return "別の検査の要約です";
    const auto logged = static_cast<unsigned long long>(record.logCount());
    // Every presentation measured is logged, those not shown as planned included.
    if (t.Presentations != logged)
        return "この結果の提示は " + count(logged) + " 回ですが、要約には " + count(t.Presentations) +
               " 回とあります";
    // A run without trials, or with a negative last time, counts as 0 seconds. A last onset at 300
    // s gives a span of 900 s, and so at most 45000 stall presses.
    const long long lastElapsed = record.TrialLog.empty() ? 0 : record.TrialLog.back().Elapsed;
    const long long spanS = std::max(0LL, lastElapsed) + kTailSeconds;
    if (t.StallPresses > spanS * kMaxPressesPerSecond)
        return "画面に何もない間の押下 " + count(t.StallPresses) + " 回は、この検査の長さではありえません";
    // The margins let a change of mode fall just after the last logged presentation. With 10
    // logged, the worst may be number 10 at most, the first fallback 11 and the last resumption
    // 12.
    const auto presentations = static_cast<long long>(t.Presentations);
    if (t.WorstTrialNo > presentations || t.FirstFallbackTrialNo > presentations + 1 ||
        t.LastResumedTrialNo > presentations + 2 || s.KnownThroughPresentation > record.logCount() ||
        t.Fallbacks > t.Presentations + 1)
        return "この結果にない提示の番号があります";
    // Without a worst presentation these two fields hold no measurement, so they are not tested.
    if (t.WorstTrialNo > 0 &&
        (std::fabs(t.WorstDeviationMs) > static_cast<double>(spanS) * 1000.0 || t.WorstElapsedS > spanS))
        return "最大のずれ、またはその時刻が、この検査の長さを超えています";
    return {};
}

bool TimingSummaryCheck::needsNotice() const
{
    // The summary is filled only for Ok, so its own figures count in that state alone; Absent
    // gives false.
    return status == Status::Unreadable || status == Status::Mismatch ||
           (summary && timingNeedsNotice(*summary));
}

std::string TimingSummaryCheck::line() const
{
    // Ok dereferences the summary: whoever sets that status must fill the summary too.
    switch (status) {
    case Status::Absent:
        return {};
    case Status::Ok:
        return timingSummaryLine(*summary);
    case Status::Unreadable:
        return "タイミングの記録を読めません（" + reason + "）";
    case Status::Mismatch:
        return "タイミングの記録がこの結果と一致しません（" + reason + "）";
    }
    return {};
}

std::string TimingSummaryCheck::panelLine() const
{
    // A run in good order leaves the panel empty, while the two failure states use the full line.
    if (status == Status::Ok)
        return timingNeedsNotice(*summary) ? timingPanelLine(*summary) : std::string();
    return line();
}

TimingSummaryCheck checkTimingSummaryFor(const std::string& resultPath, const SessionRecord& record)
{
    TimingSummaryCheck check;
    TimingSummaryRead read = readTimingSummaryFor(resultPath);
    if (!read.found)
        return check;
    if (!read.summary) {
        check.status = TimingSummaryCheck::Status::Unreadable;
        check.reason = read.error;
        return check;
    }
    // The reason doubles as the test result: empty means the summary fits, and it then stays empty
    // for Ok. A summary that does not fit is not handed on, so its figures cannot be shown by
    // mistake.
    check.reason = timingSummaryMismatch(*read.summary, record);
    if (!check.reason.empty()) {
        check.status = TimingSummaryCheck::Status::Mismatch;
        return check;
    }
    check.status = TimingSummaryCheck::Status::Ok;
    check.summary = std::move(read.summary);
    return check;
}

std::vector<std::string> settleTimingSummaryDebris(const std::string& folderIn, const timespec& before)
{
    std::vector<std::string> finished;
    std::string folder = folderIn.empty() ? std::string("./") : folderIn;
    if (folder.back() != '/')
        folder += '/';
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return finished;
    // Names are collected before anything is touched, because renaming and removing entries while
    // readdir runs could make it skip or repeat some.
    std::vector<std::pair<std::string, std::string>> found; // temporary name, summary name
    while (const dirent* entry = ::readdir(dir)) {
        std::string target;
        if (isTemporarySummary(entry->d_name, &target))
            found.emplace_back(entry->d_name, std::move(target));
    }
    ::closedir(dir);
    bool changed = false;
    for (const auto& [name, target] : found) {
        const std::string path = folder + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
            !earlier(info.st_mtim, before))
            continue;
        const std::string stem = target.substr(0, target.size() - kSummaryEnd.size());
        // The lower-case ending is used only when the upper-case file is missing and the
        // lower-case one exists.
        std::string resultPath = folder + stem + ".OWL";
        if (!exists(resultPath) && exists(folder + stem + ".owl"))
            resultPath = folder + stem + ".owl";
        const std::string summaryPath = folder + target;
        // Written whole and flushed before the crash, only its rename missing: it is finished.
        if (!exists(summaryPath) && fitsItsResult(path, resultPath) &&
            ::rename(path.c_str(), summaryPath.c_str()) == 0) {
            finished.push_back(target);
            changed = true;
            continue;
        }
        // Reached, among other cases, when the final name is already taken or the content does not
        // fit the result file.
        if (::unlink(path.c_str()) == 0)
            changed = true;
    }
    // Flushing the folder once makes all renames and removals above durable. If the folder cannot
    // be opened for this, the result is still returned.
    if (changed) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    return finished;
}

} // namespace owl
