/*
 * Exercises the JSON timing summary that sits beside a result file, from writing it to turning it
 * into Japanese text for the reader. The fixture gives the file tests a fresh folder, and
 * stalledRun() supplies figures that the tests adjust. Reading alone tells an absent summary from
 * one that cannot be used, while checking also compares the summary with a SessionRecord, so that
 * test writes the result file before the summary. The last test needs no files: it passes
 * summaries straight to the functions that decide on a notice and build the long and panel lines.
 */
#include "result_file_fixture.h"

#include "results/result_file_writer.h"
#include "results/run_timing_check.h"
#include "results/run_timing_summary.h"
#include "support/hostile_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace owl {
namespace {

namespace fs = std::filesystem;

// A frame-locked run whose program stopped once: two presentations strayed, one press set aside.
RunTimingSummary stalledRun()
{
    // Members not set here keep their defaults, and later tests rely on that: they look for
    // "Fallbacks", "UnscoredPresentations" and "UntimedPresses" with the value 0 in the JSON made
    // from this summary.
    RunTimingSummary s;
    s.Presentation = kFrameLocked;
    s.RefreshPeriodMs = 16.6525;
    TimingIntegrity& t = s.Integrity;
    t.Presentations = 177;
    t.Irregular = 2;
    // Carries one more decimal than the file keeps: it is stored as 3412.3, which the text
    // replacements below search for, and appears in the summary line as +3412 ms.
    t.WorstDeviationMs = 3412.34;
    t.WorstTrialNo = 41;
    t.WorstElapsedS = 60;
    t.WorstPoint = TimingPoint::End;
    t.StallPresses = 1;
    return s;
}

struct TimingSummaryFile : ::testing::Test {
    // The process id keeps test processes running at the same time out of each other's folder.
    // This member must stay ahead of result, whose initialiser uses it.
    fs::path dir = fs::path(::testing::TempDir()) / ("timing_summary_" + std::to_string(::getpid()));
    std::string result = (dir / "LAB7-0001-20260105-090000.OWL").string();
    void SetUp() override
    {
        // A folder left by an interrupted run under the same process id would otherwise bring its
        // old summary along, and the test that expects none at first would fail.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    void writeBeside(const std::string& text)
    {
        // The stream is a temporary, so the file is flushed and closed when this statement ends,
        // before a test reads it. Opening it also truncates what an earlier case wrote.
        std::ofstream(timingSummaryPathFor(result), std::ios::binary) << text;
    }
};

TEST_F(TimingSummaryFile, IsKeptBesideTheResultFileAndReadsBackWhole)
{
    EXPECT_EQ(timingSummaryPathFor(result), (dir / "LAB7-0001-20260105-090000.timing.json").string());
    // With no file there, found is false. A file that exists but cannot be used gives found as
    // true with an error, so callers can tell the two apart.
    const TimingSummaryRead none = readTimingSummaryFor(result);
    EXPECT_FALSE(none.found) << "a run from before summaries were kept";
    EXPECT_FALSE(none.summary);

    RunTimingSummary written = stalledRun();
    // These fields are zero or unset in stalledRun(). Nonzero values make a member that the writer
    // or the reader drops show up as a failed comparison.
    written.Integrity.Fallbacks = 1;
    written.Integrity.FirstFallbackTrialNo = 42;
    written.Integrity.Resumptions = 1;
    written.Integrity.LastResumedTrialNo = 44;
    written.Integrity.UnsynchronisedPresentations = 2;
    written.Integrity.UnscoredPresentations = 1;
    written.Integrity.UntimedPresses = 3;
    ASSERT_EQ(writeTimingSummaryFor(result, written), "");
    const TimingSummaryRead read = readTimingSummaryFor(result);
    // The optional is dereferenced on the next line, so the test has to stop here if reading
    // failed.
    ASSERT_TRUE(read.summary) << read.error;
    const RunTimingSummary& s = *read.summary;
    const TimingIntegrity& t = s.Integrity;
    EXPECT_EQ(s.Presentation, kFrameLocked);
    EXPECT_DOUBLE_EQ(s.RefreshPeriodMs, 16.6525);
    EXPECT_EQ(t.Presentations, 177u);
    EXPECT_EQ(t.Irregular, 2u);
    EXPECT_DOUBLE_EQ(t.WorstDeviationMs, 3412.3) << "kept to a tenth of a millisecond";
    EXPECT_EQ(t.WorstTrialNo, 41);
    EXPECT_EQ(t.WorstElapsedS, 60);
    EXPECT_EQ(t.WorstPoint, TimingPoint::End);
    EXPECT_EQ(t.StallPresses, 1u);
    EXPECT_EQ(t.Fallbacks, 1u);
    EXPECT_EQ(t.FirstFallbackTrialNo, 42);
    EXPECT_EQ(t.Resumptions, 1u);
    EXPECT_EQ(t.LastResumedTrialNo, 44);
    EXPECT_EQ(t.UnsynchronisedPresentations, 2u);
    EXPECT_EQ(t.UnscoredPresentations, 1u);
    EXPECT_EQ(t.UntimedPresses, 3u);

    // A summary written before presentations and presses were set aside for the display's stalls.
    std::string older = timingSummaryJson(stalledRun());
    // Each member is cut out together with its trailing comma, so the rest stays valid JSON. This
    // holds only while neither is the last member of its object and the writer keeps this exact
    // spacing.
    for (const std::string member : {"\"UnscoredPresentations\": 0,", "\"UntimedPresses\": 0,"}) {
        const std::size_t at = older.find(member);
        ASSERT_NE(at, std::string::npos) << member;
        older.erase(at, member.size());
    }
    writeBeside(older);
    const TimingSummaryRead old = readTimingSummaryFor(result);
    ASSERT_TRUE(old.summary) << old.error;
    // These two members may be missing and then count as 0. That leniency is not general: a
    // summary without "Fallbacks" is refused in the next test.
    EXPECT_EQ(old.summary->Integrity.UnscoredPresentations, 0u);
    EXPECT_EQ(old.summary->Integrity.UntimedPresses, 0u);
}

TEST_F(TimingSummaryFile, WhatIsNotASummaryIsReportedNotTrusted)
{
    const std::string good = timingSummaryJson(stalledRun());
    // Changes the first match only. The opening quote in the search text matters: without it,
    // Presentations": would also match the tail of "IrregularPresentations".
    auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // The edited cases each alter one member of a good summary, so a refusal has a single cause.
    // For instance, lowering Presentations from 177 to 1 leaves 2 irregular ones out of 1, which
    // contradicts itself.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"not JSON", "garbage\n"},
        {"an array", "[1, 2]"},
        {"an unknown format", replaced("\"Format\": 1", "\"Format\": 2")},
        {"an unknown mode", replaced("\"frame-locked\"", "\"fast\"")},
        {"a negative count", replaced("\"IrregularPresentations\": 2", "\"IrregularPresentations\": -2")},
        {"more irregular than presented", replaced("\"Presentations\": 177", "\"Presentations\": 1")},
        {"a count that is text", replaced("\"StallPresses\": 1", "\"StallPresses\": \"1\"")},
        {"a member missing", replaced("\"Fallbacks\": 0,", "")},
        {"an unscored count that is negative",
         replaced("\"UnscoredPresentations\": 0", "\"UnscoredPresentations\": -1")},
        {"an untimed count that is text", replaced("\"UntimedPresses\": 0", "\"UntimedPresses\": \"0\"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBeside(c.text);
        const TimingSummaryRead read = readTimingSummaryFor(result);
        EXPECT_TRUE(read.found);
        EXPECT_FALSE(read.summary);
        EXPECT_FALSE(read.error.empty());
    }
    // The last case left a regular file under this name, and a folder cannot be created until it
    // is gone.
    fs::remove(timingSummaryPathFor(result));
    fs::create_directory(timingSummaryPathFor(result));
    const TimingSummaryRead folder = readTimingSummaryFor(result);
    EXPECT_TRUE(folder.found && !folder.summary && !folder.error.empty()) << "a folder of that name";
}

// What the probe put beside a run of 146 presentations: each is said to be unreadable or not this
// run's timing, never shown as figures, and never as a number of hundreds of digits.
TEST_F(TimingSummaryFile, HostileSummariesAreSaidAsSuchAgainstTheirResultFile)
{
    SessionRecord record = testing::sampleRecord(146);
    ASSERT_TRUE(writeResultFile(record, result, true));
    RunTimingSummary own = stalledRun();
    // The check compares this count with the record's 146 trials, so the 177 from stalledRun()
    // would be a mismatch.
    own.Integrity.Presentations = 146;
    own.Integrity.WorstElapsedS = 60;
    ASSERT_EQ(writeTimingSummaryFor(result, own), "");
    const TimingSummaryCheck fits = checkTimingSummaryFor(result, record);
    // Proves that the unedited summary passes, so a refusal below comes from the edit. It also
    // guards the dereferences of fits.summary that follow.
    ASSERT_EQ(fits.status, TimingSummaryCheck::Status::Ok) << fits.line();
    EXPECT_EQ(fits.summary->Run, runIdentity(record)) << "a summary names its run";
    // Built from the checked summary and not from own, whose Run is never set here. The case for
    // another run needs that identity in the text in order to replace it.
    const std::string good = timingSummaryJson(*fits.summary);
    auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        // When the text is not found, the input comes back unchanged. The failed expectation is
        // then reported, where replace() at npos would throw.
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // One reaction time that differs by 1 is enough to give the record another identity, which the
    // "another run's" case puts into the summary.
    SessionRecord other = record;
    other.TrialLog[5].ReactionTime += 1;
    using Status = TimingSummaryCheck::Status;
    // Returns a function that writes the bytes later, when the loop reaches its case. The bytes
    // are captured by copy because the strings built in the table's initialisers are gone by then.
    const auto text = [](std::string bytes) {
        return [bytes](const std::string& path) { return owltest::writePlain(path, bytes); };
    };
    // Unreadable means the summary fails by itself; Mismatch means it reads well but contradicts
    // the record. 50000 irregular of 146 is impossible in itself, so it is Unreadable, while 50000
    // of 50000 is consistent and fails only against the 146 presentations of this run. Likewise
    // 1e308 ms is out of range for any summary, but 3600000 ms, an hour, is refused only because
    // this run was shorter. make returns false when the object could not be created.
    const struct {
        const char* name;
        std::function<bool(const std::string& path)> make;
        Status status;
        const char* reason; // the start of it
    } cases[] = {
        {"unreadable",
         [&](const std::string& p) {
             // Root reads a file whatever its mode bits say, so the case cannot be set up for that
             // user and is skipped.
             return ::geteuid() != 0 && text(good)(p) && ::chmod(p.c_str(), 0) == 0;
         },
         Status::Unreadable, "読み取りが許可されていません"},
        {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, Status::Unreadable,
         "名前付きパイプ"},
        {"a link to /etc/shadow",
         [](const std::string& p) { return ::symlink("/etc/shadow", p.c_str()) == 0; }, Status::Unreadable,
         ""},
        {"a dangling link",
         [](const std::string& p) { return ::symlink((p + ".gone").c_str(), p.c_str()) == 0; },
         Status::Unreadable, "リンク先のファイルがありません"},
        {"malformed", text("{\"Format\": 1, \"Presentation\""), Status::Unreadable, "JSON として読めません"},
        {"deeply nested", text(std::string(30000, '[') + std::string(30000, ']')), Status::Unreadable,
         "JSON として読めません"},
        {"50000 irregular of 146",
         text(replaced("\"IrregularPresentations\": 2", "\"IrregularPresentations\": 50000")),
         Status::Unreadable, "ずれた提示の数が提示の数より多く"},
        {"50000 irregular of 50000",
         text(replaced(
             "\"Presentations\": 146,\n  \"IrregularLimitMs\": 50,\n  \"IrregularPresentations\": 2",
             "\"Presentations\": 50000,\n  \"IrregularLimitMs\": 50,\n  \"IrregularPresentations\": 50000")),
         Status::Mismatch, "この結果の提示は 146 回ですが"},
        {"1e308 ms", text(replaced("\"WorstDeviationMs\": 3412.3", "\"WorstDeviationMs\": 1e308")),
         Status::Unreadable, "WorstDeviationMs が範囲外の値です"},
        {"1e999 ms", text(replaced("\"WorstDeviationMs\": 3412.3", "\"WorstDeviationMs\": -1e999")),
         Status::Unreadable, "JSON として読めません"},
        {"1e300 s", text(replaced("\"WorstElapsedSeconds\": 60", "\"WorstElapsedSeconds\": 1e300")),
         Status::Unreadable, "WorstElapsedSeconds が範囲外の値です"},
        {"a fraction of a presentation", text(replaced("\"Presentations\": 146", "\"Presentations\": 146.5")),
         Status::Unreadable, "Presentations が整数ではありません"},
        {"99999 presentations for 146", text(replaced("\"Presentations\": 146", "\"Presentations\": 99999")),
         Status::Mismatch, "この結果の提示は 146 回ですが、要約には 99999 回"},
        {"a stall of an hour in a run of three minutes",
         text(replaced("\"WorstDeviationMs\": 3412.3", "\"WorstDeviationMs\": 3600000")), Status::Mismatch,
         "最大のずれ"},
        {"another run's", text(replaced(fits.summary->Run, runIdentity(other))), Status::Mismatch,
         "別の検査の要約です"},
        {"a folder", [](const std::string& p) { return fs::create_directory(p); }, Status::Unreadable, ""},
    };
    // Printed in full, 1e308 would have 309 digits. Twelve in a row is well above the real figures
    // here, such as 146 or 50000.
    const std::regex longNumber("[0-9]{12}");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = timingSummaryPathFor(result);
        // The good summary is still there on the first pass, and mkfifo, symlink and
        // create_directory fail on an existing name. For a link, remove_all deletes the link and
        // leaves its target alone.
        fs::remove_all(path);
        if (!c.make(path)) {
            std::printf("skipped: %s (this user cannot make it)\n", c.name);
            continue;
        }
        TimingSummaryCheck check;
        // Opening a FIFO for reading normally blocks until a writer appears, and none ever does
        // here, so the check runs inside expectPrompt. The result is declared outside the lambda
        // so that the expectations below can use it.
        owltest::expectPrompt(c.name, [&] { check = checkTimingSummaryFor(result, record); });
        EXPECT_EQ(check.status, c.status) << check.line();
        // Holds for Mismatch too: figures that were read correctly but belong to another run are
        // withheld as well.
        EXPECT_FALSE(check.summary) << "none of its figures";
        // rfind with position 0 tries a match at the very start only, so a result of 0 means the
        // text begins with the expected words.
        EXPECT_EQ(check.reason.rfind(c.reason, 0), 0u) << check.reason;
        EXPECT_TRUE(check.needsNotice());
        const std::string line = check.line();
        EXPECT_EQ(line.rfind(c.status == Status::Unreadable ? "タイミングの記録を読めません（"
                                                            : "タイミングの記録がこの結果と一致しません（",
                             0),
                  0u)
            << line;
        // A refused summary has no shortened form: the panel shows the full line.
        EXPECT_EQ(check.panelLine(), line);
        EXPECT_FALSE(std::regex_search(line, longNumber)) << line;
        fs::remove_all(path);
        ::chmod(path.c_str(), 0600);
    }
    fs::remove_all(timingSummaryPathFor(result));
    EXPECT_EQ(checkTimingSummaryFor(result, record).status, Status::Absent) << "a run kept without one";
    EXPECT_EQ(checkTimingSummaryFor(result, record).line(), "");
}

TEST(TimingSummaryLine, SaysHowManyTheWorstAndWhenOrThatAllWasOnPlan)
{
    RunTimingSummary stalled = stalledRun();
    // The assertions from here on share and modify the same summaries, so their order matters:
    // stalled later loses its stall press and gains a fallback, then a resumption.
    EXPECT_TRUE(timingNeedsNotice(stalled));
    EXPECT_EQ(
        timingSummaryLine(stalled),
        "タイミング: 予定から 50 ms を超えてずれた提示が 2 回（最大 +3412 ms、第 41 提示の終わり、60 秒）"
        "、画面に何もない間の押下 1 回は採点していません");

    // The panel form drops the trial number, the point within the trial and the 50 ms limit, but
    // keeps the worst deviation and its time.
    EXPECT_EQ(timingPanelLine(stalled), "タイミング: ずれた提示2回(最大+3412ms、60秒)・押下1回除外");

    // What the display's own stall left out is said, so a reader knows what the score is made of.
    RunTimingSummary displayStall = stalledRun();
    displayStall.Integrity.UnscoredPresentations = 1;
    displayStall.Integrity.UntimedPresses = 2;
    EXPECT_NE(
        timingSummaryLine(displayStall).find("、予定どおりに表示されなかった提示 1 回は採点していません"),
        std::string::npos);
    EXPECT_NE(
        timingSummaryLine(displayStall).find("、画面の停止直後で時刻の分からない押下 2 回は採点していません"),
        std::string::npos);
    // The panel adds both kinds of excluded press together, 1 from the stall and 2 untimed making
    // 3, and leaves out the worst deviation. The long line names each kind separately.
    EXPECT_EQ(timingPanelLine(displayStall), "タイミング: ずれた提示2回・提示1回と押下3回除外");
    RunTimingSummary onlyUnscored;
    onlyUnscored.Integrity.Presentations = 120;
    onlyUnscored.Integrity.WorstTrialNo = 3;
    onlyUnscored.Integrity.UnscoredPresentations = 1;
    // No presentation strayed, yet one was left out of the score, and that alone calls for a
    // notice.
    EXPECT_TRUE(timingNeedsNotice(onlyUnscored));
    EXPECT_EQ(timingSummaryLine(onlyUnscored).rfind("タイミング: 採点した全 120 提示が予定どおり", 0), 0u)
        << "all on plan, of those scored";

    // With no exclusions left to report, the panel line has the worst deviation in brackets again,
    // followed by the fallback.
    stalled.Integrity.StallPresses = 0;
    stalled.Integrity.Fallbacks = 1;
    stalled.Integrity.FirstFallbackTrialNo = 42;
    EXPECT_NE(timingSummaryLine(stalled).find("、第 42 提示から画面の更新に同期せずに提示"),
              std::string::npos);
    EXPECT_EQ(timingPanelLine(stalled), "タイミング: ずれた提示2回(最大+3412ms、60秒)・第42提示から同期なし");
    stalled.Integrity.Resumptions = 1;
    stalled.Integrity.LastResumedTrialNo = 44;
    EXPECT_NE(timingSummaryLine(stalled).find("（第 44 提示から同期に復帰）"), std::string::npos);

    RunTimingSummary quiet;
    quiet.Presentation = kFrameLocked;
    quiet.Integrity.Presentations = 180;
    quiet.Integrity.WorstTrialNo = 3;
    // The worst deviation is reported even when it lies within the 50 ms limit and Irregular is 0.
    // It prints with one decimal, as +8.0 ms, whereas 3412.34 printed as a whole number.
    quiet.Integrity.WorstDeviationMs = 8.04;
    EXPECT_FALSE(timingNeedsNotice(quiet));
    EXPECT_EQ(timingSummaryLine(quiet), "タイミング: 全 180 提示が予定どおり（ずれは最大 +8.0 ms）");
    // Unsynchronised presentation raises no notice when it is the mode of the whole run, but the
    // long line still states it.
    quiet.Presentation = kUnsynchronised;
    EXPECT_FALSE(timingNeedsNotice(quiet)) << "said before the run began";
    EXPECT_NE(timingSummaryLine(quiet).find("画面の更新に同期せずに提示"), std::string::npos);
}

} // namespace
} // namespace owl
