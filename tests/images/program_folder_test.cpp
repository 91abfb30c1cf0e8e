/*
 * Checks how the program's paths are derived from a root folder and how missing settings files are
 * filled in from COND/DEFAULT. Most tests build a small tree in a temporary folder, create a
 * ProgramFolder on it, and compare the returned paths, the copy report and the files on disk.
 * Existing files must stay untouched, and names that differ only in case must lead to what is
 * already there.
 */
#include "settings/program_folder.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using owl::ProgramFolder;

// An ofstream doesn't create folders, so the parents are made first. The unnamed stream closes at
// the end of its statement, so the text is on file before the caller goes on.
void writeText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A missing file reads as an empty string, so comparing with expected text also shows that the
// file exists.
std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ProgramFolder, PathsBuiltFromTheRoot)
{
    // The trailing slash is dropped from the root, and since the folder doesn't exist, the names
    // keep the case they are built with.
    const ProgramFolder folder("/nowhere/owlwatch/");
    EXPECT_EQ(folder.root(), "/nowhere/owlwatch");
    EXPECT_EQ(folder.settingsFile(), "/nowhere/owlwatch/COND/OWLSTEST.INI");
    EXPECT_EQ(folder.subjectFile(), "/nowhere/owlwatch/COND/PATIENT.INF");
    EXPECT_EQ(folder.conditionFolder(), "/nowhere/owlwatch/COND/");
    EXPECT_EQ(folder.soundFolder(), "/nowhere/owlwatch/COND/WAV/");
    EXPECT_EQ(folder.maskFolder(), "/nowhere/owlwatch/MASKDATA/");
    EXPECT_EQ(folder.dataFolder(), "/nowhere/owlwatch/DATA/");
    EXPECT_EQ(folder.helpFile(), "/nowhere/owlwatch/HELP/OWLWATCH.HLP");
    EXPECT_EQ(folder.helpDocument(), ""); // emptied when the PDF does not exist
    EXPECT_EQ(folder.defaultBmpPath(), "/nowhere/owlwatch/COND/DEFAULT00.BMP");
    EXPECT_FALSE(ProgramFolder::ofExecutable().root().empty());
}

TEST(ProgramFolder, CopiesOnlyMissingDefaults)
{
    owltest::TempDir dir;
    writeText(dir.path() / "COND/DEFAULT/OWLSTEST.INI", "[OWLSINFO]\nCondType=1\n");
    writeText(dir.path() / "COND/DEFAULT/PATIENT.INF", "[BASE]\nID=000-0001\n");
    // The subject file is already there with other text, so only the settings file is missing.
    writeText(dir.path() / "COND/PATIENT.INF", "[BASE]\nID=kept\n");
    const ProgramFolder folder(dir.path().string());

    const ProgramFolder::CopyReport report = folder.copyMissingDefaults();
    // The report lists destinations, not the defaults they came from.
    EXPECT_EQ(report.copied, std::vector<std::string>{folder.settingsFile()});
    EXPECT_TRUE(report.failed.empty());
    EXPECT_EQ(readText(dir.path() / "COND/OWLSTEST.INI"), "[OWLSINFO]\nCondType=1\n");
    EXPECT_EQ(readText(dir.path() / "COND/PATIENT.INF"), "[BASE]\nID=kept\n");
    // No temporary file is left behind.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path() / "COND")) {
        ++files;
    }
    // The DEFAULT folder and the two INI and INF files; a leftover would make four.
    EXPECT_EQ(files, 3);

    // A second start finds both files and copies nothing.
    EXPECT_TRUE(folder.copyMissingDefaults().copied.empty());
}

TEST(ProgramFolder, MissingDefaultIsReportedAndCreatesNothing)
{
    owltest::TempDir dir;
    fs::create_directories(dir.path() / "COND");
    const ProgramFolder::CopyReport report = ProgramFolder(dir.path().string()).copyMissingDefaults();
    EXPECT_TRUE(report.copied.empty());
    // One failure for each of the two files that have no default.
    ASSERT_EQ(report.failed.size(), 2u);
    EXPECT_FALSE(fs::exists(dir.path() / "COND/OWLSTEST.INI"));
    EXPECT_TRUE(fs::is_empty(dir.path() / "COND"));
}

TEST(ProgramFolder, FilesAreFoundWhenTheirCaseDiffers)
{
    owltest::TempDir dir;
    writeText(dir.path() / "cond/Default/owlstest.ini", "lower");
    writeText(dir.path() / "cond/PATIENT.INF", "upper");
    const ProgramFolder folder(dir.path().string());
    const std::string root = dir.path().string();

    EXPECT_EQ(folder.defaultSettingsFile(), root + "/cond/Default/owlstest.ini");
    EXPECT_EQ(folder.subjectFile(), root + "/cond/PATIENT.INF");
    // A file that does not exist yet goes into the folder that does.
    EXPECT_EQ(folder.settingsFile(), root + "/cond/OWLSTEST.INI");
    // WAV doesn't exist, so it keeps its own case after the folder that was found.
    EXPECT_EQ(folder.soundFolder(), root + "/cond/WAV/");
    EXPECT_EQ(ProgramFolder::resolveCase(root + "/nothing/here.txt"), root + "/nothing/here.txt");

    const ProgramFolder::CopyReport report = folder.copyMissingDefaults();
    // The copy lands in the existing cond, not in a new COND beside it, and PATIENT.INF is left
    // out because it is present.
    EXPECT_EQ(report.copied, std::vector<std::string>{root + "/cond/OWLSTEST.INI"});
    EXPECT_EQ(readText(root + "/cond/OWLSTEST.INI"), "lower");
}

} // namespace
