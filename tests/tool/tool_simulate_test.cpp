/*
 * Drives the simulate command, and in one test the job functions behind it, and checks exit codes,
 * messages and the bytes of the result files. Most tests run the tool into a folder under the
 * fixture's directory, take the written path from standard output, and read the file back raw,
 * through the library's reader, or through the report command. Exit code 0 goes with a written
 * file, 1 with a run too short to be valid, and 2 with bad arguments or a failed write.
 */
#include "tool_fixture.h"

#include "results/result_file_reader.h"
#include "settings/cp932.h"
#include "simulation_job.h"

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace tooltest {
namespace {

// Reads a 32-bit little-endian word: bytes B0 04 00 00 give 0x04B0, which is 1200. There is no
// bounds check, so the caller must make sure that offset + 4 lies within the data.
std::uint32_t wordAt(const std::string& bytes, std::size_t offset)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    // The top byte is widened to unsigned first, since shifting a value of 0x80 or more by 24
    // would not fit a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

using SimulateTool = ToolTest;

TEST_F(SimulateTool, SixHundredSecondRunWritesTheWholeMaskedFile)
{
    writeProgramFiles(600);
    const ToolRun run = runTool({"simulate", "--settings", m_settings, "--subject", m_subject, "--seed", "11",
                                 "--start", "2015-07-01 09:05:30", "--out", path("out")});
    ASSERT_EQ(run.code, 0) << run.err;
    // The date part comes from --start down to the minute; the 30 seconds appear only inside the
    // file, at offset 60.
    const std::string written = path("out") + "/LAB7ZQX-4711-2015-07010905.OWL";
    EXPECT_EQ(run.out, written + "\n");
    EXPECT_TRUE(run.err.empty());
    const std::string bytes = readFile(written);
    // 3072 bytes come before the trial blocks, then 2 x 600 blocks of 64 bytes: 3072 + 76800 =
    // 79872. The loops below rely on this size to stay inside the data.
    ASSERT_EQ(bytes.size(), 79872u);

    const owl::ResultFileReadResult read = owl::readResultFile(written);
    ASSERT_TRUE(read.ok) << read.message();
    const owl::SessionRecord& r = read.content.record;
    const std::uint32_t count = wordAt(bytes, 24);
    EXPECT_GT(count, 300u);
    EXPECT_EQ(count, r.TrialLog.size());
    // Offset 20 holds the number of trial blocks, 2 x 600, and offsets 40 to 60 hold the start
    // stamp from year to second. 'F' is compared as a whole word, so the three bytes after it must
    // be zero.
    const struct {
        std::size_t offset;
        std::uint32_t value;
    } fields[] = {{20, 1200}, {32, 3},    {40, 2015}, {44, 7},    {48, 1},    {52, 9},  {56, 5},
                  {60, 30},   {128, 300}, {132, 900}, {144, 600}, {172, 600}, {176, 0}, {1024 + 128, 'F'}};
    for (const auto& f : fields) {
        EXPECT_EQ(wordAt(bytes, f.offset), f.value) << "offset " << f.offset;
    }
    // The subject's identifiers appear nowhere; the test site does.
    for (const char* secret : {"ZQX-4711", "山田太郎", "やまだたろう"}) {
        // Both encodings are searched, because a Japanese name has different bytes in CP932 and in
        // UTF-8 and either could have been written.
        EXPECT_EQ(bytes.find(owl::utf8ToCp932(secret).text), std::string::npos) << secret;
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    }
    EXPECT_NE(bytes.find(owl::utf8ToCp932("東京クリニック").text), std::string::npos);
    // Blocks after LogCount hold only their size.
    for (std::size_t k = count; k < 1200; ++k) {
        // The last block, k = 1199, starts at 79808 and ends exactly at the file's end, 79872.
        const std::size_t at = 3072 + 64 * k;
        ASSERT_EQ(wordAt(bytes, at), 64u) << k;
        for (std::size_t i = 4; i < 64; ++i) {
            ASSERT_EQ(bytes[at + i], '\0') << k << "+" << i;
        }
    }
    // The logged onsets run through the whole 600 s.
    EXPECT_GE(r.TrialLog.back().Elapsed, 590);
    EXPECT_LE(r.TrialLog.back().Elapsed, 600);
}

TEST_F(SimulateTool, SameArgumentsGiveTheSameBytesInASecondFile)
{
    // No --start is given, yet the names below carry a fixed 2026-01-01 09:00, so the default
    // start does not follow the clock. Otherwise neither the names nor the bytes could be
    // compared.
    const std::vector<std::string> args = {
        "simulate", "--preset",    "1",
        "--seed",   "3",           "--id",
        "S1",       "--responder", "hit=0.8,fa=0.1,rt=500,sd=120,early=0.05",
        "--out",    path("out")};
    const ToolRun first = runTool(args);
    const ToolRun second = runTool(args);
    ASSERT_EQ(first.code, 0) << first.err;
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_NE(first.out, second.out);
    // The second run must not overwrite the first, so it gets the suffix -2. That name is listed
    // first because '-' sorts before '.'.
    EXPECT_EQ(listFolder(path("out")),
              (std::vector<std::string>{"S1-2026-01010900-2.OWL", "S1-2026-01010900.OWL"}));
    EXPECT_EQ(readFile(path("out/S1-2026-01010900.OWL")), readFile(path("out/S1-2026-01010900-2.OWL")));

    // A separate folder lets this run take the name without a suffix.
    const ToolRun otherSeed =
        runTool({"simulate", "--preset", "1", "--seed", "4", "--id", "S1", "--out", path("other")});
    ASSERT_EQ(otherSeed.code, 0);
    EXPECT_NE(readFile(path("other/S1-2026-01010900.OWL")), readFile(path("out/S1-2026-01010900.OWL")));
}

TEST_F(SimulateTool, RunsEndedBeforeTheLatestOnsetReaches120sAreInvalid)
{
    bool saw119 = false;
    bool saw120 = false;
    // Onsets come about every 1.5 s, so which stop gives which latest onset depends on the seed.
    for (int seed = 1; seed <= 8 && !(saw119 && saw120); ++seed) {
        // Steps of 0.5 are exact in binary, so the loop really reaches 123.0 and tries eleven
        // stops per seed. The outer loop ends after the first seed by which both 119 and 120 have
        // been seen.
        for (double stop = 118.0; stop <= 123.0; stop += 0.5) {
            owltool::ParsedArgs args;
            // The id combines seed and stop, such as 1_118.500000, so the runs sharing this folder
            // do not compete for one file name.
            args.values = {{"preset", "1"},
                           {"seed", std::to_string(seed)},
                           {"out", path("stop")},
                           {"id", std::to_string(seed) + "_" + std::to_string(stop)}};
            owltool::SimulationJob job;
            std::string error;
            int code = 0;
            ASSERT_TRUE(owltool::buildSimulationJob(args, job, error, code)) << error;
            job.stopAfterSeconds = stop;
            const owltool::SimulationJobResult result = owltool::runSimulationJob(job);
            const int latest = result.run.FinalState.Elapsed;
            saw119 = saw119 || latest == 119;
            saw120 = saw120 || latest == 120;
            // The latest onset decides, not the stop time: a run stopped at 120.5 s whose last
            // onset came at 119 s is still invalid.
            if (latest < 120) {
                EXPECT_EQ(result.save.outcome, owl::SaveOutcome::Invalid) << stop;
                // An invalid run also has its total task time set to 0 and is not flagged as
                // having a result.
                EXPECT_EQ(result.record->Conditions.TotalTaskTime, 0);
                EXPECT_EQ(job.state.HasResult, 0);
            } else {
                EXPECT_EQ(result.save.outcome, owl::SaveOutcome::Written) << stop;
                // A stopped run still writes 2 x TotalTaskTime trial blocks.
                EXPECT_EQ(readFile(result.save.path).size(), 79872u);
            }
        }
    }
    EXPECT_TRUE(saw119 && saw120) << "no stop gave a latest onset of exactly 119 and 120 s";

    // The same rule through the command line: an invalid run exits with 1, not the 2 of a usage
    // fault, prints one line and leaves no file.
    const ToolRun invalid =
        runTool({"simulate", "--preset", "1", "--stop-after", "60", "--out", path("short")});
    EXPECT_EQ(invalid.code, 1);
    EXPECT_EQ(std::count(invalid.err.begin(), invalid.err.end(), '\n'), 1);
    EXPECT_TRUE(listFolder(path("short")).empty());
}

TEST_F(SimulateTool, HostileIdsAndTopNamesWriteInsideTheOutputFolder)
{
    // These ids try a climb out of the folder, a subfolder, the parent's own name and an absolute
    // path, each together with a top name that climbs too.
    for (const char* id : {"../../x", "a/b", "..", "/abs"}) {
        const ToolRun run =
            runTool({"simulate", "--preset", "1", "--id", id, "--mask-top", "../up", "--out", path("out")});
        ASSERT_EQ(run.code, 0) << id << ": " << run.err;
        // The last character of the output is the newline. The parent must be the output folder
        // itself, so an id with a slash may not create a subfolder either.
        EXPECT_EQ(fs::path(run.out.substr(0, run.out.size() - 1)).parent_path(), fs::path(path("out"))) << id;
    }
    EXPECT_EQ(listFolder(m_dir), std::vector<std::string>{"out"});
    // Four ids must leave four files, so none has overwritten another.
    EXPECT_EQ(listFolder(path("out")).size(), 4u);
}

TEST_F(SimulateTool, OutOfRangeSettingsAreClampedSoReportReadsTheFile)
{
    writeProgramFiles(130);
    const std::string original = readFile(m_settings);
    for (const char* key :
         {"CommissionTime", "AreaStartTime", "AreaStopTime", "ReptCalcSession", "MonitorSize"}) {
        SCOPED_TRACE(key);
        // The key as the program wrote it, with the largest value its unsigned field takes.
        std::string text = original;
        // The search starts at the section header, so a key of the same name in an earlier section
        // is not the one changed.
        const std::size_t at = text.find("[OWLSINFO]\r\n");
        ASSERT_NE(at, std::string::npos);
        // The leading line break ties the match to the start of a line, so the end of a longer key
        // cannot match. It also makes line point at the break, hence the + 2 below.
        const std::size_t line = text.find(std::string("\r\n") + key + "=", at);
        ASSERT_NE(line, std::string::npos);
        const std::size_t end = text.find("\r\n", line + 2);
        text.replace(line + 2, end - line - 2, std::string(key) + "=4294967295");
        {
            // The inner braces close the stream, and so flush it, before the tool opens the
            // settings file.
            std::ofstream(m_settings, std::ios::binary) << text;
        }
        const std::string out = path(std::string("out-") + key);
        const ToolRun run = runTool({"simulate", "--settings", m_settings, "--seed", "3", "--out", out});
        ASSERT_EQ(run.code, 0) << run.err;
        // Clamping is not silent: the run succeeds, but the message names the key and the value
        // that was given.
        EXPECT_NE(run.err.find(std::string("（") + key + "）の 4294967295 "), std::string::npos) << run.err;
        const std::string written = run.out.substr(0, run.out.size() - 1);
        const owl::ResultFileReadResult read = owl::readResultFile(written);
        EXPECT_TRUE(read.ok) << read.message();
        const ToolRun report = runTool({"report", written});
        EXPECT_EQ(report.code, 0) << report.err;
    }
}

TEST_F(SimulateTool, FullDiskFailsWithoutLeavingAFile)
{
    fs::create_directories(path("tiny"));
    // A 64k disk holds 65536 bytes, less than the 79872 of a preset 1 file, so the write runs out
    // of space partway. Mounting needs privileges, so the test is skipped where it is refused.
    if (::mount("tmpfs", path("tiny").c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    }
    const ToolRun run = runTool({"simulate", "--preset", "1", "--out", path("tiny/MASKDATA")});
    // The folder is listed while still mounted, because unmounting a tmpfs discards its contents
    // and would hide a partial file.
    const std::vector<std::string> left = listFolder(path("tiny/MASKDATA"));
    ::umount(path("tiny").c_str());
    EXPECT_EQ(run.code, 2);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find(std::strerror(ENOSPC)), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    EXPECT_TRUE(left.empty());
}

TEST_F(SimulateTool, UsageFaults)
{
    writeProgramFiles();
    // Each case pairs arguments with a word the one-line message must contain, so the user learns
    // which option is at fault. Values are checked as well as names: 30 February is no date, and a
    // hit rate of 1.5 is above 1.
    const struct {
        std::vector<std::string> args;
        const char* mentions;
    } cases[] = {
        {{"simulate", "--out", path("o")}, "--preset"},
        {{"simulate", "--preset", "1", "--settings", m_settings, "--out", path("o")}, "--preset"},
        {{"simulate", "--preset", "1"}, "--out"},
        {{"simulate", "--preset", "77", "--out", path("o")}, "77"},
        {{"simulate", "--preset", "1", "--seed", "-1", "--out", path("o")}, "--seed"},
        {{"simulate", "--preset", "1", "--start", "2015-02-30 10:00:00", "--out", path("o")}, "--start"},
        {{"simulate", "--preset", "1", "--responder", "hit=1.5", "--out", path("o")}, "hit"},
        {{"simulate", "--preset", "1", "--responder", "speed=3", "--out", path("o")}, "speed"},
        {{"simulate", "--preset", "1", "--stop-after", "soon", "--out", path("o")}, "--stop-after"},
        {{"simulate", "--settings", path("missing.ini"), "--out", path("o")}, "missing.ini"},
        {{"simulate", "--preset", "1", "--bogus", "--out", path("o")}, "--bogus"},
        {{"simulate", "--preset", "1", "--preset", "2", "--out", path("o")}, "twice"},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.code, 2) << c.mentions;
        EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // The cases that give --out share this folder, so its absence shows that arguments are
    // rejected before anything is created.
    EXPECT_FALSE(fs::exists(path("o")));
}

TEST(ToolHelp, EverySubcommandHasHelp)
{
    for (const char* command : {"simulate", "sequence", "report", "export"}) {
        const ToolRun run = runTool({command, "--help"});
        EXPECT_EQ(run.code, 0) << command;
        // The usage line must open the output, and it must name the subcommand asked about, not
        // just the tool.
        EXPECT_EQ(run.out.rfind(std::string("usage: owlwatch-tool ") + command, 0), 0u) << run.out;
        EXPECT_NE(runTool({"--help"}).out.find(command), std::string::npos);
    }
}

} // namespace
} // namespace tooltest
