/*
 * Exercises the steps that place one run against a reference group: ranking a value in a
 * percentile table, parsing age bands and result-file names, reading JSON, and matching a run by
 * age, sex and task conditions. The group test builds norms in memory, turns them into text with
 * normsToJson, reads them back with parseNorms and hands the result to lookupNorms, so writer,
 * reader and lookup are tested as one chain. Refused input is checked beside accepted input,
 * because these functions report failure through their results.
 */
#include "results/json_document.h"
#include "results/reference_norms.h"
#include "results/result_file_name.h"
#include "support/hostile_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace owl {
namespace {

// A value between two table entries is placed linearly: 375 is halfway from 350 (25th) to 400
// (50th), so its rank is 25 + 0.5 * 25 = 37.5. Outside the table no rank is extrapolated; a flag
// tells on which side the value fell. The end value 300 itself still ranks, as 5.
TEST(ReferenceNorms, PercentileRankInterpolatesAndSplitsTies)
{
    const std::vector<std::pair<int, double>> table = {{5, 300},  {10, 320}, {25, 350}, {50, 400},
                                                       {75, 450}, {90, 500}, {95, 540}};
    const struct {
        double x;
        std::optional<double> rank;
        bool below, above;
    } cases[] = {
        {300, 5, false, false},    {375, 37.5, false, false}, {400, 50, false, false},
        {520, 92.5, false, false}, {299.9, {}, true, false},  {540.1, {}, false, true},
    };
    for (const auto& c : cases) {
        bool below = false;
        bool above = false;
        const auto rank = percentileRank(table, c.x, &below, &above);
        EXPECT_EQ(rank.has_value(), c.rank.has_value()) << c.x;
        if (rank && c.rank) {
            EXPECT_NEAR(*rank, *c.rank, 1e-12) << c.x;
        }
        EXPECT_EQ(below, c.below) << c.x;
        EXPECT_EQ(above, c.above) << c.x;
    }
    // Many runs without a commission: 0 is the 5th to the 25th percentile, so its rank is 15.
    const std::vector<std::pair<int, double>> zeros = {{5, 0},  {10, 0}, {25, 0}, {50, 1},
                                                       {75, 2}, {90, 3}, {95, 4}};
    EXPECT_NEAR(*percentileRank(zeros, 0), 15, 1e-12);
    // An empty table gives no rank, and the two flag pointers may be left out of the call.
    EXPECT_FALSE(percentileRank({}, 1));
}

// Both years of a band are inclusive, and a single year such as 10 reads as {10, 10}. That is why
// 6-8,8-9 is refused: the age of 8 would belong to two bands.
TEST(ReferenceNorms, AgeBandsParseOnlyAscendingDisjointYears)
{
    std::string error;
    const auto bands = parseAgeBands("6-7,8-9,10,18-99", error);
    ASSERT_TRUE(bands) << error;
    EXPECT_EQ(*bands, (std::vector<AgeBand>{{6, 7}, {8, 9}, {10, 10}, {18, 99}}));
    for (const char* bad : {"", "7-6", "6-8,8-9", "8-9,6-7", "6-", "x", "6-7,", "6-151", "-3-4"}) {
        EXPECT_FALSE(parseAgeBands(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// The subject may itself hold hyphens, so the stamp has to be told from the end of the name.
// Without a suffix the number is 1, and the seconds are 0 because the name stops at the minute.
TEST(ReferenceNorms, ResultFileNamesGiveSubjectAndStart)
{
    const auto parts = parseResultFileName("PC01000-0001-2015-07010905.OWL");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->subject, "PC01000-0001");
    EXPECT_EQ(parts->start, (StartStamp{2015, 7, 1, 9, 5, 0}));
    EXPECT_EQ(parts->number, 1);

    const auto numbered = parseResultFileName(numberedResultFileName("A-7-2026-12312359.OWL", 3));
    ASSERT_TRUE(numbered);
    EXPECT_EQ(numbered->subject, "A-7");
    EXPECT_EQ(numbered->number, 3);
    EXPECT_EQ(numbered->start.StartMinute, 59);
    EXPECT_TRUE(parseResultFileName("x-2026-01010900.owl"));
    // The name of a run made with no test PC name and an empty ID is the stamp alone: no subject to tell.
    for (const char* other : {"-2026-01010900.OWL", "A-2026-13010900.OWL", "A-2026-0101090.OWL",
                              "A-2026-01010900.TXT", "A-2026-01010900-1.OWL", "notes.OWL"}) {
        // In turn: no subject, month 13, a seven-digit stamp, another extension, the suffix -1,
        // which numberedResultFileName does not write, and no stamp.
        EXPECT_FALSE(parseResultFileName(other)) << other;
    }
}

TEST(ReferenceNorms, JsonReaderRefusesMalformedText)
{
    const JsonParseResult good = parseJson(R"({"a": [1, -2.5e1, "x\u00e9\ud83d\ude00"], "b": {"c": null}})");
    ASSERT_TRUE(good.ok) << good.error;
    EXPECT_DOUBLE_EQ(good.value.find("a")->items[1].number, -25);
    EXPECT_EQ(good.value.find("a")->items[2].text, "x\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(parseJson(serializeJson(good.value)).value.find("a")->items[2].text,
              "x\xc3\xa9\xf0\x9f\x98\x80");
    for (const char* bad :
         {"", "{", "[1,]", "{\"a\" 1}", "01", "1.", "\"\\ud800\"", "nul", "[1] 2", "\"a\nb\"", "1e999"}) {
        // Among these are a leading zero, a point without digits, half a surrogate pair, a raw
        // newline inside a string, text after the value, and 1e999, which no double can hold.
        EXPECT_FALSE(parseJson(bad).ok) << bad;
    }
    // Balanced brackets, yet refused: nesting must have a limit below 100 levels.
    EXPECT_FALSE(parseJson(std::string(100, '[') + std::string(100, ']')).ok);
}

TEST(ReferenceNorms, GroupFileReadsBackAndChecksItsTask)
{
    ReferenceNorms norms;
    ConditionsSnapshot task;
    task.CondType = 2;
    task.TotalTaskTime = 600;
    for (const auto& field : taskConditionFields(task)) {
        norms.Task.push_back(field);
    }
    NormGroup group;
    group.Band = {8, 9};
    group.Sex = "F";
    group.Runs = 25;
    group.Measures["HitRtMean"] = MeasureNorm{25, 400, 50, {}};
    norms.Groups.push_back(group);
    const NormsReadResult read = parseNorms(normsToJson(norms));
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.norms.Groups.size(), 1u);
    EXPECT_EQ(read.norms.Groups[0].Measures.at("HitRtMean").Sd, 50);

    // A run of 9 years, female, mean hit RT 475: z = (475 - 400) / 50 = 1.5.
    ResultAnalysis run;
    run.record.Conditions = task;
    run.record.SubjectBlock.AgeYear = 9;
    run.record.SubjectBlock.Sex = "F";
    run.measures.HitRtMean = 475;
    NormsLookup placed = lookupNorms(read.norms, run);
    ASSERT_TRUE(placed.matched) << placed.Message;
    const NormScore& rt = placed.Scores[static_cast<std::size_t>(MeasureId::HitRtMean)];
    // Scores is indexed by MeasureId, so its order has to follow the enum.
    EXPECT_EQ(rt.info->id, MeasureId::HitRtMean);
    ASSERT_TRUE(rt.Z);
    EXPECT_DOUBLE_EQ(*rt.Z, 1.5);
    EXPECT_TRUE(rt.PercentileText.empty()); // 25 runs keep no percentile table

    run.record.SubjectBlock.Sex = "M";
    EXPECT_FALSE(lookupNorms(read.norms, run).matched);
    run.record.SubjectBlock.Sex = "F";
    // With the sex restored, TargetAppear is the one difference left, so the refusal must come
    // from the task conditions and name that field.
    run.record.Conditions.TargetAppear = 200;
    placed = lookupNorms(read.norms, run);
    EXPECT_FALSE(placed.matched);
    EXPECT_NE(placed.Message.find("TargetAppear"), std::string::npos);

    // A count beyond any site (and beyond an int) is refused rather than wrapped.
    std::string huge = normsToJson(norms);
    huge.replace(huge.find("\"N\": 25"), 8, "\"N\": 10000000000");
    EXPECT_FALSE(parseNorms(huge).ok);
    EXPECT_FALSE(parseNorms("[]").ok);
    EXPECT_FALSE(parseNorms(R"({"Format": "owlwatch-reference-group", "Version": 2})").ok);
}

TEST(ReferenceNorms, AGroupFileThatIsNotAPlainFileIsRefusedAtOnce)
{
    ReferenceNorms norms;
    NormGroup group;
    group.Band = {8, 9};
    group.Sex = "F";
    group.Runs = 25;
    group.Measures["HitRtMean"] = MeasureNorm{25, 400, 50, {}};
    norms.Groups.push_back(group);
    const std::string good = normsToJson(norms);
    ASSERT_TRUE(parseNorms(good).ok) << "what a link may point to would be read";
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / ("norms_hostile_" + std::to_string(::getpid()));
    // The shift binds before the |, so this is 16 * 1048576 + 1 = 16777217 bytes, one more than 16
    // MiB.
    for (const owltest::HostileFile& hostile : owltest::hostileFiles(std::uintmax_t{16} << 20 | 1, good)) {
        SCOPED_TRACE(hostile.name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string path = (folder / "norms.json").string();
        // A kind of file that cannot be made on this system is passed over.
        if (!hostile.make(path))
            continue;
        NormsReadResult read;
        owltest::expectPrompt(hostile.name, [&] { read = readNormsFile(path); });
        EXPECT_FALSE(read.ok);
        EXPECT_NE(read.error.find(path), std::string::npos) << read.error;
    }
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace owl
