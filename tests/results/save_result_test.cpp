/*
 * Checks how a finished run is saved: saveResult takes a record, a has-result flag and a request,
 * and its report is compared with the files that really appear. The fixture supplies a request
 * that succeeds, and a test changes the one thing it is about, such as the elapsed time, the ID,
 * the folder or the write hooks. Failures must leave neither a result nor a partial file. The last
 * test goes through the overload that fills the request from AppState and writes the flag back.
 */
#include "result_file_fixture.h"

#include "results/result_file_reader.h"
#include "results/save_result.h"
#include "settings/app_state.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/mount.h>
#include <unistd.h>

namespace owl {
namespace {

namespace fs = std::filesystem;
using testing::sampleRecord;

// gtest builds a new fixture object for each test, so changes to the record, the flag or the
// request do not carry over.
class SaveResultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::path(::testing::TempDir()) /
                 ("save_result_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        // The trailing slash is needed because the expected paths are formed by appending the file
        // name to this string.
        m_request.maskFolder = (m_root / "MASKDATA").string() + "/";
        m_request.maskTopName = "PC01";
        m_request.id = "000-0001";
        // The validity check goes by this value and not by the log: the 40 entries of the sample
        // record would by themselves end before two minutes.
        m_request.latestElapsed = 598;
    }
    void TearDown() override { fs::remove_all(m_root); }

