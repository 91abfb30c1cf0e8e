/*
 * Checks what `report --pdf` prints by reading the PDF back as text and comparing it with figures
 * the owl library computes from the same result files. Tests that need ready-made runs call
 * makeRuns first, which leaves the paths of a stopped run and of a rule-reversed run in the
 * fixture. The other checks concern masking, text that must appear whole, and output paths the
 * command has to refuse. In the refused cases the files already in the folder must stay as they
 * were.
 */
#include "support/pdf_text.h"
#include "tool_fixture.h"

#include "results/result_analysis.h"
#include "results/result_file_reader.h"
#include "results/result_file_writer.h"
#include "results/run_facts.h"

namespace tooltest {
namespace {

using namespace pdftest;

class ReportPdf : public ToolTest {
protected:
    // A stopped run of a standard preset and a whole free-condition run with the rule reversed.
    void SetUp() override
    {
        ToolTest::SetUp();
#ifndef OWLWATCH_TOOL_PDF
        // A skip in SetUp keeps the test body from running, so no test needs its own check for PDF
        // support.
        GTEST_SKIP() << "this build of the tool has no PDF output";
#endif
    }

    void makeRuns()
    {
        // The order matters: the program files must exist before loadSettings reads them, and the
        // reversed rule must be saved before the second simulate reads it through m_settings.
        writeProgramFiles(360);
        owl::AppState state;
        state.setProgramFolder(m_dir.string());
        owl::loadSettings(state);
        state.Conditions.ReverseTarget = 1;
        state.Conditions.ReverseWaitTime = 5;
        ASSERT_TRUE(owl::saveSettings(state).ok());

        // Both runs get the same ID, so a later search of the printed text for that ID covers both
        // files.
        const ToolRun stopped = runTool({"simulate", "--preset", "2", "--stop-after", "129", "--seed", "3",
                                         "--id", "ZQX-4711", "--out", path("out")});
        ASSERT_EQ(stopped.code, owltool::kExitOk) << stopped.err;
        // The first line that simulate prints is the path of the file it wrote.
        m_stopped = trimmed(stopped.out.substr(0, stopped.out.find('\n')));
        const ToolRun reversed =
            runTool({"simulate", "--settings", m_settings, "--subject", m_subject, "--seed", "5", "--id",
                     "ZQX-4711", "--mask-top", "LAB7", "--out", path("out")});
        ASSERT_EQ(reversed.code, owltool::kExitOk) << reversed.err;
        m_reversed = trimmed(reversed.out.substr(0, reversed.out.find('\n')));
    }

    // Gives the expected side of the comparisons: the file is read and analysed in process,
    // without the command. The check is an EXPECT because an ASSERT cannot be used in a function
    // that returns a value.
    static owl::ResultAnalysis analysis(const std::string& file)
    {
        const owl::ResultFileReadResult read = owl::readResultFile(file);
        EXPECT_TRUE(read.ok) << read.message();
        return owl::analyseResult(read.content);
    }

