#include "results/result_export.h"

#include "basis_runs.h"
#include "results/measures.h"
#include "results/result_panel_texts.h"
#include "results/statistics.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace owl {
namespace {

std::vector<std::string> split(std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (std::size_t at = line.find(','); at != std::string::npos; at = line.find(',', start)) {
        cells.push_back(line.substr(start, at - start));
        start = at + 1;
    }
    cells.push_back(line.substr(start));
    return cells;
}

// The summary row of a run by column name (none of these runs has a comma in a text cell).
std::map<std::string, std::string> summaryRow(const ResultAnalysis& a)
{
    const std::vector<std::string> names = split(summaryCsvHeader().substr(3));
    const std::vector<std::string> cells = split(summaryCsvRow("x.OWL", a));
    EXPECT_EQ(names.size(), cells.size());
    std::map<std::string, std::string> row;
    for (std::size_t i = 0; i < names.size() && i < cells.size(); ++i)
        row[names[i]] = cells[i];
    return row;
}

ResultAnalysis analysed(SessionRecord record)
{
    ResultAnalysis a;
    a.record = std::move(record);
    summariseMinutes(a.record);
    a.panel = resultPanelTexts(&a.record, true);
    a.measures = computeMeasures(a.record);
    return a;
}

// Each cell against the text the panel shows for the same figure: empty where it shows "....", a
// figure where it shows one, and never a zero beside a figure above zero.
void expectCellsAsShown(const std::map<std::string, std::string>& row,
                        const std::vector<std::pair<const char*, std::string>>& shown)
{
    for (const auto& [column, text] : shown) {
        SCOPED_TRACE(column);
        ASSERT_TRUE(row.count(column));
        const std::string& cell = row.at(column);
        if (text == "...." || text == "--") {
            EXPECT_EQ(cell, "") << "the screen shows " << text;
            continue;
        }
        ASSERT_NE(cell, "") << "the screen shows " << text;
        if (std::strtod(text.c_str(), nullptr) > 0) {
            EXPECT_GT(std::strtod(cell.c_str(), nullptr), 0.0) << cell << " beside " << text;
        }
    }
}

// The same runs as the screen's test: the CSV has no zero where the screen shows "....".
TEST(ResultExport, NoZeroWhereTheScreenShowsNoFigure)
{
    for (const test::BasisCase& c : test::basisCases()) {
        SCOPED_TRACE(c.name);
        const ResultAnalysis a = analysed(test::simulatedRun(c.total, c.lastOnset, c.firstExit));
        const std::map<std::string, std::string> row = summaryRow(a);
        const PanelTexts& t = a.panel;
        ASSERT_FALSE(t.Figures.Area);
        expectCellsAsShown(row, {{"EvalRtMean", t.RtMean},
                                 {"EvalOeRate", t.OeRate},
                                 {"EvalCeRate", t.CeRate},
                                 {"EvalCorrectRateSd", t.CorrectRateSd},
                                 {"EvalRtSd", t.RtSd}});
        // The analysis area as the panel shows it when it is chosen.
        SessionRecord areaRun = a.record;
        areaRun.Conditions.ResultAreaSw = 1;
        const PanelTexts area = resultPanelTexts(&areaRun, true);
        ASSERT_TRUE(area.Figures.Area);
        expectCellsAsShown(row, {{"AreaRtMean", area.RtMean},
                                 {"AreaOeRate", area.OeRate},
                                 {"AreaCeRate", area.CeRate},
                                 {"AreaCorrectRateSd", area.CorrectRateSd},
                                 {"AreaRtSd", area.RtSd}});

        const bool early = *c.earlyEnd != '\0';
        EXPECT_EQ(row.at("PlannedSeconds"), std::to_string(c.total));
        EXPECT_EQ(row.at("ActualSeconds"), std::to_string(c.lastOnset - c.lastOnset % 2));
        EXPECT_EQ(row.at("EndedEarly"), early ? "1" : "0");
        // The covered end, as the panel's range ends: "   0s～ 188s".
        const std::string range = c.range;
        EXPECT_EQ(row.at("WindowTo"), std::to_string(std::atoi(range.substr(range.find("～") + 3).c_str())));
    }
}

TEST(ResultExport, ATrialWithoutAPressHasNoReactionTime)
{
    const ResultAnalysis a = analysed(test::simulatedRun(600, 598, 1));
    const std::string rows = trialsCsvRows("x.OWL", a);
    std::size_t start = 0;
    int empty = 0;
    for (const TrialEntry& e : a.record.TrialLog) {
        const std::size_t end = rows.find("\r\n", start);
        const std::vector<std::string> cells = split(rows.substr(start, end - start));
        start = end + 2;
        ASSERT_EQ(cells.size(), 14u);
        EXPECT_EQ(cells[11], e.ReactionTime != 0 ? std::to_string(e.ReactionTime) : "") << cells[12];
        empty += cells[11].empty() ? 1 : 0;
        EXPECT_EQ(cells[13], e.Elapsed >= 60 ? "1" : "0");
    }
    EXPECT_GT(empty, 0);
}

} // namespace
} // namespace owl
