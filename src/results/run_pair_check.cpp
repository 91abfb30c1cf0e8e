/*
 * Gives the reasons, as Japanese text, why two results cannot be compared as separate runs or why
 * a start time cannot be true; an empty string means no objection. Runs are matched first by file
 * identity, then by content, and a start is held against a time the caller passes in.
 */
#include "results/run_pair_check.h"

#include <cstdio>
#include <sys/stat.h>
#include <tuple>

namespace owl {

namespace {

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa {};
    struct stat sb {};
    // stat follows links, so a link and its target share device and inode. If either call fails
    // the files count as different, leaving the content check to decide.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string startText(const StartStamp& s)
{
    char text[48];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", s.StartYear, s.StartMonth, s.StartDay,
                  s.StartHour, s.StartMinute, s.StartSecond);
    return text;
}

} // namespace

std::string sameRunReason(const std::string& pathA, const SessionRecord& a, const std::string& pathB,
                          const SessionRecord& b)
{
    if (sameFile(pathA, pathB))
        return "同じファイルが2回指定されています（" + pathA + "）";
    if (a.Start == b.Start && a.TrialLog == b.TrialLog)
        return "2つのファイルは同じ検査の結果です（開始 " + startText(a.Start) + "、" +
               std::to_string(a.logCount()) + " 回の提示がすべて同じ）";
    return {};
}

std::string futureStartReason(const std::string& name, const SessionRecord& run, const std::tm& now)
{
    const StartStamp& s = run.Start;
    const auto start =
        std::make_tuple(s.StartYear, s.StartMonth, s.StartDay, s.StartHour, s.StartMinute, s.StartSecond);
    // tm counts years from 1900 and months from 0: 124 and 2 mean March 2024.
    const auto at =
        std::make_tuple(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    // Tuples compare from the year down to the second; a start equal to now is accepted.
    if (std::tuple<int, int, int, int, int, int>(start) <= at)
        return {};
    char nowText[48];
    std::snprintf(nowText, sizeof nowText, "%04d-%02d-%02d %02d:%02d", now.tm_year + 1900, now.tm_mon + 1,
                  now.tm_mday, now.tm_hour, now.tm_min);
    return name + " の開始 " + startText(s) + " は、今（" + nowText +
           "）より後の日時です。日時の正しくない結果とは比べません";
}

std::tm localNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

} // namespace owl
