/*
 * Writes result files into a folder of its own and checks which of them findRelatedRuns lists for
 * a current run. The file name tells the subject, while the contents supply the conditions and the
 * exact start. Files of another task, another subject or no readable content lie beside the wanted
 * ones, so that each ground for leaving a file out is met.
 */
#include "results/related_runs.h"

#include "results/result_file_writer.h"
#include "session/session_record_ops.h"
#include "settings/presets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace owl {
namespace {

namespace fs = std::filesystem;

class RelatedRuns : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::path(::testing::TempDir()) / ("related_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // The name and the recorded start are passed separately and nothing here compares them.
    // Changing targetAppear is enough to make it another task.
    std::string write(const std::string& name, StartStamp start, int targetAppear = 500)
    {
        TaskConditions conditions;
        applyPreset(conditions, 2);
        conditions.TargetAppear = targetAppear;
        SubjectInfo subject;
        auto record = createSessionRecord(conditions, subject, start);
        // One hit gives the run a mean hit reaction time, which the test looks for in the analysed
        // result.
        TrialEntry hit;
        hit.Outcome = 2;
        hit.Elapsed = 70;
        hit.TrialNo = 1;
        hit.ReactionTime = 400;
        record->TrialLog.push_back(hit);
        const std::string path = (m_dir / name).string();
        EXPECT_TRUE(writeResultFile(*record, path, true).ok) << name;
        return path;
    }

    fs::path m_dir;
};

TEST_F(RelatedRuns, SameSubjectAndTaskNewestFirst)
{
    const std::string current = write("LAB7S1-2026-03050900.OWL", {2026, 3, 5, 9, 0, 0});
    const std::string january = write("LAB7S1-2026-01050900.OWL", {2026, 1, 5, 9, 0, 0});
    const std::string february = write("LAB7S1-2026-02050900.OWL", {2026, 2, 5, 9, 0, 10});
    // Both February runs start within one minute, so just the seconds inside the files, 40 against
    // 10, can put this one first.
    const std::string sameMinute = write("LAB7S1-2026-02050900-2.OWL", {2026, 2, 5, 9, 0, 40});
    write("LAB7S1-2026-01200900.OWL", {2026, 1, 20, 9, 0, 0}, 200); // other conditions
    write("LAB7S10-2026-01060900.OWL", {2026, 1, 6, 9, 0, 0});      // another subject
    write("LAB7S1.OWL", {2026, 1, 7, 9, 0, 0});                     // a name that tells no subject
    std::ofstream(m_dir / "LAB7S1-2026-01100900.OWL") << "not a result file";

    TaskConditions conditions;
    applyPreset(conditions, 2);
    const RelatedRunsResult related = findRelatedRuns(current, snapshotConditions(conditions));
    EXPECT_TRUE(related.error.empty()) << related.error;
    ASSERT_EQ(related.runs.size(), 3u);
    EXPECT_EQ(related.runs[0].path, sameMinute);
    EXPECT_EQ(related.runs[1].path, february);
    EXPECT_EQ(related.runs[2].path, january);
    // Counts the text file, whose name fits the subject but whose content does not parse.
    EXPECT_EQ(related.unreadable, 1);
    EXPECT_TRUE(related.runs[2].run.measures.HitRtMean);

    // Without a subject in the current name there is nothing to match, which is an error and not
    // an empty list.
    EXPECT_FALSE(
        findRelatedRuns((m_dir / "LAB7S1.OWL").string(), snapshotConditions(conditions)).error.empty());
}

} // namespace
} // namespace owl
