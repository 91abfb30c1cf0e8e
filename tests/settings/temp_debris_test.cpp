/*
 * Checks which file names count as leftovers of an interrupted save, and that sweeping a folder
 * deletes just those. The first test hands plain names to isTemporaryDebris and needs no files.
 * The second makes a real leftover with AtomicFile and runs removeTemporaryDebris over a folder
 * that also holds a result, a foreign file and a symbolic link.
 */
#include "temp_dir.h"

#include "settings/atomic_file.h"
#include "settings/temp_debris.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace owl {
namespace {

const std::vector<std::string> kMaskEndings = {".OWL"};

TEST(TempDebris, OnlyTheProgramsOwnTemporaryNamesAreDebris)
{
    const std::vector<std::string> ini = {"OWLSTEST.INI", "PATIENT.INF"};
    // The endings are held by reference, so both lists must outlive this table.
    const struct {
        const char* name;
        const std::vector<std::string>& endings;
        bool debris;
    } cases[] = {
        {"PC01A-2015-07010905.OWL.tmpAb3xYz", kMaskEndings, true},
        {"PC01A-2015-07010905.owl.tmp000000", kMaskEndings, true},
        {"PC01A-2015-07010905.OWL", kMaskEndings, false},
        {"PC01A-2015-07010905.OWL.tmpAb3xY", kMaskEndings, false},  // five characters
        {"PC01A-2015-07010905.OWL.tmpAb3xY!", kMaskEndings, false}, // not from mkostemp
        {"notes.txt.tmpAb3xYz", kMaskEndings, false},               // not a file of ours
        {".OWL.tmpAb3xYz", kMaskEndings, true},
        {".PC01A.OWL.journal", kMaskEndings, false},
        {"OWLSTEST.INI.tmpQwErTy", ini, true},
        {"patient.inf.tmpQwErTy", ini, true},
        {"OLD-OWLSTEST.INI.tmpQwErTy", ini, true},
        {".owlwatch-copy-123456.tmp", ini, true},
        {".owlwatch-copy-12a.tmp", ini, false},
        {"OWLSTEST.INI", ini, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isTemporaryDebris(c.name, c.endings), c.debris) << c.name;
    }
}

TEST(TempDebris, LeftoversAreRemovedAndNothingElse)
{
    owltest::TempDir dir;
    // A temporary file exactly as a save makes it, left behind as by a kill.
    AtomicFile save(dir.file("PC01A-2015-07010905.OWL"));
    ASSERT_TRUE(save.open());
    const std::string left = std::filesystem::path(save.tempPath()).filename().string();
    // With -copy added the name no longer ends in .tmp and six characters, so the sweep's list
    // must leave it out.
    ASSERT_TRUE(std::filesystem::copy_file(save.tempPath(), dir.file(left + "-copy")));
    std::filesystem::rename(save.tempPath(), dir.file("kept"));
    std::filesystem::rename(dir.file("kept"), dir.file(left));
    owltest::writeFile(dir.file("PC01B-2015-07010905.OWL"), "a result");
    owltest::writeFile(dir.file("other.tmpAb3xYz"), "someone else's");
    // The link's name fits the pattern, .OWL.tmp and the six characters LinkAb, so only its being
    // a link can save it.
    ASSERT_EQ(::symlink("/etc/hostname", dir.file("PC01C.OWL.tmpLinkAb").c_str()), 0);

    EXPECT_EQ(removeTemporaryDebris(dir.path(), kMaskEndings), std::vector<std::string>{left});
    EXPECT_FALSE(std::filesystem::exists(dir.file(left)));
    for (const char* kept : {"PC01B-2015-07010905.OWL", "other.tmpAb3xYz"}) {
        EXPECT_TRUE(std::filesystem::exists(dir.file(kept))) << kept;
    }
    // is_symlink looks at the link itself, where exists would follow it to its target.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("PC01C.OWL.tmpLinkAb")));
    // Called after the checks, so that it cannot be what removed the leftover.
    save.abandon();
}

} // namespace
} // namespace owl
