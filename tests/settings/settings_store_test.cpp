/*
 * Checks how the settings and subject files are loaded into an AppState and written back. A test
 * usually puts bytes on disk, calls loadSettings with a fixed date, changes the state, calls
 * saveSettings and compares the files byte for byte. Text passes from the file's encoding to UTF-8
 * and back, conditions pass through presets and limits, and keys the program does not know stay
 * where they were. Files that are damaged, read-only, links or not files at all must be reported,
 * and the tests then check what became of the old bytes.
 */
#include "settings/settings_store.h"

#include "settings/condition_limits.h"
#include "settings/cp932.h"
#include "settings/presets.h"
#include "settings/temp_dir.h"
#include "settings/unicode_text.h"
#include "support/hostile_files.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace owl {
namespace {

using owltest::readFile;
using owltest::TempDir;
using owltest::writeFile;

// A fixed date keeps the derived values constant: the default birth year is 2013 - 10 = 2003, and
// from 2003-01-01 to this day is 10 full years and 3 full months.
const CivilDate kToday{2013, 4, 17};

// A program folder with an empty COND folder.
class SettingsStoreTest : public testing::Test {
protected:
    // The folder must exist before a save, because saving reports a missing folder as an error and
    // does not create it. The two files themselves are left out, so a test starts with nothing
    // stored unless it writes them.
    SettingsStoreTest()
    {
        std::filesystem::create_directories(m_dir.file("COND"));
        m_state.setProgramFolder(m_dir.path());
    }
    std::string settingsPath() const { return m_dir.file("COND/OWLSTEST.INI"); }
    std::string subjectPath() const { return m_dir.file("COND/PATIENT.INF"); }
    // Ends with a slash, as the folder paths in AppState do, so expected paths are built by adding
    // the rest directly.
    std::string folder() const { return m_dir.path() + "/"; }

