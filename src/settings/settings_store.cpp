/*
 * Loads the settings and subject files into an AppState and writes them back. Loading runs in a
 * fixed order: settings first, because the subject's age needs the date of birth stored there,
 * then the subject file, then the preset and the clamping of the conditions. Problems on the way
 * become Japanese messages in the result and do not stop the load, as fields fall back to their
 * defaults. Saving sends both files through rewrite, which reloads the file from disk, changes the
 * keys in memory and saves, so keys not written here stay as they were.
 */
#include "settings/settings_store.h"

#include "settings/condition_limits.h"
#include "settings/presets.h"

#include <limits>

namespace owl {
namespace {

constexpr const char* kInitial = "INITIAL";
constexpr const char* kSystem = "SYSTEM";
constexpr const char* kOwlsInfo = "OWLSINFO";
constexpr const char* kBase = "BASE";

// Reads an integer field; a value outside the field's own width reads as the default.
template <typename T>
void readField(const ProfileFile& file, const char* section, const char* key, T& field, T def)
{
    // The limits come from T, so the cast back cannot cut a value short: a std::uint16_t field
    // takes 0 to 65535, and 70000 gives def. T is deduced from both field and def, so the two must
    // have exactly the same type; this is why callers cast or brace a computed default.
    field = static_cast<T>(
        file.readInt(section, key, def, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// Depends on SettingsPath when SubjectPath is empty, so callers must settle SettingsPath first.
std::string subjectPathFor(const AppState& state)
{
    if (!state.SubjectPath.empty())
        return state.SubjectPath;
    // Without a program folder the subject file sits beside the settings file.
    const auto slash = state.SettingsPath.rfind('/');
    // The slash is kept: "/a/b/x.ini" gives "/a/b/PATIENT.INF". A settings path without a slash
    // gives the bare name, which is relative to the working directory just as the settings path
    // is.
    return (slash == std::string::npos ? std::string() : state.SettingsPath.substr(0, slash + 1)) +
           "PATIENT.INF";
}

// Keeps a message short when many lines are bad: 3, 4, 8, 9, 12, 20, 31 becomes "3, 4, 8, 9, 12 ほか
// 2 行". An empty list gives an empty string, so the caller tests for that before building its
// sentence.
std::string lineList(const std::vector<std::size_t>& lines)
{
    constexpr std::size_t kShown = 5;
    std::string out;
    for (std::size_t i = 0; i < lines.size() && i < kShown; ++i)
        out += (i == 0 ? "" : ", ") + std::to_string(lines[i]);
    if (lines.size() > kShown)
        out += " ほか " + std::to_string(lines.size() - kShown) + " 行";
    return out;
}

// A file that is not text in its encoding is named with what the program does about it.
void reportText(SettingsLoadResult& result, const ProfileFile& file, const char* fileName)
{
    // An unreadable file gets this one message and nothing more, since its bad lines or read-only
    // state would add nothing once the defaults are used. The two checks below are independent, so
    // a file can be reported for both.
    if (file.unreadable()) {
        result.messages.push_back(
            std::string(fileName) +
            (file.formless() ? "にはセクションがなく、設定として読めません。"
                             : "はテキストのファイルではないため読めません。") +
            "既定値を使います（元のファイルは終了時に .bak を付けた名前で残します）: " + file.path());
        return;
    }
    if (file.readOnly())
        result.messages.push_back(std::string(fileName) +
                                  "は読み取り専用のため、変更は保存されません: " + file.path());
    if (!file.badLines().empty())
        result.messages.push_back(
            std::string(fileName) + "の " + lineList(file.badLines()) + " 行目に" +
            (file.encoding() == ProfileFile::Encoding::Cp932 ? "シフトJIS (CP932)" : "UTF-8") +
            " として読めない文字か制御文字があります: " + file.path());
}

// Called after the fields of the file have been read, whereas reportText comes before. Each key is
// kept twice: as a reference in result.malformed for code to use, and as a sentence for the
// examiner.
void reportMalformed(SettingsLoadResult& result, const ProfileFile& file, const char* fileName)
{
    for (const auto& ref : file.malformedKeys()) {
        result.malformed.push_back(ref);
        result.messages.push_back(std::string(fileName) + "の [" + ref.section + "] " + ref.key +
                                  " の値が正しくありません");
    }
}

void loadSettingsFile(AppState& s, const ProfileFile& f, const CivilDate& today)
{
    // A fresh AppState supplies the defaults, so the member initialisers are the one place to
    // change them. A key that is absent resets its field to the default; it does not keep what s
    // held before the load.
    const AppState d;
    readField(f, kInitial, "MeasType", s.MeasType, d.MeasType);
    readField(f, kInitial, "AutoSave", s.AutoSave, d.AutoSave);
    readField(f, kInitial, "AutoSaveType", s.AutoSaveType, d.AutoSaveType);
    readField(f, kInitial, "KanaMode", s.KanaMode, d.KanaMode);
    readField(f, kInitial, "BirthWarekiSw", s.BirthWarekiSw, d.BirthWarekiSw);
    // The default year depends on today's date, so it cannot come from d like its neighbours. The
    // cast gives it the field's type, which readField requires.
    readField(f, kInitial, "SetupBirth0", s.SetupBirth0, static_cast<std::uint16_t>(defaultBirthYear(today)));
    readField(f, kInitial, "SetupBirth1", s.SetupBirth1, d.SetupBirth1);
    readField(f, kInitial, "SetupBirth2", s.SetupBirth2, d.SetupBirth2);

    TaskConditions& c = s.Conditions;
    const TaskConditions& dc = d.Conditions;
    readField(f, kOwlsInfo, "CondType", c.CondType, dc.CondType);
    readField(f, kOwlsInfo, "ResultAreaSw", c.ResultAreaSw, dc.ResultAreaSw);
    readField(f, kOwlsInfo, "ShowRespMean", c.ShowRespMean, dc.ShowRespMean);
    readField(f, kOwlsInfo, "ShowTaskInfoSw", c.ShowTaskInfoSw, dc.ShowTaskInfoSw);
    readField(f, kOwlsInfo, "ResultFeedbackSw", c.ResultFeedbackSw, dc.ResultFeedbackSw);
    readField(f, kOwlsInfo, "ResultFeedbackBeep", c.ResultFeedbackBeep, dc.ResultFeedbackBeep);
    readField(f, kOwlsInfo, "TaskType", c.TaskType, dc.TaskType);
    readField(f, kOwlsInfo, "PositionNum", c.PositionNum, dc.PositionNum);
    readField(f, kOwlsInfo, "ReverseTarget", c.ReverseTarget, dc.ReverseTarget);
    readField(f, kOwlsInfo, "ReverseWaitTime", c.ReverseWaitTime, dc.ReverseWaitTime);
    readField(f, kOwlsInfo, "TargetSelectSw", c.TargetSelectSw, dc.TargetSelectSw);
    readField(f, kOwlsInfo, "MouseKeySw", c.MouseKeySw, dc.MouseKeySw);
    readField(f, kOwlsInfo, "AudioIndicateSw", c.AudioIndicateSw, dc.AudioIndicateSw);
    readField(f, kOwlsInfo, "TargetAppear", c.TargetAppear, dc.TargetAppear);
    readField(f, kOwlsInfo, "TargetInterval", c.TargetInterval, dc.TargetInterval);
    readField(f, kOwlsInfo, "TargetRandom", c.TargetRandom, dc.TargetRandom);
    readField(f, kOwlsInfo, "TargetRate", c.TargetRate, dc.TargetRate);
    readField(f, kOwlsInfo, "TotalTaskTime", c.TotalTaskTime, dc.TotalTaskTime);
    readField(f, kOwlsInfo, "RespMaxScale", c.RespMaxScale, dc.RespMaxScale);
    readField(f, kOwlsInfo, "AreaStartTime", c.AreaStartTime, dc.AreaStartTime);
    readField(f, kOwlsInfo, "AreaStopTime", c.AreaStopTime, dc.AreaStopTime);
    readField(f, kOwlsInfo, "CommissionTime", c.CommissionTime, dc.CommissionTime);
    readField(f, kOwlsInfo, "ReptFirstExitSw", c.ReptFirstExitSw, dc.ReptFirstExitSw);
    readField(f, kOwlsInfo, "ReptCalcSession", c.ReptCalcSession, dc.ReptCalcSession);
    readField(f, kOwlsInfo, "MonitorSize", c.MonitorSize, dc.MonitorSize);
    readField(f, kOwlsInfo, "AutoAppearTimeSw", c.AutoAppearTimeSw, dc.AutoAppearTimeSw);
    readField(f, kOwlsInfo, "RandomAppearSw", c.RandomAppearSw, dc.RandomAppearSw);
    readField(f, kOwlsInfo, "AutoAppearStart", c.AutoAppearStart, dc.AutoAppearStart);
    readField(f, kOwlsInfo, "AutoAppearEndTime", c.AutoAppearEndTime, dc.AutoAppearEndTime);
    readField(f, kOwlsInfo, "FontPoint", s.FontPoint, d.FontPoint);
    s.Font = f.readString(kOwlsInfo, "Font", d.Font, kFontBytes);

    // The data and mask folders always follow the program folder, whatever the file says.
    s.DataPath = s.ProgramFolder + "DATA/";
    // Plain concatenation: ProgramFolder must already be set and end with a slash.
    s.MaskFolder = s.ProgramFolder + "MASKDATA/";

    s.MaskTopName = f.readString(kInitial, "MaskTopName", d.MaskTopName, kMaskTopNameBytes);
    // This default is asked of s and not of d, because it depends on the program folder, which the
    // fresh state d has not been given.
    s.BmpPath = f.readString(kInitial, "BmpPath", s.defaultBmpPath(), kBmpPathBytes);
    // Shares the byte limit of BmpPath. writeSettingsFile does not write this key, so a save
    // leaves the entry in the file as it stands.
    s.NormsFile = f.readString(kInitial, "NormsFile", d.NormsFile, kBmpPathBytes);
}

// Must run after loadSettingsFile has filled SetupBirth0 to SetupBirth2; otherwise the age would
// be worked out from whatever date the state held before.
void loadSubjectFile(AppState& s, const ProfileFile& f, const CivilDate& today)
{
    const SubjectInfo d;
    SubjectInfo& b = s.Subject;
    readField(f, kBase, "SleepTime", b.SleepTime, d.SleepTime);
    Age pair{b.AgeYear, b.AgeMonth};
    // The stored AgeYear and AgeMonth keys are not read: the age is worked out from the date of
    // birth and today, so it stays right when the file was last saved months ago.
    computeAge(pair, s.SetupBirth0, s.SetupBirth1, s.SetupBirth2, today, &b);
    b.ID = f.readString(kBase, "ID", d.ID, kIdBytes);
    b.Name1 = f.readString(kBase, "Name1", d.Name1, kNameBytes);
    b.Name2 = f.readString(kBase, "Name2", d.Name2, kNameBytes);
    b.Sex = f.readString(kBase, "Sex", d.Sex, kSexBytes);
    b.Hospital = f.readString(kBase, "Hospital", d.Hospital, kHospitalBytes);
}

// Collects a message for every text that had to be changed to fit CP932.
class Writer {
public:
    Writer(ProfileFile& file, std::vector<std::string>& messages) : m_file(file), m_messages(messages) {}

    void integer(const char* section, const char* key, std::int64_t value)
    {
        m_file.writeInt(section, key, value);
    }
    void text(const char* section, const char* key, const std::string& value)
    {
        // A false result here does not mean that the write was lost: the text is stored with ? for
        // the characters that do not fit. The message names the key and leaves the value out.
        if (!m_file.writeString(section, key, value))
            m_messages.push_back(std::string(key) + " の一部の文字は保存できないため ? で保存しました");
    }

private:
    // Both members are references, so a Writer must not outlive the file and the message list it
    // was given; the write functions keep it as a local.
    ProfileFile& m_file;
    std::vector<std::string>& m_messages;
};

// `paths` is false for the default copy, which is written without the folder-dependent keys.
void writeSettingsFile(const AppState& s, ProfileFile& file, std::vector<std::string>& messages, bool paths)
{
    // Changes the file in memory and nothing on disk; saving is left to rewrite, which can then
    // tell whether anything differs.
    Writer w(file, messages);
    if (!paths) {
        // The default copy also shows the keys read only at start-up, so that they can be found and edited.
        w.integer(kInitial, "Language", s.Language);
        w.integer(kInitial, "Debug", s.Debug);
        // An ordinary save writes none of the five keys in this block, so the file keeps its own
        // values for them.
        w.integer(kInitial, "MeasType", s.MeasType);
        w.integer(kInitial, "AutoSave", s.AutoSave);
        w.integer(kInitial, "AutoSaveType", s.AutoSaveType);
    }
    w.integer(kInitial, "SetupBirth0", s.SetupBirth0);
    w.integer(kInitial, "SetupBirth1", s.SetupBirth1);
    w.integer(kInitial, "SetupBirth2", s.SetupBirth2);
    w.integer(kInitial, "KanaMode", s.KanaMode);
    w.integer(kInitial, "BirthWarekiSw", s.BirthWarekiSw);

    const TaskConditions& c = s.Conditions;
    w.integer(kOwlsInfo, "CondType", c.CondType);
    w.integer(kOwlsInfo, "ResultAreaSw", c.ResultAreaSw);
    w.integer(kOwlsInfo, "ShowRespMean", c.ShowRespMean);
    w.integer(kOwlsInfo, "ShowTaskInfoSw", c.ShowTaskInfoSw);
    w.integer(kOwlsInfo, "ResultFeedbackSw", c.ResultFeedbackSw);
    w.integer(kOwlsInfo, "ResultFeedbackBeep", c.ResultFeedbackBeep);
    w.integer(kOwlsInfo, "TaskType", c.TaskType);
    w.integer(kOwlsInfo, "PositionNum", c.PositionNum);
    w.integer(kOwlsInfo, "ReverseTarget", c.ReverseTarget);
    w.integer(kOwlsInfo, "ReverseWaitTime", c.ReverseWaitTime);
    w.integer(kOwlsInfo, "TargetSelectSw", c.TargetSelectSw);
    w.integer(kOwlsInfo, "MouseKeySw", c.MouseKeySw);
    w.integer(kOwlsInfo, "AudioIndicateSw", c.AudioIndicateSw);
    w.integer(kOwlsInfo, "TargetAppear", c.TargetAppear);
    w.integer(kOwlsInfo, "TargetInterval", c.TargetInterval);
    w.integer(kOwlsInfo, "TargetRandom", c.TargetRandom);
    w.integer(kOwlsInfo, "TargetRate", c.TargetRate);
    w.integer(kOwlsInfo, "TotalTaskTime", c.TotalTaskTime);
    w.integer(kOwlsInfo, "RespMaxScale", c.RespMaxScale);
    w.integer(kOwlsInfo, "AreaStartTime", c.AreaStartTime);
    w.integer(kOwlsInfo, "AreaStopTime", c.AreaStopTime);
    w.integer(kOwlsInfo, "ReptFirstExitSw", c.ReptFirstExitSw);
    w.integer(kOwlsInfo, "ReptCalcSession", c.ReptCalcSession);
    w.integer(kOwlsInfo, "MonitorSize", c.MonitorSize);
    w.integer(kOwlsInfo, "CommissionTime", c.CommissionTime);
    w.integer(kOwlsInfo, "AutoAppearTimeSw", c.AutoAppearTimeSw);
    // Random exposure is a free-condition value only: a preset sets it anew at every start.
    if (c.CondType == 0)
        w.integer(kOwlsInfo, "RandomAppearSw", c.RandomAppearSw);
    w.integer(kOwlsInfo, "AutoAppearStart", c.AutoAppearStart);
    w.integer(kOwlsInfo, "AutoAppearEndTime", c.AutoAppearEndTime);
    w.integer(kOwlsInfo, "FontPoint", s.FontPoint);
    w.text(kOwlsInfo, "Font", s.Font);

    // Built from ProgramFolder, as loading does, and not from s.DataPath. Loading ignores the
    // stored key, so editing it in the file has no effect on the program's data folder.
    if (paths)
        w.text(kInitial, "DataPath", s.ProgramFolder + "DATA/");
    w.text(kInitial, "MaskTopName", s.MaskTopName);
    if (paths)
        w.text(kInitial, "BmpPath", s.BmpPath);
}

// The comments in SubjectInfo and its AgeText are not written here. AgeYear and AgeMonth are,
// although loadSubjectFile computes them anew.
void writeSubjectFile(const AppState& s, ProfileFile& file, std::vector<std::string>& messages)
{
    Writer w(file, messages);
    const SubjectInfo& b = s.Subject;
    w.text(kBase, "ID", b.ID);
    w.text(kBase, "Name1", b.Name1);
    w.text(kBase, "Name2", b.Name2);
    w.text(kBase, "Sex", b.Sex);
    w.text(kBase, "Hospital", b.Hospital);
    w.integer(kBase, "AgeYear", b.AgeYear);
    w.integer(kBase, "AgeMonth", b.AgeMonth);
    w.integer(kBase, "SleepTime", b.SleepTime);
}

// Reads the file as it is on disk, lets `edit` change it and writes it back. A file that exists but
// cannot be read is not overwritten: its other contents (window placement, history lists) would be lost.
template <typename Edit>
WriteResult rewrite(const std::string& path, const char* fileName, std::vector<std::string>& messages,
                    Edit edit)
{
    // Loaded again at each save and not kept from start-up, so that entries changed on disk in the
    // meantime are carried over and not replaced by old copies.
    ProfileFile file(path);
    WriteResult result = file.load();
    // The result is still ok here, so SettingsSaveResult::ok() can be true although nothing was
    // written. Code that must know whether the values reached the disk cannot rely on it alone.
    if (result.ok && file.readOnly())
        return result; // kept as it is, as the examiner was told at start
    if (result.ok && file.unreadable()) {
        // Reported when the program started; now the defaults in force are written to a fresh file.
        std::string backup;
        // Overwrites result on purpose: if the old file cannot be moved away, the edit and the
        // save below are skipped, and the failure is reported at the end with the others.
        result = file.setAsideUnreadable(&backup);
        if (result.ok)
            messages.push_back(
                std::string(fileName) +
                (file.formless() ? "は設定の書式ではなかったため " : "はテキストではなかったため ") + backup +
                " に移し、新しく保存しました");
    }
    if (result.ok) {
        // The edit must come before the modified() test, which decides whether a save is needed. A
        // file that did not exist is saved in any case, so a first save creates it.
        edit(file);
        // Settings are kept as they change: a file that would stay as it is is not written again.
        if (file.existed() && !file.modified())
            return result;
        result = file.save();
    }
    // Failures of loading, setting aside and saving all arrive here. The text recorded by the load
    // is preferred when there is one, as it says more than the error number.
    if (!result.ok) {
        const std::string why =
            file.loadFailureText().empty() ? japaneseErrorText(result.error) : file.loadFailureText();
        messages.push_back(std::string(fileName) + "を保存できません: " + why + " (" + path + ")");
    }
    return result;
}

// The two files are handled independently: a failure with the settings file does not stop the
// subject file from being written. The lambdas and rewrite append to the same message list, so
// messages stay in the order in which things happened.
SettingsSaveResult save(const AppState& state, bool paths)
{
    SettingsSaveResult result;
    result.settings = rewrite(state.SettingsPath, "設定ファイル", result.messages,
                              [&](ProfileFile& f) { writeSettingsFile(state, f, result.messages, paths); });
    result.subject = rewrite(subjectPathFor(state), "被験者ファイル", result.messages,
                             [&](ProfileFile& f) { writeSubjectFile(state, f, result.messages); });
    return result;
}

} // namespace

SettingsLoadResult loadSettings(AppState& state, const std::string& settingsPath, const CivilDate& today)
{
    SettingsLoadResult result;
    if (!settingsPath.empty())
        state.SettingsPath = settingsPath;

    ProfileFile settings(state.SettingsPath);
    // A failed load does not end the function. The reads below then find no usable values and fill
    // in defaults, so the state is complete in either case.
    if (const WriteResult r = settings.load(); !r)
        result.messages.push_back("設定ファイルを読めないため既定値を使います: " +
                                  settings.loadFailureText() + " (" + settings.path() + ")");
    result.settingsFound = settings.existed();
    reportText(result, settings, "設定ファイル");
    loadSettingsFile(state, settings, today);
    reportMalformed(result, settings, "設定ファイル");

    // Resolved only now, after SettingsPath has its final value, because the fallback puts the
    // subject file in the settings file's folder.
    ProfileFile subject(subjectPathFor(state));
    if (const WriteResult r = subject.load(); !r)
        result.messages.push_back("被験者ファイルを読めないため既定値を使います: " +
                                  subject.loadFailureText() + " (" + subject.path() + ")");
    result.subjectFound = subject.existed();
    reportText(result, subject, "被験者ファイル");
    loadSubjectFile(state, subject, today);
    reportMalformed(result, subject, "被験者ファイル");

    // The preset goes in after the file's values so that it replaces them, and the clamp comes
    // last so that it checks the values a run will use, whether they came from a preset or from
    // the file.
    applyPreset(state.Conditions, state.Conditions.CondType);
    ClampedConditions clamped = clampConditions(state.Conditions);
    state.Conditions = clamped.conditions;
    for (const ConditionChange& change : clamped.changes)
        result.messages.push_back(change.message());
    // Moved only after the loop above has built its messages from the same list.
    result.clamped = std::move(clamped.changes);
    return result;
}

SettingsSaveResult saveSettings(AppState& state, const std::optional<std::string>& newSettingsPath)
{
    // The new path stays in the state even if the save then fails. With an empty SubjectPath the
    // subject file follows to the new folder too, since its path is derived from this one.
    if (newSettingsPath)
        state.SettingsPath = *newSettingsPath;
    state.DataPath = state.ProgramFolder + "DATA/";
    return save(state, true);
}

SettingsSaveResult saveDefaultFiles(const std::string& programFolder, const std::string& settingsPath,
                                    const std::string& subjectPath, const CivilDate& today)
{
    AppState state;
    state.SetupBirth0 = static_cast<std::uint16_t>(defaultBirthYear(today));
    // Comes before the two path assignments because it sets the state's path fields; in the other
    // order it could replace the paths the caller asked for.
    state.setProgramFolder(programFolder);
    state.SettingsPath = settingsPath;
    state.SubjectPath = subjectPath;
    // The default files are copied into installations elsewhere: the folder-dependent keys are left
    // out, so that loading gives each installation its own folders and saving then adds the keys.
    return save(state, false);
}

StartupKeys readStartupKeys(const std::string& settingsPath)
{
    ProfileFile file(settingsPath);
    // The result is ignored on purpose: with a missing or unreadable file the keys get their
    // defaults, and loadSettings gives the messages when it reads the same file later.
    file.load();
    StartupKeys keys;
    const StartupKeys d;
    readField(file, kInitial, "Language", keys.Language, d.Language);
    readField(file, kInitial, "Debug", keys.Debug, d.Debug);
    readField(file, kInitial, "MeasType", keys.MeasType, d.MeasType);
    return keys;
}

RefCountResult bumpRefCount(const std::string& settingsPath)
{
    RefCountResult result;
    ProfileFile file(settingsPath);
    result.write = file.load();
    // Leaves before anything is written, so a file that could not be loaded is not replaced by one
    // holding nothing but the counter. RefCount is then 0.
    if (!result.write)
        return result;
    std::int32_t count = 0;
    readField(file, kSystem, "RefCount", count, std::int32_t{0});
    // A stored 41 becomes 42, and a missing key counts as 0 and gives 1. At 2147483647 the count
    // stays, since adding one would overflow a signed integer, which is undefined behaviour.
    result.RefCount =
        count < std::numeric_limits<std::int32_t>::max() && !file.readOnly() ? count + 1 : count;
    file.writeInt(kSystem, "RefCount", result.RefCount);
    result.write = file.save();
    return result;
}

} // namespace owl
