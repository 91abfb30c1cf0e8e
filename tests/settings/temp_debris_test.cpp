#include "temp_dir.h"

#include "settings/atomic_file.h"
#include "settings/temp_debris.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace owl {
namespace {

// The owners' rules as the program gives them: a result file's name rule, the two settings files.
bool maskName(std::string_view name)
{
    return name.starts_with("PC01") && name.ends_with(".OWL");
}

bool condName(std::string_view name)
{
    return name == "OWLSTEST.INI" || name == "PATIENT.INF";
}

TEST(TempDebris, OnlyTheProgramsOwnTemporaryNamesAreDebris)
{
    const struct {
        const char* name;
        bool (*own)(std::string_view);
        bool debris;
    } cases[] = {
        {"PC01A-2015-07010905.OWL.tmpAb3xYz", maskName, true},
        {"PC01A-2015-07010905.OWL", maskName, false},
        {"PC01A-2015-07010905.OWL.tmpAb3xY", maskName, false},  // five characters
        {"PC01A-2015-07010905.OWL.tmpAb3xY!", maskName, false}, // not from mkostemp
        {"notes.txt.tmpAb3xYz", maskName, false},               // not a file of ours
        {"notes.OWL.tmpAb3xYz", maskName, false},               // not a name the program gives
        {".OWL.tmpAb3xYz", maskName, false},
        {".PC01A.OWL.journal", maskName, false},
        {"OWLSTEST.INI.tmpQwErTy", condName, true},
        {"OLD-OWLSTEST.INI.tmpQwErTy", condName, false},
        {".owlwatch-copy-123456.tmp", condName, true},
        {".owlwatch-copy-12a.tmp", condName, false},
        {"OWLSTEST.INI", condName, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isTemporaryDebris(c.name, c.own), c.debris) << c.name;
    }
}

timespec now()
{
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

TEST(TempDebris, LeftoversAreRemovedAndNothingElse)
{
    owltest::TempDir dir;
    // A temporary file exactly as a save makes it, left behind as by a kill.
    AtomicFile save(dir.file("PC01A-2015-07010905.OWL"));
    ASSERT_TRUE(save.open());
    const std::string left = std::filesystem::path(save.tempPath()).filename().string();
    ASSERT_TRUE(std::filesystem::copy_file(save.tempPath(), dir.file(left + "-copy")));
    std::filesystem::rename(save.tempPath(), dir.file("kept"));
    std::filesystem::rename(dir.file("kept"), dir.file(left));
    owltest::writeFile(dir.file("PC01B-2015-07010905.OWL"), "a result");
    owltest::writeFile(dir.file("other.tmpAb3xYz"), "someone else's");
    ASSERT_EQ(::symlink("/etc/hostname", dir.file("PC01C.OWL.tmpLinkAb").c_str()), 0);

    // Files changed after the lock was taken belong to a save that may still be running.
    const timespec lockedAt = now();
    const timespec earlier{lockedAt.tv_sec - 60, 0};
    const std::string fresh = "PC01D-2015-07010905.OWL.tmpFr3shX";
    owltest::writeFile(dir.file(fresh), "a save under way");
    const auto setChanged = [&](const std::string& name, time_t at) {
        const timespec times[2] = {{0, UTIME_OMIT}, {at, 0}};
        return ::utimensat(AT_FDCWD, dir.file(name).c_str(), times, 0) == 0;
    };
    ASSERT_TRUE(setChanged(fresh, lockedAt.tv_sec + 1));
    ASSERT_TRUE(setChanged(left, lockedAt.tv_sec - 10));
    EXPECT_TRUE(removeTemporaryDebris(dir.path(), maskName, earlier).empty()) << "all newer than the lock";

    EXPECT_EQ(removeTemporaryDebris(dir.path(), maskName, lockedAt), std::vector<std::string>{left});
    EXPECT_FALSE(std::filesystem::exists(dir.file(left)));
    for (const std::string& kept :
         {std::string("PC01B-2015-07010905.OWL"), std::string("other.tmpAb3xYz"), fresh}) {
        EXPECT_TRUE(std::filesystem::exists(dir.file(kept))) << kept;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("PC01C.OWL.tmpLinkAb")));
    save.abandon();
}

} // namespace
} // namespace owl