    TempDir m_dir;
    AppState m_state;
};

TEST_F(SettingsStoreTest, MissingFilesGiveTheDefaults)
{
    const SettingsLoadResult r = loadSettings(m_state, {}, kToday);
    // A missing file is shown by these flags alone. It is a normal first start, so there is no
    // message for the user.
    EXPECT_FALSE(r.settingsFound);
    EXPECT_FALSE(r.subjectFound);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(m_state.SettingsPath, settingsPath());
    EXPECT_EQ(m_state.SubjectPath, subjectPath());
    EXPECT_EQ(m_state.BmpPath, folder() + "COND/DEFAULT00.BMP");
    EXPECT_EQ(m_state.DataPath, folder() + "DATA/");
    EXPECT_EQ(m_state.MaskFolder, folder() + "MASKDATA/");
    EXPECT_EQ(m_state.SoundFolder, folder() + "COND/WAV/");
    EXPECT_EQ(m_state.SetupBirth0, 2003) << "a child of ten, as the first task is a children's";
    EXPECT_EQ(m_state.Font, "ＭＳ ゴシック");
    // The stored preset 1 is applied after loading.
    TaskConditions preset1;
    applyPreset(preset1, 1);
    EXPECT_EQ(m_state.Conditions, preset1);
    // Subject: defaults, and the age from 2003-01-01 on 2013-04-17.
    const SubjectInfo& s = m_state.Subject;
    EXPECT_EQ(s.ID, "000-0001");
    EXPECT_EQ(s.Name1, "新規");
    EXPECT_EQ(s.Name2, "かな");
    EXPECT_EQ(s.Sex, "0");
    EXPECT_EQ(s.Hospital, "FREE");
    EXPECT_EQ(s.SleepTime, 600);
    EXPECT_EQ(s.AgeYear, 10);
    EXPECT_EQ(s.AgeMonth, 3);
    EXPECT_EQ(s.AgeText, "10Y3M");
}

TEST_F(SettingsStoreTest, OnlyCondType12LoadsPreset12AndSavesEveryKeyInOrder)
{
    // CondType is the only key given. The other conditions must come from preset 12, since a
    // condition number other than 0 makes the load apply that preset.
    writeFile(settingsPath(), "[OWLSINFO]\r\nCondType=12\r\n");
    ASSERT_TRUE(loadSettings(m_state, {}, kToday).messages.empty());
    EXPECT_EQ(m_state.Conditions.CondType, 12);
    EXPECT_EQ(m_state.Conditions.PositionNum, 5);
    EXPECT_EQ(m_state.Conditions.TargetAppear, 200);
    EXPECT_EQ(m_state.Conditions.TargetInterval, 1300);

    const SettingsSaveResult saved = saveSettings(m_state);
    ASSERT_TRUE(saved.ok()) << saved.settings.message << saved.subject.message;
    // [OWLSINFO] comes first because the file already had it. Its missing keys are added behind
    // CondType, and [INITIAL] follows as a new section. Text values are stored in CP932, hence the
    // converted font name, and an empty MaskTopName still gets its line.
    const std::string expected = "[OWLSINFO]\r\n"
                                 "CondType=12\r\n"
                                 "ResultAreaSw=0\r\n"
                                 "ShowRespMean=1\r\n"
                                 "ShowTaskInfoSw=0\r\n"
                                 "ResultFeedbackSw=0\r\n"
                                 "ResultFeedbackBeep=1\r\n"
                                 "TaskType=0\r\n"
                                 "PositionNum=5\r\n"
                                 "ReverseTarget=0\r\n"
                                 "ReverseWaitTime=0\r\n"
                                 "TargetSelectSw=0\r\n"
                                 "MouseKeySw=0\r\n"
                                 "AudioIndicateSw=0\r\n"
                                 "TargetAppear=200\r\n"
                                 "TargetInterval=1300\r\n"
                                 "TargetRandom=50\r\n"
                                 "TargetRate=50\r\n"
                                 "TotalTaskTime=600\r\n"
                                 "RespMaxScale=5000\r\n"
                                 "AreaStartTime=0\r\n"
                                 "AreaStopTime=0\r\n"
                                 "ReptFirstExitSw=1\r\n"
                                 "ReptCalcSession=0\r\n"
                                 "MonitorSize=12\r\n"
                                 "CommissionTime=100\r\n"
                                 "AutoAppearTimeSw=0\r\n"
                                 "AutoAppearStart=6\r\n"
                                 "AutoAppearEndTime=100\r\n"
                                 "FontPoint=64\r\n"
                                 "Font=" +
                                 utf8ToCp932("ＭＳ ゴシック").text +
                                 "\r\n"
                                 "[INITIAL]\r\n"
                                 "SetupBirth0=2003\r\n"
                                 "SetupBirth1=1\r\n"
                                 "SetupBirth2=1\r\n"
                                 "KanaMode=0\r\n"
                                 "BirthWarekiSw=0\r\n"
                                 "DataPath=" +
                                 folder() +
                                 "DATA/\r\n"
                                 "MaskTopName=\r\n"
                                 "BmpPath=" +
                                 folder() + "COND/DEFAULT00.BMP\r\n";
    EXPECT_EQ(readFile(settingsPath()), expected);
    // No subject file existed, so the save creates it with the defaults and the age worked out
    // during the load.
    EXPECT_EQ(readFile(subjectPath()), "[BASE]\r\n"
                                       "ID=000-0001\r\n"
                                       "Name1=" +
                                           utf8ToCp932("新規").text +
                                           "\r\n"
                                           "Name2=" +
                                           utf8ToCp932("かな").text +
                                           "\r\n"
                                           "Sex=0\r\n"
                                           "Hospital=FREE\r\n"
                                           "AgeYear=10\r\n"
                                           "AgeMonth=3\r\n"
                                           "SleepTime=600\r\n");
}

TEST_F(SettingsStoreTest, CommentsUnknownKeysAndHistoryListsSurviveASave)
{
    // Mixes what a save must keep, such as a comment, a blank line and two unknown keys, with a
    // DataPath that it must rewrite in place. [INITIAL] stands before [OWLSINFO] here, and that
    // order has to stay.
    const std::string settings = "; owlwatch settings\r\n"
                                 "[INITIAL]\r\n"
                                 "WindowX=10\r\n"
                                 "DataPath=C:\\OLD\\DATA\\\r\n"
                                 "KanaMode=1\r\n"
                                 "\r\n"
                                 "[OWLSINFO]\r\n"
                                 "CondType=0\r\n"
                                 "PositionNum=4\r\n"
                                 "Mystery=yes\r\n";
    writeFile(settingsPath(), settings);
    const std::string history = "[COMMENT1]\r\n0=" + utf8ToCp932("前回").text + "\r\n";
    writeFile(subjectPath(), history + "[BASE]\r\nID=A-1\r\n");
    loadSettings(m_state, {}, kToday);
    EXPECT_EQ(m_state.KanaMode, 1);
    EXPECT_EQ(m_state.Conditions.CondType, 0);
    // Condition 0 has no preset laid over it, so 4 from the file survives. With a preset number
    // the file's value would be replaced.
    EXPECT_EQ(m_state.Conditions.PositionNum, 4) << "the free condition keeps the file's values";
    m_state.Subject.ID = "B-2";
    ASSERT_TRUE(saveSettings(m_state).ok());

    const std::string written = readFile(settingsPath());
    // rfind with position 0 can match only at the very start, so this is a "begins with" test.
    // Later tests use the same form.
    EXPECT_EQ(written.rfind("; owlwatch settings\r\n[INITIAL]\r\nWindowX=10\r\nDataPath=" + folder() +
                                "DATA/\r\nKanaMode=1\r\n",
                            0),
              0u)
        << written;
    // The blank line must still touch the section header, so keys added to [INITIAL] have to go in
    // front of it and not behind. The unknown key also keeps its place right after PositionNum.
    EXPECT_NE(written.find("\r\n\r\n[OWLSINFO]\r\nCondType=0\r\nPositionNum=4\r\nMystery=yes\r\n"),
              std::string::npos)
        << written;
    const std::string subject = readFile(subjectPath());
    // The history section the program does not edit here stays ahead of [BASE], and the changed ID
    // replaces the old line instead of being added as a second one.
    EXPECT_EQ(subject.rfind(history + "[BASE]\r\nID=B-2\r\n", 0), 0u) << subject;
}

TEST_F(SettingsStoreTest, JapaneseHospitalSurvivesByteForByte)
{
    const std::string hospital = "みみずく大学病院　小児科（第２）";
    loadSettings(m_state, {}, kToday);
    m_state.Subject.Hospital = hospital;
    m_state.MaskTopName = "PC01";
    ASSERT_TRUE(saveSettings(m_state).ok());
    const std::string cp932 = utf8ToCp932(hospital).text;
    const std::string bytes = readFile(subjectPath());
    EXPECT_NE(bytes.find("Hospital=" + cp932 + "\r\n"), std::string::npos);

    // A second, empty state shows that the name comes from the disk and not from memory. Saving it
    // again must give the same bytes, so nothing is lost or padded in the round trip through
    // CP932.
    AppState again;
    again.setProgramFolder(m_dir.path());
    loadSettings(again, {}, kToday);
    EXPECT_EQ(again.Subject.Hospital, hospital);
    EXPECT_EQ(again.MaskTopName, "PC01");
    ASSERT_TRUE(saveSettings(again).ok());
    EXPECT_EQ(readFile(subjectPath()), bytes);
}

TEST_F(SettingsStoreTest, TextsAreCutToTheirByteLimits)
{
    // Limits count CP932 bytes. The name has 20 characters, or 40 bytes; 15 of them take 30 bytes,
    // and the 16th would need bytes 31 and 32, so it is dropped whole. The ID is cut from 30
    // digits to 19 and Sex to 3 letters.
    writeFile(subjectPath(), "[BASE]\r\nID=" + std::string(30, '9') +
                                 "\r\nName1=" + utf8ToCp932("あいうえおかきくけこさしすせそたちつてと").text +
                                 "\r\nSex=MALE\r\n");
    loadSettings(m_state, {}, kToday);
    EXPECT_EQ(m_state.Subject.ID, std::string(19, '9'));
    EXPECT_EQ(m_state.Subject.Name1, "あいうえおかきくけこさしすせそ")
        << "31 bytes hold 15 two-byte characters";
    EXPECT_EQ(m_state.Subject.Sex, "MAL");
}

TEST_F(SettingsStoreTest, UnencodableTextIsReportedOnSave)
{
    m_state.Subject.Name1 = "山田😀";
    const SettingsSaveResult r = saveSettings(m_state);
    // A character replaced by ? does not make the save fail. The file is written and ok() holds,
    // so a caller has to look at messages to learn of the loss.
    EXPECT_TRUE(r.ok());
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "Name1 の一部の文字は保存できないため ? で保存しました");
}

