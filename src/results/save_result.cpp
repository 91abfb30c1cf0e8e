/*
 * Decides whether a finished run is kept, and writes it under a name that is still free. The
 * AppState overload turns practice runs away, fills the request and carries the result flag back;
 * the record overload rejects empty and short runs and encodes the rest. writeNewResultFile then
 * makes the folder, searches for a name and writes atomically. Journal recovery calls that last
 * step directly, so both routes share one naming rule.
 */
#include "results/save_result.h"

#include "results/result_file_name.h"
#include "results/result_file_writer.h"
#include "settings/app_state.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace owl {

namespace {

constexpr const char* kInvalidText = "検査時間が2分を超えていないのでデータは無効です。保存しませんでした。";
constexpr const char* kFailedText = "測定結果の保存に失敗しました.";
// Enough for every run of a subject in one minute; beyond it something else is wrong.
constexpr int kMaxNumberedNames = 999;

// Gives every failure the same status text and warning kind, with the details in reason. Callers
// that know an errno add it afterwards; otherwise error stays 0.
SaveResultReport failed(std::string reason)
{
    SaveResultReport report;
    report.outcome = SaveOutcome::Failed;
    report.reason = std::move(reason);
    report.statusText = kFailedText;
    report.statusKind = kStatusWarning;
    return report;
}

bool exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

int SaveResultReport::code() const
{
    // Invalid and Failed share the code 0, so a caller that must tell them apart has to look at
    // outcome.
    switch (outcome) {
    case SaveOutcome::NothingToSave:
        return -1;
    case SaveOutcome::Written:
        return 1;
    case SaveOutcome::Invalid:
    case SaveOutcome::Failed:
        break;
    }
    return 0;
}

SaveResultReport saveResult(SessionRecord* record, bool& hasResult, const SaveResultRequest& request)
{
    // The default report means NothingToSave with an empty status text; record and hasResult are
    // left untouched.
    if (record == nullptr || !hasResult || record->TrialLog.empty()) {
        return {};
    }
    // An onset at 119 s is rejected, one at 120 s goes on. Clearing hasResult makes a repeated
    // call end in NothingToSave.
    if (request.latestElapsed < kMinimumValidElapsed) {
        record->Conditions.TotalTaskTime = 0;
        hasResult = false;
        SaveResultReport report;
        report.outcome = SaveOutcome::Invalid;
        report.statusText = kInvalidText;
        report.statusKind = kStatusWarning;
        return report;
    }

    // hasResult stays true even when the write fails, so the save can be tried again.
    return writeNewResultFile(request.maskFolder,
                              resultFileName(request.maskTopName, request.id, record->Start),
                              encodeResultFile(*record, true), request.hooks);
}

SaveResultReport writeNewResultFile(const std::string& folderIn, const std::string& name,
                                    const std::string& bytes, const AtomicFileHooks* hooks)
{
    std::string folder = folderIn.empty() ? std::string("./") : folderIn;
    if (folder.back() != '/') {
        folder += '/';
    }
    // With an error_code the call reports failure instead of throwing, and a folder that already
    // exists is not an error.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        SaveResultReport report = failed("cannot create " + folder + ": " + error.message());
        report.error = error.value();
        return report;
    }
    // Each round tries one name: with the plain name and "-2" taken, the third round writes "-3".
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        const std::string path = folder + numberedResultFileName(name, n);
        if (exists(path)) {
            continue;
        }
        // NoReplace also holds when another writer takes the name between the check and the commit.
        const WriteResult written = writeFileAtomically(path, bytes, CommitMode::NoReplace, hooks);
        // The name was taken after the check above, so the search moves on. Any other error ends
        // it at once.
        if (!written && written.error == EEXIST) {
            continue;
        }
        if (!written) {
            SaveResultReport report = failed(written.message);
            report.error = written.error;
            return report;
        }
        SaveResultReport report;
        report.outcome = SaveOutcome::Written;
        report.path = path;
        // The file itself is named, so the examiner can find it (a taken name gets a number).
        report.statusText = "検査結果データを" + path + "に保存しました。";
        report.statusKind = kStatusNotice;
        return report;
    }
    return failed("every name from " + name + " to -" + std::to_string(kMaxNumberedNames) + " is taken");
}

SaveResultReport saveResult(AppState& state, SessionRecord* record, int latestElapsed,
                            const AtomicFileHooks* hooks)
{
    if (state.PracticeRun != 0) {
        return {}; // a practice run is scored live only and never kept
    }
    // The other overload changes a bool by reference while the state holds a number, so a copy is
    // passed and written back afterwards. Without that, an invalid run would still count as a
    // result.
    bool hasResult = state.HasResult != 0;
    SaveResultRequest request;
    request.maskFolder = state.MaskFolder;
    request.maskTopName = state.MaskTopName;
    // The file name follows the ID in the state at the time of saving, not the one in the record's
    // SubjectBlock.
    request.id = state.Subject.ID;
    request.latestElapsed = latestElapsed;
    request.hooks = hooks;
    SaveResultReport report = saveResult(record, hasResult, request);
    state.HasResult = hasResult ? 1 : 0;
    return report;
}

} // namespace owl
