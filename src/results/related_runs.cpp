/*
 * Collects the stored runs that can be compared with a given result file. Candidates are first
 * chosen by file name, from one or two folders, and then read, checked against the given
 * conditions and analysed. The final sort puts the newest run first, and baselineIndex depends on
 * that order.
 */
#include "results/related_runs.h"

#include "results/result_file_name.h"
#include "results/result_file_reader.h"
#include "results/run_measures.h"

#include <algorithm>
#include <filesystem>
#include <tuple>

namespace owl {

RelatedRunsResult findRelatedRuns(const std::string& current, const ConditionsSnapshot& conditions,
                                  const std::string& maskFolder)
{
    namespace fs = std::filesystem;
    RelatedRunsResult result;
    const fs::path currentPath(current);
    const auto self = parseResultFileName(currentPath.filename().string());
    if (!self) {
        result.error = "ファイル名から被験者IDを読み取れません: " + currentPath.filename().string();
        return result;
    }
    std::vector<fs::path> folders{currentPath.has_parent_path() ? currentPath.parent_path() : fs::path(".")};
    std::error_code same;
    // The mask folder is added when it exists and is not the same directory as the first; listing
    // one directory twice would give its runs twice.
    if (!maskFolder.empty() && fs::is_directory(maskFolder, same) &&
        !fs::equivalent(folders[0], maskFolder, same)) {
        folders.emplace_back(maskFolder);
    }
    std::vector<fs::path> candidates;
    for (const fs::path& folder : folders) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const auto parts = parseResultFileName(name);
            // The current file is left out in its own folder; a file of the same name in the mask
            // folder still counts.
            if (!parts || parts->subject != self->subject ||
                (folder == folders[0] && name == currentPath.filename().string())) {
                continue;
            }
            std::error_code typeError;
            if (it->is_regular_file(typeError)) {
                candidates.push_back(it->path());
            }
        }
        // A listing error ends the loop and is seen here, before a candidate has been read, so
        // runs is empty whenever error is set.
        if (ec) {
            result.error = "結果フォルダを読めません: " + folder.string() + " (" + ec.message() + ")";
            return result;
        }
    }
    for (const fs::path& path : candidates) {
        const ResultFileReadResult read = readResultFile(path.string());
        if (!read.ok) {
            ++result.unreadable;
            continue;
        }
        if (taskDifference(conditions, read.content.record.Conditions)) {
            continue;
        }
        result.runs.push_back({path.string(), analyseResult(read.content)});
    }
    std::sort(result.runs.begin(), result.runs.end(), [](const RelatedRun& a, const RelatedRun& b) {
        const StartStamp& sa = a.run.record.Start;
        const StartStamp& sb = b.run.record.Start;
        // Equal starts fall through to the path, in descending order, so the result does not
        // depend on the listing order.
        if (startsBefore(sa, sb) || startsBefore(sb, sa))
            return startsBefore(sb, sa);
        return a.path > b.path;
    });
    return result;
}

bool startsBefore(const StartStamp& a, const StartStamp& b)
{
    // Tuples compare from left to right: 2023-12-31 23:59:59 comes before 2024-01-01 00:00:00.
    auto key = [](const StartStamp& s) {
        return std::make_tuple(s.StartYear, s.StartMonth, s.StartDay, s.StartHour, s.StartMinute,
                               s.StartSecond);
    };
    return key(a) < key(b);
}

std::size_t baselineIndex(const std::vector<RelatedRun>& runs, const StartStamp& current)
{
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (startsBefore(runs[i].run.record.Start, current))
            return i;
    // An empty list also gives 0, so a caller must check for that before indexing.
    return 0;
}

} // namespace owl