TEST_F(SettingsStoreTest, MalformedAndOutOfRangeValuesReadAsDefaultsAndAreReported)
{
    // CondType=0 is needed so that PositionNum, TargetRate and TotalTaskTime are taken from the
    // file and not from a preset. These three are proper numbers out of range, while the [INITIAL]
    // values are not valid numbers for their keys.
    writeFile(settingsPath(), "[INITIAL]\r\nKanaMode=abc\r\nSetupBirth0=70000\r\nSetupBirth1=3x\r\n"
                              "[OWLSINFO]\r\nCondType=0\r\nPositionNum=7\r\nTargetRate=-1\r\n"
                              "TotalTaskTime=-600\r\n");
    const SettingsLoadResult r = loadSettings(m_state, {}, kToday);
    EXPECT_EQ(m_state.KanaMode, 0);
    EXPECT_EQ(m_state.SetupBirth0, 2003) << "too large for 16 bits: the default";
    EXPECT_EQ(m_state.SetupBirth1, 3) << "trailing text: the leading number";
    EXPECT_EQ(m_state.Conditions.PositionNum, 5);
    EXPECT_EQ(m_state.Conditions.TargetRate, 0);
    EXPECT_EQ(m_state.Conditions.TotalTaskTime, 1);
    // 3x is listed although its leading 3 is used. The out-of-range conditions are absent: they
    // were read correctly and are changed afterwards by the limits, which is also why their
    // messages come last.
    EXPECT_EQ(r.malformed,
              (std::vector<ProfileFile::KeyRef>{
                  {"INITIAL", "KanaMode"}, {"INITIAL", "SetupBirth0"}, {"INITIAL", "SetupBirth1"}}));
    const std::vector<std::string> expected{
        "設定ファイルの [INITIAL] KanaMode の値が正しくありません",
        "設定ファイルの [INITIAL] SetupBirth0 の値が正しくありません",
        "設定ファイルの [INITIAL] SetupBirth1 の値が正しくありません",
        "設定ファイルの「分割数」（PositionNum）の 7 は 1〜5 の外のため 5 にしました",
        "設定ファイルの「標的の割合」（TargetRate）の -1 % は 0〜100 % の外のため 0 % にしました",
        "設定ファイルの「検査時間」（TotalTaskTime）の -600 秒 は 1〜3600 秒 の外のため 1 秒 にしました",
    };
    EXPECT_EQ(r.messages, expected);
}

