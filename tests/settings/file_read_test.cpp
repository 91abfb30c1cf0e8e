/*
 * Checks that readFileSafely returns the bytes of ordinary files and refuses anything else with a
 * specific ReadFailure. One test runs through a set of hostile paths, such as fifos, devices and
 * other users' links, and expects a prompt refusal with no bytes. The others cover the exact size
 * limit, the link rules, missing paths and files whose declared size is 0.
 */
#include "settings/file_read.h"

#include "support/hostile_files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <map>

namespace owl {
namespace {

using owltest::TempDir;

TEST(FileRead, HostileFilesAreRefusedAtOnceWithTheirReason)
{
    // The keys must match the names from hostileFiles: a name without an entry makes at() throw
    // and the test fail.
    const std::map<std::string, ReadFailure> expected = {
        {"fifo", ReadFailure::Fifo},
        {"link to a fifo", ReadFailure::Fifo},
        {"directory", ReadFailure::Directory},
        // Root owns /dev/zero: for root the link is its own and the device is refused as such.
        {"link to an endless device", ::geteuid() == 0 ? ReadFailure::Device : ReadFailure::ForeignLink},
        {"oversize", ReadFailure::TooLarge},
        {"link to another user's file", ReadFailure::ForeignLink},
        {"link made by another user", ReadFailure::ForeignLink},
    };
    // The size passed is 1001, one more than the limit of 1000 used for reading below.
    for (const owltest::HostileFile& hostile : owltest::hostileFiles(1001, "[A]\nk=1\n")) {
        SCOPED_TRACE(hostile.name);
        TempDir dir;
        const std::string path = dir.file("OWLSTEST.INI");
        if (!hostile.make(path)) {
            std::printf("skipped (this user cannot make it): %s\n", hostile.name);
            continue;
        }
        FileRead r;
        // Opening a fifo for reading normally blocks until a writer appears, so the call runs
        // inside expectPrompt.
        owltest::expectPrompt(hostile.name, [&] { r = readFileSafely(path, 1000); });
        EXPECT_EQ(r.failure, expected.at(hostile.name));
        EXPECT_TRUE(r.bytes.empty());
        EXPECT_FALSE(r.japaneseReason().empty());
        EXPECT_NE(r.error, 0);
    }
}

TEST(FileRead, PlainFilesAndTheUsersOwnLinksAreRead)
{
    TempDir dir;
    const std::string file = dir.file("a.ini");
    owltest::writePlain(file, "[A]\r\nk=1\r\n");
    const std::string link = dir.file("link.ini");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);

    EXPECT_EQ(readFileSafely(file, 100).bytes, "[A]\r\nk=1\r\n");
    EXPECT_EQ(readFileSafely(link, 100).bytes, "[A]\r\nk=1\r\n");
    // The contents are 10 bytes, two lines of 3 characters plus CR LF, so 10 passes and 9 is too
    // small.
    EXPECT_EQ(readFileSafely(file, 10).failure, ReadFailure::None) << "a file of exactly the limit";
    EXPECT_EQ(readFileSafely(file, 9).failure, ReadFailure::TooLarge);
    EXPECT_EQ(readFileSafely(link, 100, LinkRule::Refuse).failure, ReadFailure::Symlink);
    EXPECT_EQ(readFileSafely(dir.file("none"), 100).failure, ReadFailure::Missing);
    // The link itself exists but its target does not, and that counts as Missing.
    ASSERT_EQ(::symlink(dir.file("gone").c_str(), dir.file("dangling").c_str()), 0);
    EXPECT_EQ(readFileSafely(dir.file("dangling"), 100).failure, ReadFailure::Missing);
    EXPECT_EQ(readFileSafely(file + "/x", 100).failure, ReadFailure::Missing) << "a file used as a folder";
}

TEST(FileRead, AFileThatDeclaresNoSizeIsStillReadWithABound)
{
    // Files below /proc report size 0 and then give their bytes: the bound is on what is read.
    const FileRead small = readFileSafely("/proc/self/status", 1 << 20);
    ASSERT_TRUE(small.ok()) << small.reason();
    EXPECT_NE(small.bytes.find("Name:"), std::string::npos);
    // A check of the declared size alone would let this through, since 0 is below 16.
    EXPECT_EQ(readFileSafely("/proc/self/status", 16).failure, ReadFailure::TooLarge);
}

} // namespace
} // namespace owl
