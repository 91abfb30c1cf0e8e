#include "results/result_open.h"

namespace owl {

OpenedResult openResultFile(const std::string& path)
{
    OpenedResult opened;
    opened.read = readResultFile(path);
    if (opened.read.ok)
        opened.analysis = analyseResult(opened.read.content);
    return opened;
}

std::string OpenedResult::refusal(const std::string& shownName) const
{
    if (ok())
        return {};
    if (read.ioError)
        return "結果ファイル " + shownName + " を読み込めません。\n理由: " + read.japaneseReason;
    // The reader's own words stay, for whoever looks into the file.
    return "ファイル " + shownName +
           " は結果ファイルとして正しくないため開けません。\n理由: " + read.japaneseReason +
           "\n詳細: " + read.message();
}

} // namespace owl