TEST_F(SettingsStoreTest, GarbageFilesAreReportedAndSetAsideAtTheSave)
{
    std::string garbage;
    // 7919 is odd, so 256 steps in a row run through all 256 byte values, zero and the control
    // characters included. The result is the same on each run, which lets the test compare the
    // files later.
    for (int i = 0; i < 20000; ++i)
        garbage += static_cast<char>((i * 7919 + 13) % 256);
    // Behind the noise come lines that look like settings, with extreme numbers, a key without a
    // value, a repeated section and an unclosed header. As the file is rejected as a whole, none
    // of them may reach the state.
    garbage += "\r\n[OWLSINFO]\r\nCondType=0\r\nPositionNum=99999999999999999999\r\nTargetInterval=-5\r\n"
               "TargetRandom=2147483647\r\nTargetRate\r\n[OWLSINFO]\r\nPositionNum=0\r\n[INITIAL\r\n"
               "MaskTopName=\x81\r\nBmpPath=" +
               std::string(5000, 'p') + "\r\n";
    writeFile(settingsPath(), garbage);
    writeFile(subjectPath(), garbage + "[BASE]\r\nSleepTime=-1\r\nID=\xFF\xFE\r\n");
    const SettingsLoadResult r = loadSettings(m_state, {}, kToday);
    ASSERT_EQ(r.messages.size(), 2u);
    EXPECT_EQ(r.messages[0].rfind("設定ファイルはテキストのファイルではないため読めません。", 0), 0u)
        << r.messages[0];
    EXPECT_EQ(r.messages[1].rfind("被験者ファイルはテキストのファイルではないため", 0), 0u) << r.messages[1];
    EXPECT_TRUE(clampConditions(m_state.Conditions).changes.empty())
        << "every condition is within its limits";
    TaskConditions preset1;
    applyPreset(preset1, 1);
    EXPECT_EQ(m_state.Conditions, preset1) << "the defaults, nothing from the garbage";
    EXPECT_EQ(m_state.Subject.SleepTime, 600);
    // The start counter normally rewrites the settings file. Here it must refuse, since the old
    // bytes may only be moved aside by a save.
    EXPECT_EQ(bumpRefCount(settingsPath()).write.ok, false) << "not even the start count touches it";
    EXPECT_EQ(readFile(settingsPath()), garbage);

    const SettingsSaveResult saved = saveSettings(m_state);
    EXPECT_TRUE(saved.ok());
    // The save keeps the rejected file under the added suffix .bak and starts a new one, so it can
    // succeed without losing the user's bytes.
    EXPECT_EQ(readFile(settingsPath() + ".bak"), garbage) << "the old bytes are kept beside";
    // The subject file had a few more lines after the noise, so only the leading part is compared.
    EXPECT_EQ(readFile(subjectPath() + ".bak").substr(0, garbage.size()), garbage);
    AppState again;
    again.setProgramFolder(m_dir.path());
    // The state is new, so the absence of messages is due to the files just written and not to
    // anything remembered from the first load.
    EXPECT_TRUE(loadSettings(again, {}, kToday).messages.empty()) << "the fresh files read cleanly";
}

TEST_F(SettingsStoreTest, AFewBytesOfGarbageAreSetAsideAtTheSaveToo)
{
    // Small inputs, some of them plain printable text. Rejection therefore cannot depend on size
    // or on control characters alone; a key outside any section is enough.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"one byte", "\x07"},
        {"printable", "x8#k!@Zq"},
        {"a key outside any section", "Debug=1\r\n"},
        {"stray controls", std::string("\x01\x02garbage\x1b[2J\x7f\xff\xfe", 15)},
        {"a hundred bytes", std::string(100, '\x9c')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied for each row, so a .bak from the row before cannot be mistaken for
        // this one's.
        std::filesystem::remove_all(m_dir.file("COND"));
        std::filesystem::create_directories(m_dir.file("COND"));
        writeFile(settingsPath(), c.bytes);
        AppState state;
        state.setProgramFolder(m_dir.path());
        const SettingsLoadResult loaded = loadSettings(state, {}, kToday);
        ASSERT_FALSE(loaded.messages.empty());
        // The load already names the backup, although the file is not moved until the save.
        EXPECT_NE(loaded.messages[0].find(".bak"), std::string::npos) << loaded.messages[0];
        const SettingsSaveResult saved = saveSettings(state);
        EXPECT_TRUE(saved.ok());
        EXPECT_EQ(readFile(settingsPath() + ".bak"), c.bytes);
        EXPECT_EQ(readFile(settingsPath()).find(c.bytes), std::string::npos)
            << "the garbage is not carried on";
    }
    // Comments alone are not garbage: nothing is set aside.
    writeFile(settingsPath(), "; kept for the lab\r\n");
    AppState state;
    state.setProgramFolder(m_dir.path());
    loadSettings(state, {}, kToday);
    saveSettings(state);
    // The last row left a .bak in the folder, so a further backup would need another name, and
    // .bak2 is the one looked for.
    EXPECT_FALSE(std::filesystem::exists(settingsPath() + ".bak2"));
    EXPECT_EQ(readFile(settingsPath()).rfind("; kept for the lab\r\n", 0), 0u);
}

