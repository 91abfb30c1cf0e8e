/*
 * Checks the list of recently opened files and one settings key that is saved under a condition.
 * withRecentFile works on a plain list, while rememberRecentFile and forgetRecentFile change the
 * list inside the settings file and return it with any message. loadSettings and saveSettings work
 * on the same file, so the tests also show that a save at exit leaves the list alone.
 */
#include "settings/app_state.h"
#include "settings/recent_files.h"
#include "settings/settings_store.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace owl {
namespace {

TEST(RecentFiles, NewestFirstWithoutRepeatsAndNoMoreThanEight)
{
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::string opened;
        std::vector<std::string> after;
    };
    // Eight is the cap, so opening a ninth file drops the last entry, /h. Opening /h itself moves
    // it to the front and the length stays the same.
    const std::vector<std::string> eight = {"/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h"};
    const Case cases[] = {
        {"first", {}, "/a", {"/a"}},
        {"again", {"/a", "/b"}, "/b", {"/b", "/a"}},
        {"ninth drops the oldest", eight, "/i", {"/i", "/a", "/b", "/c", "/d", "/e", "/f", "/g"}},
        {"older one comes forward", eight, "/h", {"/h", "/a", "/b", "/c", "/d", "/e", "/f", "/g"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withRecentFile(c.before, c.opened), c.after) << c.name;
}

TEST(RecentFiles, KeptInTheSettingsFileBesideItsOtherKeys)
{
    owltest::TempDir dir;
    const std::string ini = dir.file("OWLSTEST.INI");
    // File2 is missing and File3 repeats File1. The list below has /old.OWL once, so the gap and
    // the repeat are both passed over.
    owltest::writeFile(
        ini, "; site notes\r\n[OWLSINFO]\r\nCondType=0\r\n[RECENT]\r\nFile1=/old.OWL\r\nFile3=/old.OWL\r\n");
    RecentFilesUpdate update = rememberRecentFile(ini, "/data/結果.OWL");
    ASSERT_TRUE(update.write.ok) << update.write.message;
    EXPECT_TRUE(update.message.empty());
    EXPECT_EQ(update.list, (std::vector<std::string>{"/data/結果.OWL", "/old.OWL"}));
    const std::string text = owltest::readFile(ini);
    // rfind with position 0 can match at the start alone, which makes this a starts-with test.
    EXPECT_EQ(text.rfind("; site notes\r\n[OWLSINFO]\r\nCondType=0\r\n", 0), 0u) << text;

    // A name the CP932 file cannot hold is left out, with a reason, and the list stays as it was.
    update = rememberRecentFile(ini, "/data/\xF0\x9F\xA6\x89.OWL");
    EXPECT_FALSE(update.message.empty());
    EXPECT_EQ(update.list, (std::vector<std::string>{"/data/結果.OWL", "/old.OWL"}));
    EXPECT_EQ(owltest::readFile(ini), text);

    update = forgetRecentFile(ini, "/old.OWL");
    EXPECT_EQ(update.list, (std::vector<std::string>{"/data/結果.OWL"}));

    // The settings written at exit keep the list.
    AppState state;
    state.setProgramFolder(dir.path() + "/");
    state.SettingsPath = ini;
    state.SubjectPath = dir.file("PATIENT.INF");
    loadSettings(state);
    ASSERT_TRUE(saveSettings(state).ok());
    ProfileFile settings(ini);
    settings.load();
    EXPECT_EQ(readRecentFiles(settings), (std::vector<std::string>{"/data/結果.OWL"}));
}

TEST(RecentFiles, AnUnreadableSettingsFileIsNotReplaced)
{
    owltest::TempDir dir;
    const std::string folderInPlace = dir.file("OWLSTEST.INI");
    // A folder in the file's place fails for any user, unlike a file without read permission,
    // which root could still read.
    std::filesystem::create_directory(folderInPlace);
    const RecentFilesUpdate update = rememberRecentFile(folderInPlace, "/a.OWL");
    EXPECT_FALSE(update.write.ok);
    EXPECT_FALSE(update.message.empty());
    EXPECT_TRUE(std::filesystem::is_directory(folderInPlace));
}

TEST(RandomExposureKey, StoredForTheFreeConditionOnly)
{
    owltest::TempDir dir;
    struct Case {
        const char* name;
        int condType;
        bool written;
    };
    for (const Case& c : {Case{"free", 0, true}, Case{"preset", 21, false}}) {
        const std::string ini = dir.file(std::string(c.name) + ".INI");
        owltest::writeFile(ini, "[OWLSINFO]\r\nCondType=" + std::to_string(c.condType) +
                                    "\r\nRandomAppearSw=1\r\n");
        AppState state;
        state.setProgramFolder(dir.path() + "/");
        state.SettingsPath = ini;
        state.SubjectPath = dir.file("PATIENT.INF");
        loadSettings(state);
        EXPECT_EQ(state.Conditions.RandomAppearSw, 1) << c.name; // preset 21 sets it too
        // State and file now differ, 0 against 1. A save that stores the key leaves
        // RandomAppearSw=0 in the file; under preset 21 that text must not appear, since the value
        // comes from the preset.
        state.Conditions.RandomAppearSw = 0;
        ASSERT_TRUE(saveSettings(state).ok());
        const bool cleared = owltest::readFile(ini).find("RandomAppearSw=0") != std::string::npos;
        EXPECT_EQ(cleared, c.written) << c.name;
    }
}

} // namespace
} // namespace owl
