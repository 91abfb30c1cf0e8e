/*
 * Builds reference groups in memory, turns them into JSON with normsToJson, reads them back with
 * parseNorms and places single runs against them with lookupNorms. The checks follow the figures
 * to what a reader sees: z, percentile, side and the message given when a figure is withheld.
 * Smaller tests cover what this path leans on, namely mid-ranks, age bands, result file names and
 * the JSON reader. The refusal tests start from input shown to be accepted, or list malformed
 * texts, and several also look for the reason in the error. Each test builds its own data, so
 * their order does not matter.
 */
#include "results/json_document.h"
#include "results/probability.h"
#include "results/reference_norms.h"
#include "results/result_file_name.h"
#include "support/hostile_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace owl {
namespace {

TEST(ReferenceNorms, PercentileIsTheMidRankAmongTheGroupsOwnValues)
{
    // Half the group (25 of 50) has no anticipation at all: a run with none lies below 0 runs and
    // ties with 25, so its rank is 100 (0 + 25 / 2) / 50 = 25 -- not the 15 a 5-point table gave.
    std::vector<double> values(25, 0.0);
    // Together with the 25 zeros this gives 50 values in ascending order, with 1 to 25 occurring
    // once each.
    for (int i = 1; i <= 25; ++i) {
        values.push_back(i);
    }
    // The rank is 100 (below + ties / 2) / 50. For x = 1, 25 lie below and 1 ties: 25.5 / 50 = 51
    // %. For x = 25 it is 49.5 / 50 = 99 %. Values outside the group reach exactly 0 and 100, and
    // 0.5 ties with nothing, so it gets a plain 25 / 50.
    const struct {
        double x;
        double rank;
    } cases[] = {{0, 25}, {1, 51}, {25, 99}, {26, 100}, {-1, 0}, {0.5, 50}};
    for (const auto& c : cases) {
        EXPECT_NEAR(midRankPercentile(values, c.x).value(), c.rank, 1e-12) << c.x;
    }
    // An empty group has no rank to give, so the result is empty rather than 0 or a division by
    // zero.
    EXPECT_FALSE(midRankPercentile({}, 1));
}

// Both ends of a band belong to it, and a single year such as 10 becomes the band 10 to 10. Bands
// may leave gaps, as between 10 and 18, but may not share a year or go back.
TEST(ReferenceNorms, AgeBandsParseOnlyAscendingDisjointYears)
{
    std::string error;
    const auto bands = parseAgeBands("6-7,8-9,10,18-99", error);
    ASSERT_TRUE(bands) << error;
    EXPECT_EQ(*bands, (std::vector<AgeBand>{{6, 7}, {8, 9}, {10, 10}, {18, 99}}));
    // "6-8,8-9" fails because age 8 would belong to two bands, "8-9,6-7" because the order falls,
    // and "6-151" because of its upper age. A trailing comma counts as an empty band, not as the
    // end of the list.
    for (const char* bad : {"", "7-6", "6-8,8-9", "8-9,6-7", "6-", "x", "6-7,", "6-151", "-3-4"}) {
        EXPECT_FALSE(parseAgeBands(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// The subject is everything before the year, its own dashes included, so the name has to be split
// from its end. The stamp after the year is month, day, hour and minute: 07010905 is 1 July,
// 09:05. It has no seconds, so they come back as 0, and a name without a suffix counts as number
// 1.
TEST(ReferenceNorms, ResultFileNamesGiveSubjectAndStart)
{
    const auto parts = parseResultFileName("PC01000-0001-2015-07010905.OWL");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->subject, "PC01000-0001");
    EXPECT_EQ(parts->start, (StartStamp{2015, 7, 1, 9, 5, 0}));
    EXPECT_EQ(parts->number, 1);

    // Writer and parser of numbered names are checked against each other: the suffix for 3 must be
    // taken off again without touching the "-7" that belongs to the subject.
    const auto numbered = parseResultFileName(numberedResultFileName("A-7-2026-12312359.OWL", 3));
    ASSERT_TRUE(numbered);
    EXPECT_EQ(numbered->subject, "A-7");
    EXPECT_EQ(numbered->number, 3);
    EXPECT_EQ(numbered->start.StartMinute, 59);
    EXPECT_TRUE(parseResultFileName("x-2026-01010900.owl"));
    // The name of a run made with no test PC name and an empty ID is the stamp alone: no subject to tell.
    for (const char* other : {"-2026-01010900.OWL", "A-2026-13010900.OWL", "A-2026-0101090.OWL",
                              "A-2026-01010900.TXT", "A-2026-01010900-1.OWL", "notes.OWL"}) {
        // The others fail on a month of 13, a stamp of seven digits, a different extension, a
        // suffix of 1 (the plain name already stands for the first run) and a name with no stamp.
        EXPECT_FALSE(parseResultFileName(other)) << other;
    }
}

TEST(ReferenceNorms, JsonReaderRefusesMalformedText)
{
    const JsonParseResult good = parseJson(R"({"a": [1, -2.5e1, "x\u00e9\ud83d\ude00"], "b": {"c": null}})");
    ASSERT_TRUE(good.ok) << good.error;
    EXPECT_DOUBLE_EQ(good.value.find("a")->items[1].number, -25);
    EXPECT_EQ(good.value.find("a")->items[2].text, "x\xc3\xa9\xf0\x9f\x98\x80");
    // Text outside ASCII must also survive being written and read again.
    EXPECT_EQ(parseJson(serializeJson(good.value)).value.find("a")->items[2].text,
              "x\xc3\xa9\xf0\x9f\x98\x80");
    // Each text breaks one rule, among them a leading zero, a point without digits, half a
    // surrogate pair, text after the value, a raw line break inside a string and a number too
    // large for a double.
    for (const char* bad :
         {"", "{", "[1,]", "{\"a\" 1}", "01", "1.", "\"\\ud800\"", "nul", "[1] 2", "\"a\nb\"", "1e999"}) {
        EXPECT_FALSE(parseJson(bad).ok) << bad;
    }
    // A hundred nested arrays are well-formed JSON, so this refusal comes from a limit on depth,
    // which keeps the parser's nesting bounded.
    EXPECT_FALSE(parseJson(std::string(100, '[') + std::string(100, ']')).ok);
}

TEST(ReferenceNorms, GroupFileReadsBackAndChecksItsTask)
{
    ReferenceNorms norms;
    ConditionsSnapshot task;
    task.CondType = 2;
    task.TotalTaskTime = 600;
    // The group carries the task fields of its runs, because lookupNorms compares them with the
    // run's own conditions before it gives any score.
    for (const auto& field : taskConditionFields(task)) {
        norms.Task.push_back(field);
    }
    NormGroup group;
    group.Band = {8, 9};
    group.Sex = "F";
    group.Runs = 25;
    // In order: N, mean, SD, percentile table, single values. The last two stay empty, so only a z
    // can be worked out from this group.
    group.Measures["HitRtMean"] = MeasureNorm{25, 400, 50, {}, {}};
    norms.Groups.push_back(group);
    const NormsReadResult read = parseNorms(normsToJson(norms));
    ASSERT_TRUE(read.ok) << read.error;
    ASSERT_EQ(read.norms.Groups.size(), 1u);
    EXPECT_EQ(read.norms.Groups[0].Measures.at("HitRtMean").Sd, 50);

    // A run of 9 years, female, mean hit RT 475: z = (475 - 400) / 50 = 1.5.
    ResultAnalysis run;
    run.record.Conditions = task;
    // Age 9 is the upper end of the band 8-9 and must still fall inside it.
    run.record.SubjectBlock.AgeYear = 9;
    run.record.SubjectBlock.Sex = "F";
    run.measures.HitRtMean = 475;
    NormsLookup placed = lookupNorms(read.norms, run);
    ASSERT_TRUE(placed.matched) << placed.Message;
    // Scores are indexed by the MeasureId value. The next check confirms that this slot describes
    // the measure asked for.
    const NormScore& rt = placed.Scores[static_cast<std::size_t>(MeasureId::HitRtMean)];
    EXPECT_EQ(rt.info->id, MeasureId::HitRtMean);
    ASSERT_TRUE(rt.Z);
    EXPECT_DOUBLE_EQ(*rt.Z, 1.5);
    EXPECT_EQ(rt.Side, "不良な側"); // slower than the group
    // 25 runs give a z but no percentile, and say why.
    EXPECT_FALSE(rt.Percentile);
    EXPECT_NE(rt.PercentileMessage.find("30件以上"), std::string::npos) << rt.PercentileMessage;
    EXPECT_NE(rt.PercentileMessage.find("25 件"), std::string::npos) << rt.PercentileMessage;

    run.record.SubjectBlock.Sex = "M";
    EXPECT_FALSE(lookupNorms(read.norms, run).matched);
    // The sex is put back first, so that the mismatch that follows can come from the task
    // condition alone; its message must name the field that differs.
    run.record.SubjectBlock.Sex = "F";
    run.record.Conditions.TargetAppear = 200;
    placed = lookupNorms(read.norms, run);
    EXPECT_FALSE(placed.matched);
    EXPECT_NE(placed.Message.find("TargetAppear"), std::string::npos);

    // A count beyond any site (and beyond an int) is refused rather than wrapped.
    std::string huge = normsToJson(norms);
    huge.replace(huge.find("\"N\": 25"), 8, "\"N\": 10000000000");
    EXPECT_FALSE(parseNorms(huge).ok);
    EXPECT_FALSE(parseNorms("[]").ok);
    // The right format name and version are not enough when the rest of the group file is absent.
    EXPECT_FALSE(parseNorms(R"({"Format": "owlwatch-reference-group", "Version": 2})").ok);
}

// Takes the whole path from single runs through buildNorms, the file text and back to a lookup.
// Thirty runs are the smallest group that gets a percentile, and all of them share one band, sex
// and task so that they land in a single group.
TEST(ReferenceNorms, AGroupOfThirtyRanksTheRunAmongItsValuesAndSaysWhichSideIsFavourable)
{
    ConditionsSnapshot task;
    task.CondType = 2;
    std::vector<NormsInput> inputs;
    for (int i = 0; i < 30; ++i) {
        NormsInput input;
        input.fileName = "S" + std::to_string(i) + "-2026-01010900.OWL";
        input.run.record.Conditions = task;
        input.run.record.SubjectBlock.AgeYear = 8;
        input.run.record.SubjectBlock.Sex = "M";
        input.run.measures.HitRtMean = 400 + 10 * (i % 10); // 400 ... 490, three runs each
        input.run.measures.Targets = 10;
        // With 10 targets a run has an omission rate of 0 % or 10 %, which makes the group mean 5
        // %.
        input.run.measures.Omissions = i < 15 ? 0 : 1; // half the group misses nothing
        inputs.push_back(std::move(input));
    }
    const NormsBuildResult built = buildNorms(inputs, defaultAgeBands(), false);
    ASSERT_TRUE(built.ok) << built.error;
    const std::string file = normsToJson(built.norms);
    const NormsReadResult read = parseNorms(file);
    ASSERT_TRUE(read.ok) << read.error;

    // Copying a run of the group keeps its conditions, age and sex, so it is sure to match; just
    // the two measures under test are then set.
    ResultAnalysis run = inputs.front().run;
    run.measures.HitRtMean = 410; // below 3 runs, tied with 3: (3 + 1.5) / 30
    run.measures.Omissions = 0;   // tied with 15: 7.5 / 30
    const NormsLookup placed = lookupNorms(read.norms, run);
    ASSERT_TRUE(placed.matched) << placed.Message;
    const NormScore& rt = placed.Scores[static_cast<std::size_t>(MeasureId::HitRtMean)];
    EXPECT_NEAR(rt.Percentile.value(), 15, 1e-12);
    EXPECT_EQ(rt.PercentileText, "15");
    EXPECT_EQ(rt.Side, "良好な側"); // faster than the mean 445
    const NormScore& omissions = placed.Scores[static_cast<std::size_t>(MeasureId::OmissionRate)];
    EXPECT_NEAR(omissions.Percentile.value(), 25, 1e-12);
    EXPECT_EQ(omissions.Side, "良好な側"); // 0 % against a mean of 5 %: low is favourable
    const NormScore& correct = placed.Scores[static_cast<std::size_t>(MeasureId::CorrectRate)];
    EXPECT_TRUE(correct.Side.empty()) << "no correct rate without presentations";

    // A file of the first version kept only the table: a z, no percentile, and what to do about it.
    std::string old = file;
    old.replace(old.find("\"Version\": 2"), 12, "\"Version\": 1");
    // Renames the key wherever it occurs. The loop ends because the new name does not contain the
    // text searched for, and the reader has to accept the unfamiliar key.
    for (std::size_t at; (at = old.find("\"Values\"")) != std::string::npos;) {
        old.replace(at, 8, "\"Unused\"");
    }
    const NormsReadResult first = parseNorms(old);
    ASSERT_TRUE(first.ok) << first.error;
    const NormScore& oldRt =
        lookupNorms(first.norms, run).Scores[static_cast<std::size_t>(MeasureId::HitRtMean)];
    EXPECT_TRUE(oldRt.Z);
    EXPECT_FALSE(oldRt.Percentile);
    EXPECT_NE(oldRt.PercentileMessage.find("作り直して"), std::string::npos) << oldRt.PercentileMessage;
}

// The last argument of directionText picks the wording: false names the side of the group mean,
// true the change between two runs. A fall is good for omissions, reaction time and its slope, a
// rise for the correct rate and DPrime. Criterion has no good side, so its words are neutral.
TEST(ReferenceNorms, DirectionOfEveryMeasureInWords)
{
    const struct {
        MeasureId id;
        double difference;
        const char* side;
        const char* change;
    } cases[] = {
        {MeasureId::OmissionRate, -2.0, "良好な側", "改善"},
        {MeasureId::OmissionRate, 2.0, "不良な側", "悪化"},
        {MeasureId::CorrectRate, 2.0, "良好な側", "改善"},
        {MeasureId::HitRtMean, 12.0, "不良な側", "悪化"},
        {MeasureId::HitRtSlope, -1.5, "良好な側", "改善"},
        {MeasureId::DPrime, 0.2, "良好な側", "改善"},
        {MeasureId::Criterion, 0.2, "慎重な側", "より慎重"},
        {MeasureId::Criterion, -0.2, "積極的な側", "より積極的"},
        {MeasureId::HitRtMean, 0.04, "平均と同じ", "変化なし"}, // 0.0 as shown
    };
    for (const auto& c : cases) {
        const MeasureInfo& info = measureInfo(c.id);
        EXPECT_EQ(directionText(info, c.difference, false), c.side) << info.key << " " << c.difference;
        EXPECT_EQ(directionText(info, c.difference, true), c.change) << info.key << " " << c.difference;
    }
}

TEST(ReferenceNorms, AGroupFileThatIsNotAPlainFileIsRefusedAtOnce)
{
    ReferenceNorms norms;
    NormGroup group;
    group.Band = {8, 9};
    group.Sex = "F";
    group.Runs = 25;
    group.Measures["HitRtMean"] = MeasureNorm{25, 400, 50, {}, {}};
    norms.Groups.push_back(group);
    // The hostile files are given a valid group text, so a refusal cannot be put down to their
    // contents.
    const std::string good = normsToJson(norms);
    ASSERT_TRUE(parseNorms(good).ok) << "what a link may point to would be read";
    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / ("norms_hostile_" + std::to_string(::getpid()));
    // The shift binds before the OR, so the size is 16777217, one byte more than 16 MiB.
    for (const owltest::HostileFile& hostile : owltest::hostileFiles(std::uintmax_t{16} << 20 | 1, good)) {
        SCOPED_TRACE(hostile.name);
        // Every kind starts from an empty folder, because the path is the same each time and a
        // leftover would stand in the way of the next one.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string path = (folder / "norms.json").string();
        // A kind that cannot be created here is passed over and does not fail the test.
        if (!hostile.make(path))
            continue;
        NormsReadResult read;
        // The result is captured by reference so that it can be checked after the timed call.
        owltest::expectPrompt(hostile.name, [&] { read = readNormsFile(path); });
        EXPECT_FALSE(read.ok);
        EXPECT_NE(read.error.find(path), std::string::npos) << read.error;
    }
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace owl

namespace owl {
namespace {

// A group file whose figures cannot be a group's is refused with its reason, never used for a z.
TEST(ReferenceNorms, AGroupFileOfImpossibleFiguresIsRefusedWithItsReason)
{
    // One acceptable file is the baseline. The cases below each spoil one thing in a copy of it,
    // so the reason reported can be tied to that change.
    ReferenceNorms good;
    NormGroup group;
    group.Band = {8, 9};
    group.Sex = "F";
    group.Runs = 30;
    std::vector<double> values;
    for (int i = 0; i < 30; ++i)
        values.push_back(380.0 + 2 * i);
    // The table agrees with the values 380, 382 ... 438: 382 has 1 below and ties with itself, (1
    // + 0.5) / 30 = 5 %, the middle is 409, and 436 gives 28.5 / 30 = 95 %.
    MeasureNorm rt{30, mean(values), sampleSd(values), {{5, 382.0}, {50, 409.0}, {95, 436.0}}, values};
    group.Measures["HitRtMean"] = rt;
    group.Measures["OmissionRate"] =
        MeasureNorm{25, 0.0, 0.0, {}, {}}; // nobody missed a target: no z, no fault
    good.Groups.push_back(group);
    // If the baseline itself were refused, the refusals below would prove nothing.
    ASSERT_TRUE(parseNorms(normsToJson(good)).ok) << parseNorms(normsToJson(good)).error;

    // Works on a copy, so no case sees the change made by another.
    auto with = [&good](const std::function<void(MeasureNorm&)>& change) {
        ReferenceNorms n = good;
        change(n.Groups[0].Measures["HitRtMean"]);
        return normsToJson(n);
    };
    // Edits the text for names that normsToJson would not write from the structures. A pattern
    // that is not found fails the test, since otherwise the unchanged file would be tested.
    auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = normsToJson(good);
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    ReferenceNorms twice = good;
    twice.Groups.push_back(good.Groups[0]);
    ReferenceNorms unknownSex = good;
    unknownSex.Groups[0].Sex = "X";
    const struct {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"an SD of 1e-308", with([](MeasureNorm& m) {
             m.Sd = 1e-308;
             // The single values go too, so that the SD is judged by itself and not by its
             // disagreement with them.
             m.Values.clear();
         }),
         "SD が小さすぎて"},
        {"a negative SD", with([](MeasureNorm& m) {
             m.Sd = -4;
             m.Values.clear();
         }),
         "SD が負の数です"},
        {"an SD of 0 beside values that differ", with([](MeasureNorm& m) { m.Sd = 0; }),
         "HitRtMean の SD が 0 ですが、群の値はばらついています"},
        {"an SD beyond any number",
         [&] {
             // 1e309 does not fit a double and so cannot be set in the structure. A finite marker
             // is written instead and its 7 characters are exchanged in the text, which fails
             // already as JSON.
             std::string text = with([](MeasureNorm& m) {
                 m.Sd = 12345.5;
                 m.Values.clear();
             });
             return text.replace(text.find("12345.5"), 7, "1e309");
         }(),
         "JSON として読めません"},
        {"a group given twice", normsToJson(twice), "群 8-9 歳・F が2回あります"},
        {"unsorted percentiles", with([](MeasureNorm& m) {
             m.Percentiles = {{50, 409.0}, {5, 382.0}, {95, 436.0}};
         }),
         "HitRtMean のパーセンタイルが小さい順に並んでいません"},
        {"percentiles whose values fall", with([](MeasureNorm& m) {
             // Here the ranks rise but their values fall; the case before has the ranks themselves
             // out of order. Both get the same reason.
             m.Percentiles = {{5, 436.0}, {50, 409.0}, {95, 382.0}};
         }),
         "HitRtMean のパーセンタイルが小さい順に並んでいません"},
        {"values out of order", with([](MeasureNorm& m) { std::swap(m.Values[0], m.Values[29]); }),
         "HitRtMean の値が小さい順に並んでいません"},
        {"an unknown unit", replaced("\"Unit\": \"ms\"", "\"Unit\": \"furlongs\""),
         "HitRtMean の単位 furlongs は知らない単位です"},
        {"an unknown measure", replaced("\"HitRtMean\"", "\"HitRtMedian\""), "知らない指標 HitRtMedian"},
        {"more runs in a measure than in its group", with([](MeasureNorm& m) {
             // One more than the 30 runs of the group. A smaller N is allowed, as the 25 of
             // OmissionRate shows.
             m.N = 31;
             m.Values.clear();
         }),
         "HitRtMean の N 31 が群の件数 30 を超えています"},
        {"an unknown sex", normsToJson(unknownSex), "性別が"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NormsReadResult read = parseNorms(c.text);
        EXPECT_FALSE(read.ok);
        EXPECT_NE(read.error.find(c.reason), std::string::npos) << read.error;
    }
}

} // namespace
} // namespace owl