    // The walk is recursive and lists subfolders as entries, so a file that ended up deeper shows
    // with a '/' in its name. A missing folder gives an empty list, which alone does not tell
    // whether the folder was made.
    std::vector<std::string> filesIn(const fs::path& folder) const
    {
        std::vector<std::string> names;
        if (fs::exists(folder)) {
            for (const auto& entry : fs::recursive_directory_iterator(folder)) {
                names.push_back(fs::relative(entry.path(), folder).string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_root;
    SaveResultRequest m_request;
    SessionRecord m_record = sampleRecord(40);
    // Passed by reference: saveResult clears it when it declares the run invalid.
    bool m_hasResult = true;
};

TEST_F(SaveResultTest, WritesMaskedFileIntoCreatedMaskFolder)
{
    const SaveResultReport report = saveResult(&m_record, m_hasResult, m_request);
    ASSERT_EQ(report.outcome, SaveOutcome::Written) << report.reason;
    EXPECT_EQ(report.code(), 1);
    EXPECT_EQ(report.path, m_request.maskFolder + "PC01000-0001-2015-07010905.OWL");
    EXPECT_EQ(report.statusKind, kStatusNotice);
    EXPECT_EQ(report.statusText, "検査結果データを" + report.path + "に保存しました。");
    EXPECT_TRUE(m_hasResult);
    // An invalid run has its total time set to 0, so this shows that a successful save leaves the
    // record's conditions alone.
    EXPECT_EQ(m_record.Conditions.TotalTaskTime, 600);
    EXPECT_EQ(filesIn(m_root / "MASKDATA"), std::vector<std::string>{"PC01000-0001-2015-07010905.OWL"});
    const ResultFileReadResult read = readResultFile(report.path);
    ASSERT_TRUE(read.ok) << read.message();
    // The file is read back to show that the masked form was written and that masking left the
    // trial log complete.
    EXPECT_TRUE(read.content.masked);
    EXPECT_EQ(read.content.record.TrialLog, m_record.TrialLog);
}

// The limit is tested at its edge: 119 s is refused and 120 s is already valid.
TEST_F(SaveResultTest, ShortRunsAreDeclaredInvalid)
{
    for (const int elapsed : {119, 120}) {
        // Record and flag are made anew for each turn, because the refused run changes both.
        SessionRecord record = sampleRecord(40);
        bool hasResult = true;
        m_request.latestElapsed = elapsed;
        // Separate IDs give separate file names, so the final listing proves which of the two runs
        // was written.
        m_request.id = "run" + std::to_string(elapsed);
        const SaveResultReport report = saveResult(&record, hasResult, m_request);
        if (elapsed == 119) {
            EXPECT_EQ(report.outcome, SaveOutcome::Invalid);
            // A failed write also has code 0; only the outcome and the status text tell the two
            // apart.
            EXPECT_EQ(report.code(), 0);
            EXPECT_EQ(report.statusText,
                      "検査時間が2分を超えていないのでデータは無効です。保存しませんでした。");
            EXPECT_EQ(report.statusKind, kStatusWarning);
            EXPECT_FALSE(hasResult);
            EXPECT_EQ(record.Conditions.TotalTaskTime, 0);
            EXPECT_EQ(record.TrialLog.size(), 40u); // the log stays
        } else {
            EXPECT_EQ(report.outcome, SaveOutcome::Written);
            EXPECT_TRUE(hasResult);
        }
    }
    EXPECT_EQ(filesIn(m_root / "MASKDATA"), std::vector<std::string>{"PC01run120-2015-07010905.OWL"});
}

// No result, no record and an empty log are three separate reasons for the same answer. The
// request itself is valid, with 598 s elapsed, and not even the mask folder may be created.
TEST_F(SaveResultTest, NothingToSaveChangesNothing)
{
    bool noResult = false;
    EXPECT_EQ(saveResult(&m_record, noResult, m_request).code(), -1);
    EXPECT_EQ(saveResult(nullptr, m_hasResult, m_request).code(), -1);
    SessionRecord empty = sampleRecord(0);
    const SaveResultReport report = saveResult(&empty, m_hasResult, m_request);
    EXPECT_EQ(report.outcome, SaveOutcome::NothingToSave);
    EXPECT_TRUE(report.statusText.empty());
    EXPECT_FALSE(fs::exists(m_root / "MASKDATA"));
}

TEST_F(SaveResultTest, RunsInTheSameMinuteLeaveSeparateFiles)
{
    std::vector<std::string> paths;
    for (int run = 0; run < 3; ++run) {
        // The logs have 10, 11 and 12 entries, so reading a file back shows which run it holds.
        // All three share the sample's start time and therefore ask for the same name.
        SessionRecord record = sampleRecord(10 + run);
        const SaveResultReport report = saveResult(&record, m_hasResult, m_request);
        ASSERT_EQ(report.outcome, SaveOutcome::Written) << report.reason;
        paths.push_back(report.path);
        // The status line names the file actually written, numbered name included.
        EXPECT_EQ(report.statusText, "検査結果データを" + report.path + "に保存しました。");
        EXPECT_EQ(readResultFile(report.path).content.record.TrialLog.size(), 10u + run);
    }
    EXPECT_EQ(filesIn(m_root / "MASKDATA"), (std::vector<std::string>{"PC01000-0001-2015-07010905-2.OWL",
                                                                      "PC01000-0001-2015-07010905-3.OWL",
                                                                      "PC01000-0001-2015-07010905.OWL"}));
    // The first file is untouched by the later runs.
    EXPECT_EQ(readResultFile(paths[0]).content.record.TrialLog.size(), 10u);
}

// The ID becomes part of a file name, so separators and dots in it must not turn into a path.
TEST_F(SaveResultTest, HostileIdsStayInsideTheMaskFolder)
{
    for (const char* id : {"../../x", "a/b", "/etc/passwd", ".."}) {
        m_request.id = id;
        const SaveResultReport report = saveResult(&m_record, m_hasResult, m_request);
        ASSERT_EQ(report.outcome, SaveOutcome::Written) << id << ": " << report.reason;
        EXPECT_EQ(fs::path(report.path).parent_path(), m_root / "MASKDATA") << id;
    }
    // filesIn counts the folder as well, giving 1 + 4 = 5. A file dropped directly into m_root
    // would make it 6, and anything higher up is caught by the parent path check above.
    EXPECT_EQ(filesIn(m_root).size(), 5u); // the folder and its four files, nothing beside them
    for (const std::string& name : filesIn(m_root / "MASKDATA")) {
        EXPECT_EQ(name.find('/'), std::string::npos) << name;
    }
}

TEST_F(SaveResultTest, InjectedWriteFailureLeavesNoFile)
{
    // The hook passes bytes on to the real file until 40 000 are written, then reports a full
    // disk. This leaves a half-written file for the writer to clean up.
    AtomicFileHooks hooks;
    long written = 0;
    hooks.write = [&written](int fd, const char* data, std::size_t size) -> long {
        // The disk fills after the first 40 000 bytes.
        if (written >= 40000) {
            errno = ENOSPC;
            return -1;
        }
        // Clipping the size makes the call return a short count. A writer handing over 79 872
        // bytes at once gets 40 000 back, has to continue with the rest, and meets ENOSPC on the
        // next call.
        const long n =
            ::write(fd, data, std::min<std::size_t>(size, 40000 - static_cast<std::size_t>(written)));
        written += n;
        return n;
    };
    m_request.hooks = &hooks;
    const SaveResultReport report = saveResult(&m_record, m_hasResult, m_request);
    EXPECT_EQ(report.outcome, SaveOutcome::Failed);
    EXPECT_EQ(report.code(), 0);
    EXPECT_EQ(report.statusText, "測定結果の保存に失敗しました.");
    EXPECT_EQ(report.statusKind, kStatusWarning);
    EXPECT_FALSE(report.reason.empty());
    // The listing takes in every name, so a leftover temporary file would fail this as well as a
    // partial result.
    EXPECT_TRUE(filesIn(m_root / "MASKDATA").empty());
}

// All writes succeed here, yet without fsync the data may not have reached the disk, so the run
// must not be reported as saved and the file must go.
TEST_F(SaveResultTest, FailedFsyncIsAFailure)
{
    AtomicFileHooks hooks;
    hooks.fsync = [](int) {
        errno = EIO;
        return -1;
    };
    m_request.hooks = &hooks;
    EXPECT_EQ(saveResult(&m_record, m_hasResult, m_request).outcome, SaveOutcome::Failed);
    EXPECT_TRUE(filesIn(m_root / "MASKDATA").empty());
}

TEST_F(SaveResultTest, FullDiskLeavesNoPartialFile)
{
    const fs::path disk = m_root / "tiny";
    fs::create_directories(disk);
    // Mounting needs privileges that ordinary test runs lack, so the test is skipped there. The
    // injected failure above covers the same path without a mount.
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    }
    m_request.maskFolder = (disk / "MASKDATA").string();
    const SaveResultReport report = saveResult(&m_record, m_hasResult, m_request); // 79 872 bytes > 64 KiB
    // Listed before the unmount, since the contents of a tmpfs vanish with it. The checks wait
    // until after the unmount, so that a failed one cannot leave the mount in the way of TearDown.
    const std::vector<std::string> left = filesIn(disk / "MASKDATA");
    ::umount(disk.c_str());
    EXPECT_EQ(report.outcome, SaveOutcome::Failed);
    EXPECT_EQ(report.statusText, "測定結果の保存に失敗しました.");
    EXPECT_NE(report.reason.find(std::strerror(ENOSPC)), std::string::npos) << report.reason;
    EXPECT_TRUE(left.empty());
}

TEST_F(SaveResultTest, MaskFolderThatCannotBeMadeIsAFailure)
{
    fs::create_directories(m_root);
    {
        std::ofstream(m_root / "file") << "x";
    }
    // A regular file stands where a parent folder is needed. Unlike missing permissions, this
    // stops the folder from being created even when the tests run as root.
    m_request.maskFolder = (m_root / "file" / "MASKDATA").string();
    const SaveResultReport report = saveResult(&m_record, m_hasResult, m_request);
    EXPECT_EQ(report.outcome, SaveOutcome::Failed);
    EXPECT_EQ(report.statusKind, kStatusWarning);
}

// The overload builds the name from the state's own fields, LAB and S9, and takes the elapsed
// seconds as its last argument.
TEST_F(SaveResultTest, AppStateFormTakesItsFieldsAndClearsHasResult)
{
    AppState state;
    state.setProgramFolder(m_root.string());
    state.MaskTopName = "LAB";
    state.Subject.ID = "S9";
    state.HasResult = 1;
    const SaveResultReport written = saveResult(state, &m_record, 300);
    EXPECT_EQ(written.path, state.MaskFolder + "LABS9-2015-07010905.OWL");
    EXPECT_EQ(state.HasResult, 1);
    // HasResult is still 1, so it is the practice flag alone that keeps the second call from
    // saving.
    state.PracticeRun = 1;
    EXPECT_EQ(saveResult(state, &m_record, 300).outcome, SaveOutcome::NothingToSave);
    state.PracticeRun = 0;
    // One entry means the practice run added no numbered second file.
    EXPECT_EQ(std::distance(fs::directory_iterator(state.MaskFolder), fs::directory_iterator()), 1);
    // 60 s is below the limit. The practice flag had to be cleared first, or the call would end as
    // nothing to save and leave HasResult set.
    const SaveResultReport invalid = saveResult(state, &m_record, 60);
    EXPECT_EQ(invalid.outcome, SaveOutcome::Invalid);
    EXPECT_EQ(state.HasResult, 0);
}

} // namespace
} // namespace owl
