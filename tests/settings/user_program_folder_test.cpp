/*
 * Checks which folder the program works in: the one it was started from, or a per-user folder
 * filled from it. InstalledTree lays out a miniature installation and a home path below one
 * temporary folder. The tests adjust that tree, call settleUserProgramFolder and compare the
 * returned record with what is on disk. perUserProgramFolder is tested apart, since it only turns
 * two given strings into a path.
 */
#include "settings/user_program_folder.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;
using owl::settleUserProgramFolder;
using owl::UserProgramFolder;

namespace {

void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read(const fs::path& path)
{
    return owltest::readFile(path.string());
}

// A small installed tree: executables in the root, defaults, an image, a sound, the manual.
struct InstalledTree {
    // Must stay the first member: root and home are built from its path, and members are
    // initialised in the order of declaration.
    owltest::TempDir dir;
    fs::path root = fs::path(dir.path()) / "lib/owlwatch";
    // Not created by the constructor, so a test can tell whether settling made it.
    fs::path home = fs::path(dir.path()) / "home/.local/share/owlwatch";

    InstalledTree()
    {
        writeFile(root / "owlwatch", "ELF");
        writeFile(root / "COND/DEFAULT/OWLSTEST.INI", "[OWLSINFO]\r\nCondType=1\r\n");
        writeFile(root / "COND/DEFAULT/PATIENT.INF", "[BASE]\r\n");
        writeFile(root / "COND/DEFAULT00.BMP", "BM-blank");
        writeFile(root / "COND/WAV/1.WAV", "RIFF-1");
        writeFile(root / "COND/qsupport.ini", "[OWLWATCHMAIN]\r\n");
        writeFile(root / "HELP/OWLWATCH.PDF", "%PDF-1");
        fs::create_directories(root / "MASKDATA");
    }
    // The marker holds a folder's path. The tree counts as installed when that path is its own;
    // with another path in it the tree is treated as portable.
    void markInstalled(const std::string& where) { writeFile(root / owl::kInstalledMarker, where + "\n"); }
};

bool contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

// The first value counts only as an absolute path and gets owlwatch appended. Otherwise an
// absolute home gets .local/share/owlwatch: "data" with "/home/me" gives
// /home/me/.local/share/owlwatch. With neither usable the result is empty.
TEST(UserProgramFolder, PerUserPathFollowsXdgDataHomeThenHome)
{
    struct Case {
        const char* name;
        const char* xdg;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"xdg", "/data/me", "/home/me", "/data/me/owlwatch"},
        {"xdg trailing slash", "/data/me/", "/home/me", "/data/me/owlwatch"},
        {"relative xdg ignored", "data", "/home/me", "/home/me/.local/share/owlwatch"},
        {"empty xdg", "", "/home/me", "/home/me/.local/share/owlwatch"},
        {"home only", nullptr, "/home/me", "/home/me/.local/share/owlwatch"},
        {"nothing usable", nullptr, "relative", ""},
        {"nothing", nullptr, nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(owl::perUserProgramFolder(c.xdg, c.home), c.expected) << c.name;
}

TEST(UserProgramFolder, WritablePortableFolderIsUsedAsItIs)
{
    InstalledTree tree;
    // The slash added here must be gone from the returned root.
    const UserProgramFolder r = settleUserProgramFolder(tree.root.string() + "/", tree.home.string());
    EXPECT_EQ(r.root, tree.root.string());
    EXPECT_FALSE(r.perUser);
    EXPECT_TRUE(r.copied.empty());
    EXPECT_TRUE(r.notice.empty());
    EXPECT_FALSE(fs::exists(tree.home));
}

TEST(UserProgramFolder, CopyOfAnInstalledFolderElsewhereStaysPortable)
{
    InstalledTree tree;
    // Names a folder other than the tree's own, as after copying an installed tree somewhere else.
    tree.markInstalled("/usr/lib/owlwatch");
    const UserProgramFolder r = settleUserProgramFolder(tree.root.string(), tree.home.string());
    EXPECT_FALSE(r.perUser);
    EXPECT_EQ(r.root, tree.root.string());
}

TEST(UserProgramFolder, FirstStartOfAnInstalledCopyFillsThePerUserFolder)
{
    InstalledTree tree;
    // The marker alone decides here: the tree is writable, yet it must be treated as installed.
    tree.markInstalled(tree.root.string());
    const UserProgramFolder r = settleUserProgramFolder(tree.root.string(), tree.home.string());
    ASSERT_TRUE(r.perUser);
    EXPECT_TRUE(r.created);
    EXPECT_EQ(r.root, tree.home.string());
    // The message part runs only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(r.failed.empty()) << r.failed.front();
    EXPECT_NE(r.notice.find(tree.home.string()), std::string::npos);
    for (const char* rel : {"COND/DEFAULT/OWLSTEST.INI", "COND/DEFAULT/PATIENT.INF", "COND/DEFAULT00.BMP",
                            "COND/WAV/1.WAV", "COND/qsupport.ini", "HELP/OWLWATCH.PDF"}) {
        EXPECT_EQ(read(tree.home / rel), read(tree.root / rel)) << rel;
        EXPECT_TRUE(contains(r.copied, rel)) << rel;
    }
    // MASKDATA is empty in the tree and has to arrive as a folder all the same; DATA is not in the
    // tree, so settling must make it.
    EXPECT_TRUE(fs::is_directory(tree.home / "MASKDATA"));
    EXPECT_TRUE(fs::is_directory(tree.home / "DATA"));
    EXPECT_FALSE(fs::exists(tree.home / "owlwatch")) << "executables stay where they are";
    EXPECT_FALSE(fs::exists(tree.home / owl::kInstalledMarker));
    // The mask drops bits such as set-group-id, which a new folder can inherit from its parent;
    // what remains must be 0700.
    EXPECT_EQ(fs::status(tree.home).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(UserProgramFolder, LaterStartsKeepTheUsersFilesAndFollowNewDefaultsAndManual)
{
    InstalledTree tree;
    tree.markInstalled(tree.root.string());
    // This first start fills the per-user folder; the call further down is the later start under
    // test.
    ASSERT_TRUE(settleUserProgramFolder(tree.root.string(), tree.home.string()).perUser);

    // The user's own image, settings and results; a sound the user deleted; a newer package.
    writeFile(tree.home / "COND/DEFAULT00.BMP", "BM-my-own");
    writeFile(tree.home / "COND/OWLSTEST.INI", "[OWLSINFO]\r\nCondType=0\r\n");
    writeFile(tree.home / "MASKDATA/PC01000-0001-2015-07010905.OWL", "QOWLSDAT");
    fs::remove(tree.home / "COND/WAV/1.WAV");
    // As long as the text it replaces, like the new OWLSTEST.INI in the next line, so comparing
    // sizes alone would miss both changes.
    writeFile(tree.root / "HELP/OWLWATCH.PDF", "%PDF-2");
    writeFile(tree.root / "COND/DEFAULT/OWLSTEST.INI", "[OWLSINFO]\r\nCondType=2\r\n");
    writeFile(tree.root / "COND/DEFAULT00.BMP", "BM-new-blank");

    const UserProgramFolder r = settleUserProgramFolder(tree.root.string(), tree.home.string());
    ASSERT_TRUE(r.perUser);
    EXPECT_FALSE(r.created);
    EXPECT_TRUE(r.notice.empty()) << r.notice;
    EXPECT_EQ(read(tree.home / "COND/DEFAULT00.BMP"), "BM-my-own");
    EXPECT_EQ(read(tree.home / "COND/OWLSTEST.INI"), "[OWLSINFO]\r\nCondType=0\r\n");
    EXPECT_EQ(read(tree.home / "MASKDATA/PC01000-0001-2015-07010905.OWL"), "QOWLSDAT");
    EXPECT_EQ(read(tree.home / "COND/WAV/1.WAV"), "RIFF-1");
    EXPECT_EQ(read(tree.home / "HELP/OWLWATCH.PDF"), "%PDF-2");
    EXPECT_EQ(read(tree.home / "COND/DEFAULT/OWLSTEST.INI"), "[OWLSINFO]\r\nCondType=2\r\n");
    // The three are the deleted sound, which was missing, and the changed manual and
    // COND/DEFAULT/OWLSTEST.INI. DEFAULT00.BMP changed in the package too, but the user's own
    // image stays.
    EXPECT_EQ(r.copied.size(), 3u);
}

TEST(UserProgramFolder, UnusablePerUserFolderFallsBackToTheInstalledOneAndSaysWhy)
{
    InstalledTree tree;
    tree.markInstalled(tree.root.string());
    // A plain file at this path makes creating the folder fail for root as well, which taking away
    // permissions would not.
    writeFile(tree.home, "a file where the folder should be");
    const UserProgramFolder r = settleUserProgramFolder(tree.root.string(), tree.home.string());
    EXPECT_FALSE(r.perUser);
    EXPECT_EQ(r.root, tree.root.string());
    ASSERT_FALSE(r.failed.empty());
    EXPECT_FALSE(r.notice.empty());
}

TEST(UserProgramFolder, FolderTheUserCannotWriteNeedsThePerUserFolder)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root can write to any folder; the marker case above covers the copy";
    InstalledTree tree;
    // Only COND loses its write permission and no marker is set. The tree's root stays writable,
    // so needsPerUserFolder has to look below it to notice.
    fs::permissions(tree.root / "COND", fs::perms::owner_read | fs::perms::owner_exec,
                    fs::perm_options::replace);
    EXPECT_TRUE(owl::needsPerUserFolder(tree.root.string()));
    const UserProgramFolder r = settleUserProgramFolder(tree.root.string(), tree.home.string());
    // Restored before the checks: without write permission on COND, TempDir could not delete the
    // files in it, and its destructor would silently leave the tree behind.
    fs::permissions(tree.root / "COND", fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_TRUE(r.perUser);
    EXPECT_EQ(read(tree.home / "COND/DEFAULT00.BMP"), "BM-blank");
}
