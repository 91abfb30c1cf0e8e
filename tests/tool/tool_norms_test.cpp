#include "json_value.h"
#include "support/pdf_text.h"
#include "tool_fixture.h"

#include "results/decimal_text.h"

#include <cmath>

namespace tooltest {
namespace {

using namespace pdftest;

class NormsTool : public ToolTest {
protected:
    // One simulated run of preset 2; returns the file written.
    std::string simulate(const std::string& folder, int seed, const std::string& id, int age, const char* sex,
                         int rt, double hit, const char* preset = "2")
    {
        const ToolRun run =
            runTool({"simulate", "--preset", preset, "--seed", std::to_string(seed), "--id", id, "--age",
                     std::to_string(age), "--sex", sex, "--responder",
                     "hit=" + std::to_string(hit) + ",fa=0.06,rt=" + std::to_string(rt) + ",sd=85,early=0.02",
                     "--out", path(folder)});
        EXPECT_EQ(run.code, 0) << run.err;
        return run.out.substr(0, run.out.find('\n'));
    }

    // Measures as `report --json` gives them for one file.
    jsontest::Value report(const std::string& file, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args = {"report", "--json", file};
        args.insert(args.end(), extra.begin(), extra.end());
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.code, 0) << run.err;
        return jsontest::parse(run.out)[0];
    }
};

double correctRate(const jsontest::Value& report)
{
    const jsontest::Value& window = report["statistics"]["EvalGroup"];
    return 100.0 * window["Correct"].number / window["Count"].number;
}

TEST_F(NormsTool, ZScoresOfANewRunAreThoseOfItsBand)
{
    // 200 runs of varied subjects: ages 8 to 11, both sexes, speed and accuracy varying.
    std::vector<std::string> band89F;
    for (int i = 0; i < 200; ++i) {
        const int age = 8 + i % 4;
        const char* sex = (i / 4) % 2 == 0 ? "F" : "M";
        const std::string file = simulate("site", 100 + i, "P" + std::to_string(i), age, sex,
                                          360 + (i * 37) % 150, 0.8 + (i % 7) * 0.025);
        if (age <= 9 && std::string(sex) == "F") {
            band89F.push_back(file);
        }
    }
    // Five children of 6 make a band too small for scores.
    for (int i = 0; i < 5; ++i) {
        simulate("site", 500 + i, "Y" + std::to_string(i), 6, "F", 450, 0.85);
    }
    const ToolRun built =
        runTool({"norms", "build", path("site"), "--out", path("norms.json"), "--bands", "6-7,8-9,10-11"});
    ASSERT_EQ(built.code, 0) << built.err;
    EXPECT_NE(built.out.find("205 runs in 5 groups"), std::string::npos) << built.out;
    ASSERT_EQ(band89F.size(), 50u);
    // The file keeps each measure's unit, and the values of a band of 30 or more for its percentiles.
    const jsontest::Value file = jsontest::parse(readFile(path("norms.json")));
    for (const jsontest::Value& group : file["Groups"].items) {
        const jsontest::Value& rt = group["Measures"]["HitRtMean"];
        EXPECT_EQ(rt["Unit"].text, "ms");
        EXPECT_EQ(rt.has("Values"), rt["N"].number >= 30) << group["Band"].text << group["Sex"].text;
    }

    // The band's mean and SD worked out here from the 50 runs' own reports.
    std::vector<double> rts;
    std::vector<double> rates;
    for (const std::string& file : band89F) {
        const jsontest::Value r = report(file);
        rts.push_back(r["measures"]["HitRtMean"].number);
        rates.push_back(correctRate(r));
    }
    auto zOf = [](const std::vector<double>& values, double x) {
        double sum = 0;
        for (const double v : values) {
            sum += v;
        }
        const double m = sum / static_cast<double>(values.size());
        double squares = 0;
        for (const double v : values) {
            squares += (v - m) * (v - m);
        }
        return (x - m) / std::sqrt(squares / static_cast<double>(values.size() - 1));
    };

    const std::string fresh = simulate("new", 9001, "NEW", 9, "F", 470, 0.85);
    const jsontest::Value placed = report(fresh, {"--norms", path("norms.json")});
    const jsontest::Value& norms = placed["norms"];
    EXPECT_TRUE(norms["matched"].boolean);
    EXPECT_EQ(norms["Band"].text, "8-9");
    EXPECT_EQ(norms["Sex"].text, "F");
    EXPECT_EQ(norms["Runs"].number, 50);
    const jsontest::Value& rt = norms["measures"]["HitRtMean"];
    EXPECT_EQ(rt["N"].number, 50);
    EXPECT_NEAR(rt["Z"].number, zOf(rts, placed["measures"]["HitRtMean"].number), 1e-9);
    EXPECT_NEAR(norms["measures"]["CorrectRate"]["Z"].number, zOf(rates, correctRate(placed)), 1e-9);
    // 50 runs give a percentile from their own values: the mid-rank of the run among them.
    const double x = placed["measures"]["HitRtMean"].number;
    const double below =
        static_cast<double>(std::count_if(rts.begin(), rts.end(), [x](double v) { return v < x; }));
    const double equal = static_cast<double>(std::count(rts.begin(), rts.end(), x));
    EXPECT_NEAR(rt["Percentile"].number, 100 * (below + equal / 2) / static_cast<double>(rts.size()), 1e-9);
    EXPECT_FALSE(rt["PercentileText"].text.empty());

    // The band of five says so and gives no score.
    const std::string young = simulate("new", 9002, "YOUNG", 7, "F", 450, 0.85);
    const jsontest::Value small = report(young, {"--norms", path("norms.json")})["norms"];
    EXPECT_EQ(small["Runs"].number, 5);
    EXPECT_EQ(small["Message"].text, "参照群が少なすぎます");
    for (const auto& [key, score] : small["measures"].members) {
        EXPECT_TRUE(score["Z"].isNull()) << key;
        EXPECT_EQ(score["Message"].text, "参照群が少なすぎます") << key;
    }

    // The settings key NormsFile, relative to the settings file's folder, gives the same.
    fs::create_directories(m_dir / "COND");
    {
        std::ofstream ini(m_dir / "COND" / "OWLSTEST.INI");
        ini << "[INITIAL]\r\nNormsFile=../norms.json\r\n";
    }
    const jsontest::Value viaSettings = report(fresh, {"--settings", path("COND/OWLSTEST.INI")});
    EXPECT_NEAR(viaSettings["norms"]["measures"]["HitRtMean"]["Z"].number, rt["Z"].number, 1e-12);

#ifdef OWLWATCH_TOOL_PDF
    // The printed report places each run too: the band with its size, the hand-computed z-scores on
    // their measures' lines, and the band of five says it is too small, on its heading and every row.
    const ToolRun pdf = runTool(
        {"report", "--pdf", path("placed.pdf"), fresh, young, "--settings", path("COND/OWLSTEST.INI")});
    ASSERT_EQ(pdf.code, 0) << pdf.err;
    const std::string text = pdfText(path("placed.pdf"));
    ASSERT_FALSE(text.empty()) << "pdftotext read nothing";
    const std::string freshPage = text.substr(0, text.find('\f'));
    const std::string youngPage = text.substr(text.find('\f') + 1);
    EXPECT_NE(freshPage.find("8-9 歳 女・50 件"), std::string::npos) << freshPage;
    const auto zLine = [&](const std::string& label, const std::string& partner, double value, int decimals,
                           double z) {
        char v[32];
        char zt[32];
        std::snprintf(v, sizeof v, "%s", owl::decimalText(value, decimals).c_str());
        std::snprintf(zt, sizeof zt, "%s", owl::decimalText(z, 2).c_str());
        for (const std::string& line : linesWith(freshPage, label))
            if (line.find(partner) != std::string::npos && holdsInOrder(line, label, {v, zt, "50"}))
                return true;
        ADD_FAILURE() << label << " " << v << " z " << zt << "\n" << freshPage;
        return false;
    };
    zLine("正反応時間 平均(ms)", "正反応時間 平均(ms)", placed["measures"]["HitRtMean"].number, 1,
          zOf(rts, placed["measures"]["HitRtMean"].number));
    zLine("正答率(%)", "正反応時間 SD(ms)", correctRate(placed), 1, zOf(rates, correctRate(placed)));
    EXPECT_EQ(count(freshPage, "参照群が少なすぎます"), 0u);
    EXPECT_NE(youngPage.find("6-7 歳 女・5 件"), std::string::npos) << youngPage;
    EXPECT_EQ(count(youngPage, "参照群が少なすぎます"), 10u) << youngPage; // the heading and nine measures

    // Without a reference group the page has no such section.
    ASSERT_EQ(runTool({"report", "--pdf", path("plain.pdf"), fresh}).code, 0);
    EXPECT_EQ(pdfText(path("plain.pdf")).find("参照群"), std::string::npos);
#endif
}

TEST_F(NormsTool, RefusesMixedTasksAndKeepsOneRunPerSubject)
{
    simulate("site", 1, "A", 8, "F", 420, 0.9);
    simulate("site", 2, "B", 8, "F", 420, 0.9);
    simulate("other", 3, "C", 8, "F", 420, 0.9, "3");
    ToolRun run = runTool({"norms", "build", path("site"), path("other"), "--out", path("n.json")});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("another task"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(path("n.json")));

    // A second run of subject A, a month later, is left out unless every run counts.
    {
        const ToolRun again =
            runTool({"simulate", "--preset", "2", "--seed", "4", "--id", "A", "--age", "8", "--sex", "F",
                     "--start", "2026-02-01 09:00:00", "--out", path("site")});
        ASSERT_EQ(again.code, 0) << again.err;
    }
    run = runTool({"norms", "build", path("site"), "--out", path("n.json")});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("2 runs in 1 groups, 1 later runs of the same subjects left out"),
              std::string::npos)
        << run.out;
    run = runTool({"norms", "build", path("site"), "--out", path("n.json"), "--all-runs"});
    EXPECT_NE(run.out.find("3 runs in 1 groups"), std::string::npos) << run.out;

    for (const char* bands : {"8-7", "6-9,8-10", "a-b", "6-7,"}) {
        run = runTool({"norms", "build", path("site"), "--out", path("n.json"), "--bands", bands});
        EXPECT_EQ(run.code, 2) << bands;
    }
    run = runTool({"norms", "build", path("site"), "--out", path("n.json"), "--bands", "30-40"});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("none of the 3 runs"), std::string::npos) << run.err;

    // A file that is not a reference group is refused by report.
    {
        std::ofstream bad(path("bad.json"));
        bad << "{\"Format\": \"something else\"}";
    }
    run = runTool(
        {"report", fs::directory_iterator(path("site"))->path().string(), "--norms", path("bad.json")});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("参照群ファイルではありません"), std::string::npos) << run.err;
}

} // namespace
} // namespace tooltest