TEST_F(SettingsStoreTest, AReadOnlySettingsOrSubjectFileIsNeverReplaced)
{
    // By the mode bits: root could write the file, and must not either.
    const std::string settings = "[INITIAL]\r\nMaskTopName=LAB\r\n[SYSTEM]\r\nRefCount=7\r\n";
    const std::string subject = "[BASE]\r\nID=A-1\r\n";
    // The files are written first and lose their write bits afterwards, because the checks below
    // need known contents that no save may touch.
    writeFile(settingsPath(), settings);
    writeFile(subjectPath(), subject);
    ::chmod(settingsPath().c_str(), 0444);
    ::chmod(subjectPath().c_str(), 0444);

    const SettingsLoadResult loaded = loadSettings(m_state, {}, kToday);
    ASSERT_EQ(loaded.messages.size(), 2u);
    EXPECT_EQ(loaded.messages[0].rfind("設定ファイルは読み取り専用のため、変更は保存されません", 0), 0u)
        << loaded.messages[0];
    EXPECT_EQ(loaded.messages[1].rfind("被験者ファイルは読み取り専用のため", 0), 0u) << loaded.messages[1];
    // Counting a start on a read-only file is reported as success although RefCount=7 stays in the
    // file. Contrast the rejected file of random bytes, where the same call reports failure.
    EXPECT_TRUE(bumpRefCount(settingsPath()).write.ok);
    m_state.MaskTopName = "OTHER";
    m_state.Subject.ID = "B-2";
    const SettingsSaveResult saved = saveSettings(m_state);
    // The load has already given one message per file. Settings are saved often, so repeating it
    // at each save would flood the user.
    EXPECT_TRUE(saved.messages.empty()) << "told once, at start";
    EXPECT_EQ(readFile(settingsPath()), settings);
    EXPECT_EQ(readFile(subjectPath()), subject);
    // Two entries means that neither a temporary file nor a backup was made beside the read-only
    // files.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.file("COND")), {}), 2);

    // Nor does any other writer replace it.
    EXPECT_EQ(writeFileAtomically(settingsPath(), "x").error, EACCES);
    EXPECT_EQ(readFile(settingsPath()), settings);
    ::chmod(settingsPath().c_str(), 0644);
    // With the write bit back the same call succeeds, so the refusal came from the mode and not
    // from the path.
    EXPECT_TRUE(writeFileAtomically(settingsPath(), "x").ok);
}

TEST_F(SettingsStoreTest, Utf16SettingsAreReadAndSavedAsUtf16)
{
    const std::string text =
        "[INITIAL]\r\nMaskTopName=検査室\r\n[OWLSINFO]\r\nCondType=0\r\nPositionNum=4\r\n";
    // The bytes FF FE mark little-endian UTF-16, and the false passed to the converter matches
    // them. The mark is added by hand in front of the converted text.
    writeFile(settingsPath(), "\xFF\xFE" + utf8ToUtf16(text, false));
    const SettingsLoadResult r = loadSettings(m_state, {}, kToday);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(m_state.MaskTopName, "検査室");
    EXPECT_EQ(m_state.Conditions.PositionNum, 4);
    ASSERT_TRUE(saveSettings(m_state).ok());
    const std::string saved = readFile(settingsPath());
    ASSERT_EQ(saved.substr(0, 2), "\xFF\xFE");
    // The two mark bytes are skipped before decoding. If lines had been appended in another
    // encoding, the rest would not come out as the expected text.
    const auto decoded = utf16ToUtf8(std::string_view(saved).substr(2), false);
    ASSERT_TRUE(decoded.has_value()) << "the whole file is UTF-16";
    EXPECT_EQ(decoded->rfind("[INITIAL]\r\nMaskTopName=検査室\r\n", 0), 0u)
        << "the lines that were there stay";
    EXPECT_NE(decoded->find("PositionNum=4\r\n"), std::string::npos);
    EXPECT_NE(decoded->find("TotalTaskTime="), std::string::npos);
    // In UTF-16 a zero byte follows each ASCII letter, so this run of plain bytes can be found
    // only if the key was written in a one-byte form.
    EXPECT_EQ(saved.find("TotalTaskTime="), std::string::npos) << "nothing appended in CP932";
}

