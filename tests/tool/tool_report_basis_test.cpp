#include "json_value.h"
#include "support/pdf_text.h"
#include "tool_fixture.h"

#include "results/result_analysis.h"
#include "results/result_file_reader.h"

namespace tooltest {
namespace {

using pdftest::trimmed;

// What `report` prints for a short, an early-ended and a long run: a figure that was not computed is
// "...." (null in JSON) with its reason, never 0, and an early end is marked with the range ending there.
class ReportBasis : public ToolTest {
protected:
    std::string simulated(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {"simulate", "--seed", "4", "--out", path("out")};
        all.insert(all.end(), args.begin(), args.end());
        const ToolRun run = runTool(all);
        EXPECT_EQ(run.code, owltool::kExitOk) << run.err;
        return trimmed(run.out.substr(0, run.out.find('\n')));
    }
};

TEST_F(ReportBasis, ShortEarlyEndedAndLongRuns)
{
    // The short run: 140 s of the free condition without its first minute, so one minute is summarised
    // (the last 21 s are too few for a minute).
    writeProgramFiles(140);
    {
        owl::AppState state;
        state.setProgramFolder(m_dir.string());
        owl::loadSettings(state);
        state.Conditions.ReptFirstExitSw = 1;
        ASSERT_TRUE(owl::saveSettings(state).ok());
    }
    struct Case {
        const char* name;
        std::string file;
        bool minuteFigures; // the figures of the minute summary were computed
        bool early;
    };
    const Case cases[] = {
        {"140-s run, first minute left out", simulated({"--settings", m_settings, "--subject", m_subject}),
         false, false},
        // Minutes 2 and 3 are whole; the last few seconds are no minute.
        {"stopped at 200 s of 600", simulated({"--preset", "2", "--stop-after", "200"}), true, true},
        // One whole minute and a few seconds: no minute summary.
        {"stopped at 129 s of 600", simulated({"--preset", "2", "--stop-after", "129"}), false, true},
        {"ten minutes", simulated({"--preset", "2"}), true, false},
    };
    const char* const minuteFields[] = {"1204", "1205", "1206", "1208", "1216", "1211"};
    const char* const minuteFigures[] = {"CorrectRateSd", "RtSd", "OeRate", "CeRate", "TotalError", "Cv"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const owl::ResultFileReadResult read = owl::readResultFile(c.file);
        ASSERT_TRUE(read.ok) << read.message();
        const owl::ResultAnalysis a = owl::analyseResult(read.content);
        const owl::PanelTexts& p = a.panel;

        const ToolRun text = runTool({"report", c.file});
        ASSERT_EQ(text.code, owltool::kExitOk) << text.err;
        EXPECT_NE(text.out.find("集計区間 " + p.Range), std::string::npos) << text.out;
        EXPECT_EQ(text.out.find("中断: ") != std::string::npos, c.early) << text.out;
        EXPECT_EQ(text.out.find("2分以上の集計が必要") != std::string::npos, !c.minuteFigures) << text.out;
        // A count of no anticipations ("0 回(0.0 %)") is a true zero; no figure may print as one.
        const auto zeros = [&text](const std::string& what) {
            int n = 0;
            for (std::size_t at = text.out.find(what); at != std::string::npos;
                 at = text.out.find(what, at + 1))
                ++n;
            return n;
        };
        EXPECT_EQ(zeros("   0 "), zeros("   0 回(")) << "no false zero\n" << text.out;
        EXPECT_NE(text.out.find("見逃し(OE)(%)"), std::string::npos) << "units";

        const ToolRun json = runTool({"report", "--json", c.file});
        ASSERT_EQ(json.code, owltool::kExitOk) << json.err;
        const jsontest::Value doc = jsontest::parse(json.out)[0];
        EXPECT_EQ(doc["run"]["EndedEarly"].boolean, c.early);
        for (std::size_t i = 0; i < std::size(minuteFields); ++i) {
            SCOPED_TRACE(minuteFigures[i]);
            const jsontest::Value& figure = doc["figures"][minuteFigures[i]];
            EXPECT_EQ(doc["panel"][minuteFields[i]].isNull(), !c.minuteFigures);
            EXPECT_EQ(figure["Value"].isNull(), !c.minuteFigures);
            EXPECT_EQ(figure["NotComputed"].text, c.minuteFigures ? "" : "2分以上の集計が必要");
        }
        EXPECT_EQ(doc["figures"]["RtMean"]["Unit"].text, "ms");
        EXPECT_FALSE(doc["figures"]["CorrectRate"]["Value"].isNull());

#ifdef OWLWATCH_TOOL_PDF
        const std::string pdf = path("report.pdf");
        ASSERT_EQ(runTool({"report", "--pdf", pdf, c.file}).code, owltool::kExitOk);
        const std::string printed = pdftest::pdfText(pdf);
        // pdftotext reads the range's "～" back as another tilde: the two ends are looked for.
        const std::size_t tilde = p.Range.find("～");
        const std::size_t at = printed.find("集計区間 " + trimmed(p.Range.substr(0, tilde)));
        ASSERT_NE(at, std::string::npos) << printed;
        EXPECT_NE(printed.find(p.Range.substr(tilde + std::string("～").size()), at), std::string::npos);
        EXPECT_EQ(printed.find("中断: ") != std::string::npos, c.early);
        EXPECT_EQ(printed.find("2分以上の集計が必要") != std::string::npos, !c.minuteFigures) << printed;
        EXPECT_NE(printed.find("全提示に対する割合"), std::string::npos)
            << "the panel's error rates say what they are over";
#endif
    }
}

} // namespace
} // namespace tooltest
