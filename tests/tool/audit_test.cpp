/*
 * Runs the tool's audit subcommand inside the test process on CSV text placed in a temporary file,
 * and checks the exit code, the summary and the error text. The summary figures are differences
 * between the time columns, so the expected values can be worked out by hand from the rows.
 */
#include "subcommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

struct AuditRun {
    int code;
    std::string out;
    std::string err;
};

AuditRun audit(const std::string& csv)
{
    // An array and not a pointer to a literal, because mkstemp writes the final name into it.
    char name[] = "/tmp/owlwatch-audit-test-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes it
    // before the tool reads the file.
    std::ofstream(name) << csv;
    std::ostringstream out, err;
    const int code = owltool::runTool({"audit", name}, out, err);
    std::remove(name);
    return {code, out.str(), err.str()};
}

// The summary line that starts with label.
std::string lineOf(const std::string& out, const std::string& label)
{
    // rfind with position 0 matches only at the start of a line. Without a match the result is
    // empty, so the searches in it fail.
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(label, 0) == 0)
            return line;
    return {};
}

// The 14 columns up to the outcome are enough for the tool to accept a file.
const char* const kHeader = "trial,kind,position,scheduled_onset_ms,draw_start_ms,onset_flushed_ms,set_"
                            "exposure_ms,exposure_end_flushed_ms,"
                            "interval_ms,key_stamps_ms,key_handled_ms,press_ms,logged_rt_ms,outcome\n";

TEST(ToolAudit, SummarisesOnsetsExposuresKeysAndRounding)
{
    // Two presentations: onsets 0.5 and 1.5 ms late, exposures 1 and 3 ms long, keys handled 0.25 ms
    // after their stamps, reaction times logged 0.5 ms under press - onset.
    const std::string csv =
        std::string(kHeader) +
        "1,1,4,1000.000,1000.200,1000.500,300,1301.500,700,1200.000,1200.250,1200.000,199,2\n"
        "2,0,3,1700.500,1701.000,1702.000,300,2005.000,700,,,,-1,2\n"
        "# ticks=2000 skipped=0 realtime=1 lateness_samples=2000 lateness_median_us=20.0\n";
    const AuditRun run = audit(csv);
    ASSERT_EQ(run.code, owltool::kExitOk) << run.err;
    EXPECT_NE(run.out.find("2 presentations, 1 reaction times checked"), std::string::npos) << run.out;
    // The median of two values is their mean: (0.5 + 1.5) / 2 = 1.0.
    EXPECT_NE(lineOf(run.out, "onset").find("n=    2  median   +1.000"), std::string::npos) << run.out;
    // 1301.5 - 1000.5 is 301 and 2005 - 1702 is 303, so 1 and 3 ms over the 300 set.
    EXPECT_NE(lineOf(run.out, "exposure").find("n=    2  median   +2.000"), std::string::npos) << run.out;
    EXPECT_NE(lineOf(run.out, "exposure").find("|max|   3.000"), std::string::npos);
    EXPECT_NE(lineOf(run.out, "key event").find("n=    1  median   +0.250"), std::string::npos) << run.out;
    // 1200.0 - 1000.5 = 199.5 against the logged 199. The second row has no key and -1 as its
    // time, so it is left out.
    EXPECT_NE(lineOf(run.out, "reaction time").find("n=    1  median   -0.500"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("tick thread: ticks=2000"), std::string::npos);
}

TEST(ToolAudit, RefusesWhatIsNotAnAudit)
{
    // An unknown header and a row with 3 of 14 fields are both invalid content, whereas a file
    // that cannot be opened or a missing argument is a usage error.
    EXPECT_EQ(audit("hello\n1,2,3\n").code, owltool::kExitInvalid);
    const AuditRun broken = audit(std::string(kHeader) + "1,2,3\n");
    EXPECT_EQ(broken.code, owltool::kExitInvalid);
    EXPECT_NE(broken.err.find("malformed"), std::string::npos);
    std::ostringstream out, err;
    EXPECT_EQ(owltool::runTool({"audit", "/nonexistent/x.timing.csv"}, out, err), owltool::kExitUsage);
    EXPECT_EQ(owltool::runTool({"audit"}, out, err), owltool::kExitUsage);
}

} // namespace