TEST_F(SettingsStoreTest, BytesThatAreNotCp932AreReportedWithTheirLines)
{
    // 0x81 opens a two-byte character, but the carriage return after it cannot be a second byte.
    // One bad line does not condemn the file, in contrast to the random bytes above: it is
    // reported by its number and the rest is used.
    writeFile(settingsPath(), "[INITIAL]\r\nMaskTopName=\x81\r\n[OWLSINFO]\r\nCondType=0\r\n");
    const SettingsLoadResult r = loadSettings(m_state, {}, kToday);
    ASSERT_FALSE(r.messages.empty());
    EXPECT_EQ(r.messages[0],
              "設定ファイルの 2 行目にシフトJIS (CP932) として読めない文字か制御文字があります: " +
                  settingsPath());
    EXPECT_EQ(m_state.Conditions.CondType, 0) << "the good lines are read";
}

TEST_F(SettingsStoreTest, SubjectTextsCarryNoControlCharacters)
{
    writeFile(subjectPath(), "[BASE]\r\nID=A\tB\r\nHospital=\x1b[31mX\r\n");
    loadSettings(m_state, {}, kToday);
    // The tab becomes one space and is not removed, so the letters on both sides stay apart.
    EXPECT_EQ(m_state.Subject.ID, "A B");
    EXPECT_EQ(m_state.Subject.Hospital, " [31mX")
        << "the escape reads as a space (trimmed only at the ends of the line)";
    // This value never went through a load, so the save has to replace control characters on its
    // own.
    m_state.Subject.Name1 = "x\ty";
    ASSERT_TRUE(saveSettings(m_state).ok());
    const std::string saved = readFile(subjectPath());
    // Searching the raw bytes is sound because the second byte of a CP932 character is 0x40 or
    // higher and so cannot look like a tab or an escape.
    EXPECT_EQ(saved.find('\t'), std::string::npos);
    EXPECT_EQ(saved.find('\x1b'), std::string::npos);
}

TEST_F(SettingsStoreTest, DataPathIsRewrittenWithTheCurrentFolder)
{
    writeFile(settingsPath(), "[INITIAL]\r\nDataPath=/elsewhere/DATA/\r\n");
    loadSettings(m_state, {}, kToday);
    EXPECT_EQ(m_state.DataPath, folder() + "DATA/");
    // Neither the path in the file nor one set in memory counts. The save writes the folder
    // derived from the program folder, so a copied or moved installation does not point back to
    // its old place.
    m_state.DataPath = "/changed/";
    ASSERT_TRUE(saveSettings(m_state).ok());
    ProfileFile f(settingsPath());
    ASSERT_TRUE(f.load());
    EXPECT_EQ(f.readString("INITIAL", "DataPath", ""), folder() + "DATA/");
}

TEST_F(SettingsStoreTest, SaveToANewPathAndAFailedSaveIsReported)
{
    const std::string other = m_dir.file("COND/OTHER.INI");
    // Saving under another path also makes it the current one, so later saves without a path go
    // there.
    ASSERT_TRUE(saveSettings(m_state, other).ok());
    EXPECT_EQ(m_state.SettingsPath, other);
    EXPECT_TRUE(std::filesystem::exists(other));

    // The settings file cannot be written; the subject file is still saved.
    m_state.SettingsPath = m_dir.file("NO/SUCH/OWLSTEST.INI");
    // A save skips a file that would not change. The new ID gives the subject file something to
    // write, so its success below is a real write.
    m_state.Subject.ID = "X-9";
    const SettingsSaveResult r = saveSettings(m_state);
    EXPECT_FALSE(r.settings.ok);
    EXPECT_TRUE(r.subject.ok);
    // ok() needs both files to succeed, so callers who want to know which one failed must look at
    // the two results.
    EXPECT_FALSE(r.ok());
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0],
              "設定ファイルを保存できません: フォルダがありません (" + m_state.SettingsPath + ")");
    EXPECT_NE(readFile(subjectPath()).find("ID=X-9\r\n"), std::string::npos);
}

TEST_F(SettingsStoreTest, AnUnreadableFileIsReportedAndNotOverwritten)
{
    std::filesystem::create_directory(subjectPath()); // stands in for a file that cannot be read
    const SettingsLoadResult loaded = loadSettings(m_state, {}, kToday);
    // The whole list is compared: the settings file is missing as well, but that adds no message.
    EXPECT_EQ(loaded.messages,
              (std::vector<std::string>{
                  "被験者ファイルを読めないため既定値を使います: ファイルではなくフォルダです (" +
                  subjectPath() + ")"}));
    EXPECT_EQ(m_state.Subject.ID, "000-0001");
    const SettingsSaveResult saved = saveSettings(m_state);
    EXPECT_TRUE(saved.settings.ok);
    // The settings are saved although the subject file fails, and the directory at its path is
    // neither removed nor set aside.
    EXPECT_FALSE(saved.subject.ok);
    EXPECT_TRUE(std::filesystem::is_directory(subjectPath()));
}