    // Paths of the two result files, empty until makeRuns has set them.
    std::string m_stopped;
    std::string m_reversed;
};

TEST_F(ReportPdf, HoldsThePanelFiguresTheHalvesAndTheMarks)
{
    makeRuns();
    // A timing audit beside the stopped run; its summary goes into the report.
    {
        // The audit takes the result file's name with the last extension replaced, so run.OWL is
        // paired with run.timing.csv.
        std::string auditPath = m_stopped.substr(0, m_stopped.rfind('.')) + ".timing.csv";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the report looks for it. Its two data rows are the two presentations
        // counted below; the second has no key press, hence the empty fields.
        std::ofstream(auditPath)
            << "trial,kind,position,scheduled_onset_ms,draw_start_ms,onset_flushed_ms,set_exposure_ms,"
               "exposure_end_flushed_ms,interval_ms,key_stamps_ms,key_handled_ms,press_ms,logged_rt_ms,"
               "outcome\n"
               "1,1,4,1000.000,1000.200,1000.500,300,1301.500,700,1200.000,1200.250,1200.000,199,2\n"
               "2,0,3,1700.500,1701.000,1702.000,300,2005.000,700,,,,-1,2\n";
    }
    // The order of the files counts: the stopped run is printed first, and the lines found below
    // are told apart by that order.
    const ToolRun run = runTool({"report", "--pdf", path("report.pdf"), m_stopped, m_reversed});
    ASSERT_EQ(run.code, owltool::kExitOk) << run.err;
    EXPECT_EQ(trimmed(run.out), path("report.pdf"));
    const std::string text = pdfText(path("report.pdf"));
    ASSERT_FALSE(text.empty()) << "pdftotext read nothing";

    const owl::ResultAnalysis stopped = analysis(m_stopped);
    const owl::ResultAnalysis reversed = analysis(m_reversed);
    // Makes sure that the saved setting reached the result file; without it there would be no
    // halves worth comparing.
    ASSERT_EQ(reversed.record.Conditions.ReverseTarget, 1u);

    // The stopped run alone carries the mark, with the seconds of its last presentation.
    const owl::RunLength length = owl::runLength(stopped.record);
    // The run was stopped at 129 s, so its last presentation cannot lie later; the exact second
    // depends on the sequence and is taken from the record.
    ASSERT_TRUE(length.EndedEarly);
    EXPECT_GE(length.ActualSeconds, 120);
    EXPECT_LE(length.ActualSeconds, 129);
    EXPECT_EQ(count(text, "中断: 最後の提示 " + std::to_string(length.ActualSeconds) + " 秒"), 1u) << text;
    // With the check above, this shows that the only mark is the stopped run's and that the
    // reversed run, which went to its end, has none.
    EXPECT_EQ(count(text, "中断:"), 1u);
    EXPECT_EQ(count(text, "タイミング記録: 提示 2 回"), 1u) << text;

    // The panel's figures, each on the line of its label: the stopped run's, then the reversed run's
    // whole-run figures beside those of its halves.
    const auto [first, second] = owl::reversalHalves(reversed.record);
    // Each row of figures pairs a label of the panel's left column with one of its right column.
    struct Row {
        // The label locates the line, and the member pointer picks the same figure from each
        // PanelTexts: the whole run's, the first half's and the second half's.
        const char* label;
        std::string owl::PanelTexts::*field;
        // The label printed on the same line in the other column. A label may also turn up
        // elsewhere in the report, and requiring both keeps only the rows of figures.
        const char* partner;
    };
    // The first four rows name a left label with its right partner, the last four the same pairs
    // turned round, so every printed line is checked once for each of its two figures.
    const Row rows[] = {{"正答率(%)", &owl::PanelTexts::CorrectRate, "見逃し(OE)"},
                        {"正答率ばらつき(%)", &owl::PanelTexts::CorrectRateSd, "お手つき(CE)"},
                        {"平均反応時間(ms)", &owl::PanelTexts::RtMean, "総合エラー率"},
                        {"反応ばらつき(ms)", &owl::PanelTexts::RtSd, "反応変動率(CV)"},
                        {"見逃し(OE)", &owl::PanelTexts::OeRate, "正答率(%)"},
                        {"お手つき(CE)", &owl::PanelTexts::CeRate, "正答率ばらつき(%)"},
                        {"総合エラー率", &owl::PanelTexts::TotalError, "平均反応時間(ms)"},
                        {"反応変動率(CV)", &owl::PanelTexts::Cv, "反応ばらつき(ms)"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::vector<std::string> lines = linesWith(text, row.label);
        // What remains is one line for each run, which the size check demands before lines[0] and
        // lines[1] are used.
        std::erase_if(lines, [&](const std::string& l) { return l.find(row.partner) == std::string::npos; });
        ASSERT_EQ(lines.size(), 2u) << text;
        // The stopped run is checked for one figure, the reversed run for three in a fixed order:
        // whole run, first half, second half. Swapped halves would therefore fail.
        EXPECT_TRUE(holdsInOrder(lines[0], row.label, {stopped.panel.*row.field})) << lines[0];
        EXPECT_TRUE(
            holdsInOrder(lines[1], row.label,
                         {reversed.panel.*row.field, first.Texts.*row.field, second.Texts.*row.field}))
            << lines[1];
    }
    EXPECT_EQ(count(text, "前半"), 4u); // over both columns of figures and in the legends of both graphs
    EXPECT_NE(text.find(trimmed(stopped.panel.Condition).substr(0, 10)), std::string::npos);
    EXPECT_NE(text.find("小児標準２(10分 連続)"), std::string::npos);
    EXPECT_NE(text.find("東京クリニック"), std::string::npos);

    // The measures, as the text report prints them.
    char dprime[32];
    // Rounded to two decimals as the report prints it. The first d′ line belongs to the stopped
    // run because that file was given first, and at(0) throws if there is no such line, which
    // fails the test.
    std::snprintf(dprime, sizeof dprime, "%.2f", stopped.measures.DPrime);
    EXPECT_TRUE(holdsInOrder(linesWith(text, "d′").at(0), "d′", {dprime}));

    // Masked files: neither the ID nor the names, not even inside the files' names.
    for (const char* secret : {"ZQX-4711", "山田太郎", "やまだたろう"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    // Masking replaces the ID part of the file name by three full-width asterisks and keeps the
    // date and time part.
    EXPECT_TRUE(holdsInOrder(linesWith(text, "ファイル").at(0), "ファイル", {"＊＊＊-2026-01010900.OWL"}))
        << text;

    // Nor in the document's metadata, which names a single run's file.
    ASSERT_EQ(runTool({"report", "--pdf", path("one.pdf"), m_reversed}).code, owltool::kExitOk);
    // Stays empty if pdfinfo cannot be run. The search for the masked name then fails, so the
    // check that the ID is absent cannot pass merely because nothing was read.
    std::string info;
    if (FILE* pipe = ::popen(("pdfinfo '" + path("one.pdf") + "' 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            info.append(buffer, n);
        ::pclose(pipe);
    }
    EXPECT_NE(info.find("＊＊＊-2026-01010900.OWL"), std::string::npos) << info;
    EXPECT_EQ(info.find("ZQX-4711"), std::string::npos) << info;
}

// No printed text is cut: the anticipation line says where anticipations are counted, the reference
// group's disclaimer beside a small group is whole, and the minutes of the minute summary are named.
TEST_F(ReportPdf, NoPrintedTextIsCut)
{
    // Ten different IDs are needed because norms build counts one run per subject unless told
    // otherwise; with a single ID the group would shrink to one run.
    for (int seed = 1; seed <= 10; ++seed) {
        const ToolRun run =
            runTool({"simulate", "--preset", "12", "--seed", std::to_string(seed), "--id",
                     "G" + std::to_string(seed), "--age", "25", "--sex", "F", "--out", path("group")});
        ASSERT_EQ(run.code, owltool::kExitOk) << run.err;
    }
    ASSERT_EQ(runTool({"norms", "build", path("group"), "--out", path("n10.json")}).code, owltool::kExitOk);
    // The preset, age and sex are those of the group, so the run is placed in it. Stopping at 200
    // s leaves 3 whole minutes and 20 s: minutes 2 and 3 are averaged and minute 4 is incomplete,
    // which the texts below must say.
    const ToolRun early = runTool({"simulate", "--preset", "12", "--seed", "99", "--id", "X1", "--age", "25",
                                   "--sex", "F", "--stop-after", "200", "--out", path("early")});
    ASSERT_EQ(early.code, owltool::kExitOk) << early.err;
    const std::string file = trimmed(early.out.substr(0, early.out.find('\n')));
    const std::string pdf = path("early.pdf");
    ASSERT_EQ(runTool({"report", file, "--norms", path("n10.json"), "--pdf", pdf}).code, owltool::kExitOk);
    const std::string text = pdfText(pdf);
    ASSERT_FALSE(text.empty());
    // An ellipsis is the sign of shortened text, so none may appear anywhere in the report. The
    // phrases searched for next come from the long sentences that would be the ones to lose words.
    EXPECT_EQ(text.find("…"), std::string::npos) << text;
    EXPECT_NE(text.find("お手つき率には含めない。"), std::string::npos) << text;
    EXPECT_NE(text.find("公表された基準値ではありません"), std::string::npos) << text;
    // pdftotext reads "～" back as another tilde: the two ends are looked for.
    EXPECT_NE(text.find("1分平均: 2"), std::string::npos) << text;
    EXPECT_NE(text.find("3分目（4分目は"), std::string::npos) << text;
    EXPECT_NE(text.find("灰色の行は1分平均に含めない分"), std::string::npos) << text;
}

// The counterpart of the masking checks: the same ID and name are found when the file holds them,
// so their absence from a masked report is not due to text that cannot be read back.
TEST_F(ReportPdf, AnUnmaskedFileShowsItsSubject)
{
    makeRuns();
    owl::ResultFileReadResult read = owl::readResultFile(m_reversed);
    ASSERT_TRUE(read.ok);
    // The masked file no longer gives these texts, so they are put back into the record before it
    // is written again under another name.
    read.content.record.SubjectBlock.ID = "ZQX-4711";
    read.content.record.SubjectBlock.Name1 = "山田太郎";
    read.content.record.SubjectBlock.Comment[0] = "睡眠不足";
    const std::string unmasked = path("unmasked.OWL");
    ASSERT_TRUE(owl::writeResultFile(read.content.record, unmasked, false));
    ASSERT_EQ(runTool({"report", "--pdf", path("u.pdf"), unmasked}).code, owltool::kExitOk);
    const std::string text = pdfText(path("u.pdf"));
    EXPECT_NE(text.find("ZQX-4711"), std::string::npos) << text;
    EXPECT_NE(text.find("山田太郎"), std::string::npos);
    EXPECT_NE(text.find("睡眠不足"), std::string::npos);
}

TEST_F(ReportPdf, FailuresLeaveNoPartOfAReport)
{
    makeRuns();
    std::ofstream(path("junk.OWL")) << "not a result file";
    // Known content in the file that several cases name as their output; if it still reads "old"
    // afterwards, the failed report neither truncated nor replaced it.
    std::ofstream(path("old.pdf")) << "old";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // The expected exit code: kExitInvalid for a file whose content cannot be read as a
        // result, kExitUsage for the other cases.
        int code;
        // A part of the expected error text, not the whole of it.
        const char* message;
    };
    // The first case puts a valid file before the invalid one, so a report begun with the first
    // file must still leave nothing behind.
    const std::vector<Case> cases = {
        {"invalid input",
         {"report", "--pdf", path("old.pdf"), m_stopped, path("junk.OWL")},
         owltool::kExitInvalid,
         "junk.OWL"},
        {"missing input",
         {"report", "--pdf", path("old.pdf"), path("none.OWL")},
         owltool::kExitUsage,
         "none.OWL"},
        {"unwritable output",
         {"report", "--pdf", path("no/such/folder/r.pdf"), m_stopped},
         owltool::kExitUsage,
         "フォルダがありません"},
        {"with --json",
         {"report", "--json", "--pdf", path("old.pdf"), m_stopped},
         owltool::kExitUsage,
         "--json"},
        {"no output name", {"report", m_stopped, "--pdf="}, owltool::kExitUsage, "--pdf"},
        {"over a result file", {"report", "--pdf", m_reversed, m_stopped}, owltool::kExitUsage, "refusing"},
        // Special files are refused for what they are, and a pipe is neither replaced nor waited on.
        {"a named pipe",
         {"report", "--pdf", path("fifo"), m_stopped},
         owltool::kExitUsage,
         "named pipe (FIFO)"},
        {"a device", {"report", "--pdf", "/dev/null", m_stopped}, owltool::kExitUsage, "a device"},
        {"a folder", {"report", "--pdf", path("folder"), m_stopped}, owltool::kExitUsage, "a folder"},
        {"the kernel's memory file",
         {"report", "--pdf", "/proc/self/mem", m_stopped},
         owltool::kExitUsage,
         "folder of the kernel"},
    };
    // The pipe and the folder must exist before the loop, as the cases hold only their paths.
    // Nobody reads from the pipe, so opening it for writing in the ordinary way would block and
    // the test would hang.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    ASSERT_TRUE(std::filesystem::create_directory(path("folder")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Checked after every case, also those with another target, so damage shows up under the
        // case that caused it.
        EXPECT_EQ(readFile(path("old.pdf")), "old");
        // One case names this result file as the output; its opening bytes show that it was not
        // overwritten by a PDF.
        EXPECT_EQ(readFile(m_reversed).substr(0, 8), "QOWLSDAT");
        // No temporary file left beside the target.
        const std::vector<std::string> names = listFolder(m_dir);
        // The single name allowed is old.pdf itself; a temporary file named after the target would
        // make it two.
        EXPECT_EQ(std::count_if(names.begin(), names.end(),
                                [](const std::string& n) { return n.find("pdf") != std::string::npos; }),
                  1)
            << ::testing::PrintToString(names);
    }
    struct stat fifo {};
    // lstat looks at the entry itself without following links, so this tells a surviving pipe from
    // an ordinary file put in its place under the same name.
    EXPECT_TRUE(::lstat(path("fifo").c_str(), &fifo) == 0 && S_ISFIFO(fifo.st_mode));
}

} // namespace
} // namespace tooltest
