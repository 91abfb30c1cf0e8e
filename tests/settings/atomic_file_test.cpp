/*
 * Checks that a file is replaced as a whole or not at all. Successful writes, injected write and
 * fsync errors, a full tmpfs, refused overwrites and symbolic links are tried through
 * writeFileAtomically, and the stepwise open, write, commit order through AtomicFile. After a
 * failure the tests read the old contents back and count the folder's entries, since a leftover
 * temporary file would show up as one entry too many.
 */
#include "settings/atomic_file.h"

#include "settings/temp_dir.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace owl {
namespace {

using owltest::readFile;
using owltest::TempDir;
using owltest::writeFile;

// Counts the direct children of the folder, hidden names and links included, so a temporary file
// is noticed whatever it is called.
std::size_t entriesIn(const std::string& folder)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

TEST(AtomicFile, WritesAndReplaces)
{
    TempDir dir;
    const std::string path = dir.file("a.ini");
    ASSERT_TRUE(writeFileAtomically(path, "one"));
    EXPECT_EQ(readFile(path), "one");
    ASSERT_TRUE(writeFileAtomically(path, "two"));
    EXPECT_EQ(readFile(path), "two");
    EXPECT_EQ(entriesIn(dir.path()), 1u) << "no temporary file is left behind";
}

TEST(AtomicFile, KeepsPermissionsOfTheOldFile)
{
    TempDir dir;
    const std::string path = dir.file("a.ini");
    writeFile(path, "old");
    ::chmod(path.c_str(), 0600);
    ASSERT_TRUE(writeFileAtomically(path, "new"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky
    // bits, so the value can be compared with 0600 directly.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(AtomicFile, FailedWriteLeavesTheOldFileAndReportsErrno)
{
    struct Case {
        const char* name;
        AtomicFileHooks hooks;
        int error;
    };
    int calls = 0;
    const Case cases[] = {
        {"disk full on first write",
         {[](int, const char*, std::size_t) -> long {
              errno = ENOSPC;
              return -1;
          },
          {},
          {}},
         ENOSPC},
        {"short writes then an I/O error",
         {[&calls](int, const char*, std::size_t) -> long {
              // The first two calls report one byte written and the third fails. Of the 12 bytes
              // of "new contents" 10 are still to go by then, so the error is reached only if the
              // writer goes on after a short write.
              if (++calls > 2) {
                  errno = EIO;
                  return -1;
              }
              return 1;
          },
          {},
          {}},
         EIO},
        {"fsync fails",
         {{},
          [](int) {
              errno = EIO;
              return -1;
          },
          {}},
         EIO},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("a.ini");
        writeFile(path, "old contents");
        // The hook holds a reference to this one counter, so it has to be back at 0 before a row
        // runs.
        calls = 0;
        const WriteResult r = writeFileAtomically(path, "new contents", CommitMode::Replace, &c.hooks);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_NE(r.message.find(std::strerror(c.error)), std::string::npos) << c.name << ": " << r.message;
        EXPECT_EQ(readFile(path), "old contents") << c.name;
        EXPECT_EQ(entriesIn(dir.path()), 1u) << c.name;
    }
}

TEST(AtomicFile, StreamingWritesAndAbandon)
{
    TempDir dir;
    const std::string path = dir.file("r.owl");
    {
        // The inner scope ends the object's life before the file is read, so the check sees what
        // is left after the destructor has run too.
        AtomicFile file(path);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("ab"));
        ASSERT_TRUE(file.write("cd"));
        EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is visible before commit";
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(readFile(path), "abcd");
    {
        // This time the target already exists. Dropping the object without commit must discard
        // "zz" and remove its temporary file, leaving "abcd" as the single entry.
        AtomicFile file(path);
        ASSERT_TRUE(file.open());
        ASSERT_TRUE(file.write("zz"));
        // Destroyed without commit.
    }
    EXPECT_EQ(readFile(path), "abcd");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(AtomicFile, NoReplaceRefusesAnExistingFile)
{
    TempDir dir;
    const std::string path = dir.file("r.owl");
    ASSERT_TRUE(writeFileAtomically(path, "first", CommitMode::NoReplace));
    // The same call succeeded a moment ago because nothing stood at the path. Now it must fail
    // with EEXIST instead of replacing the file.
    const WriteResult r = writeFileAtomically(path, "second", CommitMode::NoReplace);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, EEXIST);
    EXPECT_EQ(readFile(path), "first");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(AtomicFile, MissingFolderIsReported)
{
    TempDir dir;
    const WriteResult r = writeFileAtomically(dir.file("no/such/a.ini"), "x");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, ENOENT);
}

// A real full disk: a 64 KiB tmpfs. Needs root; skipped elsewhere.
TEST(AtomicFile, RealFullDiskLeavesTheOldFile)
{
    TempDir dir;
    const std::string mountPoint = dir.file("tiny");
    std::filesystem::create_directory(mountPoint);
    // The root check comes first, so mount is not attempted by other users. GTEST_SKIP leaves the
    // test at once, before anything is written to the folder.
    if (::geteuid() != 0 || ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    const std::string path = mountPoint + "/a.ini";
    {
        const WriteResult small = writeFileAtomically(path, std::string(1000, 'o'));
        EXPECT_TRUE(small.ok) << small.message;
        // 1000 bytes fit into the 64 KiB mount, 200 KiB cannot, so the kernel itself reports
        // ENOSPC here, without a hook.
        const WriteResult big = writeFileAtomically(path, std::string(200 * 1024, 'n'));
        EXPECT_FALSE(big.ok);
        EXPECT_EQ(big.error, ENOSPC) << big.message;
        EXPECT_EQ(readFile(path), std::string(1000, 'o'));
        EXPECT_EQ(entriesIn(mountPoint), 1u);
    }
    ::umount(mountPoint.c_str());
}

TEST(AtomicFile, ASymbolicLinkIsNeitherReplacedNorWrittenThrough)
{
    TempDir dir;
    const std::string target = dir.file("target");
    writeFile(target, "old");
    const std::string link = dir.file("link");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    for (CommitMode mode : {CommitMode::Replace, CommitMode::NoReplace}) {
        // A link gives ELOOP in both modes, also under NoReplace, where an existing ordinary file
        // gives EEXIST.
        const WriteResult r = writeFileAtomically(link, "new", mode);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, ELOOP);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(target), "old");
    // The two entries are the target and the link.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2)
        << "no temporary file left";
}

} // namespace
} // namespace owl