TEST_F(SettingsStoreTest, DefaultFilesCarryNoFolderAndLoadLikeMissingFiles)
{
    // The folder given here need not exist on this machine. Its name must not get into the files,
    // as they are to be used from whatever folder the program runs in.
    ASSERT_TRUE(saveDefaultFiles("/build/program", settingsPath(), subjectPath(), kToday).ok());
    const std::string bytes = readFile(settingsPath());
    EXPECT_EQ(bytes.find("/build/program"), std::string::npos);
    EXPECT_EQ(
        bytes.rfind("[INITIAL]\r\nLanguage=1\r\nDebug=0\r\nMeasType=0\r\nAutoSave=1\r\nAutoSaveType=0\r\n"
                    "SetupBirth0=2003\r\n",
                    0),
        0u)
        << bytes;
    EXPECT_NE(bytes.find("CondType=1\r\n"), std::string::npos);
    // With DataPath and BmpPath left out, a load fills them in from its own program folder, which
    // the comparison of BmpPath at the end confirms.
    EXPECT_EQ(bytes.find("DataPath"), std::string::npos);
    EXPECT_EQ(bytes.find("BmpPath"), std::string::npos);

    AppState fromDefaults;
    fromDefaults.setProgramFolder(m_dir.path());
    const SettingsLoadResult r = loadSettings(fromDefaults, {}, kToday);
    EXPECT_TRUE(r.settingsFound && r.subjectFound);
    EXPECT_TRUE(r.messages.empty());
    AppState fresh;
    fresh.setProgramFolder(m_dir.path());
    // The default files have been loaded by now and are removed before the second state loads, so
    // that state is built from nothing but the built-in values.
    std::filesystem::remove(settingsPath());
    std::filesystem::remove(subjectPath());
    loadSettings(fresh, {}, kToday);
    EXPECT_EQ(fromDefaults.Conditions, fresh.Conditions);
    EXPECT_EQ(fromDefaults.Subject, fresh.Subject);
    EXPECT_EQ(fromDefaults.BmpPath, fresh.BmpPath);
}

TEST_F(SettingsStoreTest, StartupKeysAndRefCount)
{
    writeFile(settingsPath(),
              "[INITIAL]\r\nLanguage=0\r\nDebug=1\r\nMeasType=1\r\n[SYSTEM]\r\nRefCount=41\r\n");
    const StartupKeys keys = readStartupKeys(settingsPath());
    EXPECT_EQ(keys.Language, 0);
    EXPECT_EQ(keys.Debug, 1);
    EXPECT_EQ(keys.MeasType, 1);
    const RefCountResult first = bumpRefCount(settingsPath());
    ASSERT_TRUE(first.write);
    EXPECT_EQ(first.RefCount, 42);
    // The count is stored by each call: the second one reads 42 back from the file and makes it
    // 43. A count kept only in memory would not pass the search that follows.
    EXPECT_EQ(bumpRefCount(settingsPath()).RefCount, 43);
    EXPECT_NE(readFile(settingsPath()).find("RefCount=43\r\n"), std::string::npos);

    // A file that does not exist gives the defaults, and Language is 1 there, so the 0 read above
    // must have come from the file.
    const StartupKeys none = readStartupKeys(m_dir.file("missing.ini"));
    EXPECT_EQ(none.Language, 1);
    EXPECT_EQ(none.MeasType, 0);
}

namespace hostile {

// What stands at a path, so a test can tell that nothing replaced it.
std::string kindAt(const std::string& path)
{
    // lstat describes the link itself, where stat would describe its target and hide that a link
    // was replaced by a file. Ordinary files are told apart by size only, and a failed call counts
    // as nothing being there.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "nothing";
    if (S_ISLNK(st.st_mode))
        return "link to " + std::filesystem::read_symlink(path).string();
    if (S_ISFIFO(st.st_mode))
        return "fifo";
    if (S_ISDIR(st.st_mode))
        return "directory";
    return "file of " + std::to_string(st.st_size) + " bytes";
}

} // namespace hostile

TEST_F(SettingsStoreTest, HostileSettingsAndSubjectFilesAreReportedAndLeftAlone)
{
    for (const char* name : {"OWLSTEST.INI", "PATIENT.INF"}) {
        for (const owltest::HostileFile& h :
             owltest::hostileFiles(17 * 1024 * 1024, "[BASE]\r\nID=theirs\r\n")) {
            SCOPED_TRACE(std::string(name) + ": " + h.name);
            // A folder of its own for each combination, separate from the fixture's, so no
            // leftovers reach the next one. Just one of the two files is prepared; the other is
            // missing.
            TempDir dir;
            std::filesystem::create_directories(dir.file("COND"));
            AppState state;
            state.setProgramFolder(dir.path());
            const std::string path = dir.file(std::string("COND/") + name);
            // make returns false when the object could not be set up, and that combination is
            // skipped.
            if (!h.make(path))
                continue;
            const std::string before = hostile::kindAt(path);
            SettingsLoadResult loaded;
            // Opening a FIFO for reading normally waits for a writer, so a careless open would
            // hang the program at this point. That is why the load and the save both run inside
            // expectPrompt.
            owltest::expectPrompt(h.name, [&] { loaded = loadSettings(state, {}, kToday); });
            // Exactly one message, because the other file is merely missing and that is not
            // reported.
            ASSERT_EQ(loaded.messages.size(), 1u);
            EXPECT_NE(loaded.messages[0].find(path), std::string::npos) << loaded.messages[0];
            EXPECT_EQ(state.Subject.ID, "000-0001") << "another user's text is not taken in";

            SettingsSaveResult saved;
            owltest::expectPrompt(h.name, [&] { saved = saveSettings(state); });
            EXPECT_FALSE(saved.ok());
            EXPECT_EQ(hostile::kindAt(path), before) << "the hostile file is neither replaced nor followed";
            // Where a .theirs file lies beside the path, its text must be unchanged, which shows
            // that the save did not write through to it.
            if (std::filesystem::exists(path + ".theirs")) {
                EXPECT_EQ(readFile(path + ".theirs"), "[BASE]\r\nID=theirs\r\n");
            }
        }
    }
}

TEST_F(SettingsStoreTest, ASettingsLinkToASecretIsNeverReplacedByACopyOfIt)
{
    // The password-hash case: the link and its target belong to the user running the program (for
    // root, a root-only file), so reading is allowed; writing must neither replace the link with a
    // copy of the secret nor write into the secret.
    const std::string secret = m_dir.file("shadow");
    const std::string lines = "root:$6$salt$hash:19000:0:99999:7:::\n";
    writeFile(secret, lines);
    ::chmod(secret.c_str(), 0640);
    ASSERT_EQ(::symlink(secret.c_str(), settingsPath().c_str()), 0);

    // The result is not checked because reading through the link is allowed. What matters is that
    // the two writers below leave both the link and its target alone.
    loadSettings(m_state, {}, kToday);
    const RefCountResult counted = bumpRefCount(settingsPath());
    EXPECT_FALSE(counted.write.ok);
    const SettingsSaveResult saved = saveSettings(m_state);
    EXPECT_FALSE(saved.settings.ok);
    ASSERT_FALSE(saved.messages.empty());
    EXPECT_NE(saved.messages[0].find("シンボリックリンクには書き込みません"), std::string::npos)
        << saved.messages[0];

    EXPECT_TRUE(std::filesystem::is_symlink(settingsPath()));
    EXPECT_EQ(readFile(secret), lines);
    // Looks through what the save left in COND, such as the subject file, a backup or a temporary
    // file, for the hash marker. Links are passed over, since reading one would open the secret
    // itself; the secret lies one folder up and is not visited.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.file("COND")))
        if (!entry.is_symlink()) {
            EXPECT_EQ(readFile(entry.path().string()).find("$6$"), std::string::npos) << entry.path();
        }
}

} // namespace
} // namespace owl

namespace owl {
namespace {

// Returns 0 when the file cannot be examined. Two missing files would therefore compare as equal,
// so a caller has to rule out 0 first.
ino_t inodeOf(const std::string& path)
{
    struct stat s {};
    return ::stat(path.c_str(), &s) == 0 ? s.st_ino : 0;
}

// Settings are saved whenever one changes: a save that would leave a file as it is writes nothing
// (every write replaces the file, so its inode tells), and one that changes a key writes that file.
TEST_F(SettingsStoreTest, ASaveThatChangesNothingLeavesTheFilesAlone)
{
    loadSettings(m_state, {}, kToday);
    // The first save creates both files, so the inode numbers are taken after it and not before.
    ASSERT_TRUE(saveSettings(m_state).ok());
    const ino_t settings = inodeOf(settingsPath());
    const ino_t subject = inodeOf(subjectPath());
    ASSERT_NE(settings, 0u);
    ASSERT_TRUE(saveSettings(m_state).ok());
    // A replacing write builds the new file while the old one still exists, so the two cannot
    // share an inode number. An equal number means that no such write took place.
    EXPECT_EQ(inodeOf(settingsPath()), settings);
    EXPECT_EQ(inodeOf(subjectPath()), subject);

    // KanaMode is stored in the settings file alone, so that file must get a new inode while the
    // subject file keeps its own.
    m_state.KanaMode = 1;
    ASSERT_TRUE(saveSettings(m_state).ok());
    EXPECT_NE(inodeOf(settingsPath()), settings);
    EXPECT_EQ(inodeOf(subjectPath()), subject);
    AppState reread;
    reread.setProgramFolder(m_dir.path());
    loadSettings(reread, {}, kToday);
    EXPECT_EQ(reread.KanaMode, 1);
}

} // namespace
} // namespace owl
