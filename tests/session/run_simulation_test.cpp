/*
 * Runs whole sessions against a scripted responder and checks the onsets, the trial log and the
 * statistics that come out. Each test starts from a preset, may change some conditions, and passes
 * them through simulate(), which makes the record, fixes the seed and runs to the end. The list of
 * onsets is the reference: the log is compared with it, and it is itself compared with a sequence
 * rebuilt from the same seed or with figures worked out from the conditions. A run that was not
 * paused must log one entry fewer than it has onsets.
 */
#include "results/statistics.h"
#include "session/run_simulation.h"
#include "session/scripted_responder.h"
#include "session/sequence_builder.h"
#include "session/session_record_ops.h"
#include "settings/presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <set>

namespace owl {
namespace {

struct Simulated {
    TaskConditions conditions; // after the exposure-mode rule
    std::unique_ptr<SessionRecord> record;
    SimulationResult result;
};

// Answers every target at exactly 400 ms and no other figure, so a wrong outcome in the log points
// at the scoring and not at the subject.
ResponderProfile perfect()
{
    ResponderProfile p;
    p.HitRate = 1.0;
    p.FalseAlarmRate = 0.0;
    p.RtMeanMs = 400.0;
    p.RtSdMs = 0.0;
    return p;
}

// The options are taken by value, so a test can pass the same object to several runs without the
// conditions or seed set here leaking back into it.
Simulated simulate(TaskConditions c, ResponderProfile profile = ResponderProfile{},
                   SimulationOptions options = SimulationOptions{})
{
    Simulated s;
    s.record = createSessionRecord(c, SubjectInfo{}, StartStamp{2026, 1, 1, 9, 0, 0});
    // Copied after the record is made, so it holds the conditions as that call leaves them. The
    // run setup gets the same c, which keeps the record, the run and any sequence rebuilt from
    // s.conditions in agreement.
    s.conditions = c;
    options.Setup.Conditions = c;
    // A seed of 0 counts as not given. The whole-run test rebuilds its sequence with 321 as well,
    // so the two numbers must change together.
    if (options.Setup.Seed == 0) {
        options.Setup.Seed = 321;
    }
    ScriptedResponder responder(profile);
    s.result = simulateRun(options, s.record.get(), responder);
    return s;
}

TaskConditions preset(int id)
{
    TaskConditions c;
    applyPreset(c, id);
    return c;
}

// Every logged entry in order, TrialNo 1..n, and the log is the onsets less the one on screen at the end.
void expectConsistentLog(const Simulated& s)
{
    const auto& log = s.record->TrialLog;
    // This also guards the indexing of Onsets below. It fails for a run without onsets and for one
    // that dropped a presentation at a pause, so neither kind can use this helper. A failed ASSERT
    // leaves only the helper; the calling test goes on.
    ASSERT_EQ(log.size() + 1, s.result.Onsets.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        ASSERT_EQ(log[i].TrialNo, static_cast<int>(i) + 1);
        ASSERT_EQ(log[i].Kind, s.result.Onsets[i].Kind);
        ASSERT_EQ(log[i].Position, s.result.Onsets[i].Position);
        ASSERT_EQ(log[i].Elapsed, s.result.Onsets[i].Elapsed);
        if (i > 0) {
            ASSERT_GE(log[i].Elapsed, log[i - 1].Elapsed);
        }
    }
    EXPECT_LE(s.record->logCount(), s.record->LogCapacity);
    // The time of day of each onset, in the local zone of the tests.
    for (std::size_t i = 0; i < log.size(); i += 97) {
        // Onset times are in ms from the opening, rounded down to whole seconds: an onset at
        // 2999.9 ms belongs to second 2. The start of the epoch comes from default options, so a
        // run given another EpochSecondsAtOpen would not match.
        const std::time_t at =
            static_cast<std::time_t>(SimulationOptions{}.EpochSecondsAtOpen +
                                     static_cast<long long>(std::floor(s.result.Onsets[i].OnsetMs / 1000)));
        std::tm tm{};
        localtime_r(&at, &tm);
        ASSERT_EQ(log[i].Hour, tm.tm_hour);
        ASSERT_EQ(log[i].Minute, tm.tm_min);
        ASSERT_EQ(log[i].Second, tm.tm_sec);
    }
}

TEST(RunSimulation, WholeRunsOfSeveralPresetsFollowTheirSequence)
{
    for (int id : {1, 2, 4, 12, 13, 21, 23, 25, 26}) {
        SCOPED_TRACE(id);
        const Simulated s = simulate(preset(id));
        ASSERT_TRUE(s.result.Ended);
        EXPECT_EQ(s.result.Reason, EndReason::TimeLimit);
        expectConsistentLog(s);
        const int t = s.conditions.TotalTaskTime;
        EXPECT_EQ(s.record->LogCapacity, 2 * t);
        EXPECT_LE(s.result.Onsets.back().Elapsed, t);
        EXPECT_GE(s.result.Onsets.back().Elapsed, t - 2);

        RandomGenerator g;
        // A fresh generator with the seed used by simulate() gives the same sequence again. It
        // holds 500 presentations and then repeats, hence the index i % 500: onset 503 must equal
        // entry 3.
        const Sequence seq = buildSequence(s.conditions, 321, g);
        for (std::size_t i = 0; i < s.result.Onsets.size(); ++i) {
            const SimulatedOnset& o = s.result.Onsets[i];
            ASSERT_EQ(o.Kind, seq.TargetFlags[i % 500]) << i;
            ASSERT_EQ(o.Position, seq.Positions[i % 500]) << i;
            ASSERT_EQ(o.Interval, seq.Intervals[i % 500]) << i;
            if (i + 1 < s.result.Onsets.size()) {
                // The next onset comes exactly the interval later: the clock, not callbacks.
                ASSERT_DOUBLE_EQ(s.result.Onsets[i + 1].OnsetMs - o.OnsetMs, o.Interval) << i;
            }
        }
    }
}

TEST(RunSimulation, EveryFiveHundredPresentationsHoldExactlyRateTimesFiveTargets)
{
    // Onsets come 200 + 300 = 500 ms apart without random variation, so the run is long enough for
    // two whole blocks of 500. At a rate of 30, each block must hold 30 * 5 = 150 targets.
    TaskConditions c = preset(2);
    c.TargetAppear = 200;
    c.TargetInterval = 300;
    c.TargetRandom = 0;
    c.TargetRate = 30;
    const Simulated s = simulate(c);
    ASSERT_GE(s.result.Onsets.size(), 1100u);
    for (std::size_t block = 0; block + 500 <= s.result.Onsets.size(); block += 500) {
        int targets = 0;
        for (std::size_t i = block; i < block + 500; ++i) {
            targets += s.result.Onsets[i].Kind;
        }
        EXPECT_EQ(targets, 150) << "block at " << block;
    }
    // The rest after the last whole block is too short to count targets in, but it is covered
    // here, since each onset must repeat the one 500 earlier.
    for (std::size_t i = 500; i < s.result.Onsets.size(); ++i) {
        ASSERT_EQ(s.result.Onsets[i].Kind, s.result.Onsets[i - 500].Kind);
        ASSERT_EQ(s.result.Onsets[i].Position, s.result.Onsets[i - 500].Position);
    }
}

TEST(RunSimulation, Preset12OnsetToOnsetWithin1500Plus325Minus325)
{
    const Simulated s = simulate(preset(12));
    ASSERT_GT(s.result.Onsets.size(), 350u);
    double lo = 1e9, hi = 0;
    for (std::size_t i = 1; i < s.result.Onsets.size(); ++i) {
        const double d = s.result.Onsets[i].OnsetMs - s.result.Onsets[i - 1].OnsetMs;
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    EXPECT_GE(lo, 1175.0);
    EXPECT_LE(hi, 1825.0);
}

TEST(RunSimulation, ProgressiveExposurePerMinute)
{
    TaskConditions late = preset(1);
    late.AutoAppearStart = 10; // TotalTaskTime / 60 <= AutoAppearStart: no step at all
    const struct {
        const char* name;
        TaskConditions conditions;
        std::vector<int> perMinute; // the last value also stands for any later minute
    } cases[] = {
        {"preset 1", preset(1), {500, 500, 500, 500, 500, 500, 400, 300, 200, 100}},
        {"preset 23", preset(23), {500, 400, 300, 200, 100}},
        {"start at the end", late, {500}},
    };
    for (const auto& tc : cases) {
        const Simulated s = simulate(tc.conditions);
        std::set<int> minutes;
        for (const SimulatedOnset& o : s.result.Onsets) {
            const std::size_t m = static_cast<std::size_t>(o.Elapsed / 60);
            minutes.insert(static_cast<int>(m));
            // Minutes past the end of the table use its last value: for preset 23, minute 7 is
            // read at index 4 and gives 100.
            ASSERT_EQ(o.AppearTime, tc.perMinute[std::min(m, tc.perMinute.size() - 1)])
                << tc.name << ", Elapsed " << o.Elapsed;
        }
        // Makes sure the run reached every minute, as a run cut short would pass the loop above.
        // An onset exactly at the time limit can open one more minute, so more is allowed.
        EXPECT_GE(minutes.size(), static_cast<std::size_t>(tc.conditions.TotalTaskTime / 60)) << tc.name;
        for (const TrialEntry& e : s.record->TrialLog) {
            ASSERT_EQ(e.AppearTime, 0) << tc.name; // logged only with random exposure
        }
    }
}

TEST(RunSimulation, Preset26RunsWithRandomExposureAndLogsIt)
{
    const Simulated s = simulate(preset(26));
    EXPECT_EQ(s.conditions.AutoAppearTimeSw, 0);
    EXPECT_EQ(s.record->Conditions.RandomAppearSw, 1);
    // The set has 21 values: 599, and 580 down to 200 in steps of 20. Comparing the sizes at the
    // end demands that each of them turns up at least once.
    std::set<int> allowed{599};
    for (int v = 580; v >= 200; v -= 20) {
        allowed.insert(v);
    }
    std::set<int> seen;
    for (std::size_t i = 0; i < s.record->TrialLog.size(); ++i) {
        const TrialEntry& e = s.record->TrialLog[i];
        ASSERT_TRUE(allowed.count(e.AppearTime)) << e.AppearTime;
        ASSERT_EQ(e.AppearTime, s.result.Onsets[i].AppearTime);
        seen.insert(e.AppearTime);
    }
    EXPECT_EQ(seen.size(), allowed.size());
}

TEST(RunSimulation, ReversePauseDropsOnePresentationAndDoesNotCountTowardsTheTime)
{
    for (int wait : {0, 20}) {
        SCOPED_TRACE(wait);
        TaskConditions c = preset(2);
        c.TotalTaskTime = 120;
        c.ReverseTarget = 1;
        c.ReverseWaitTime = static_cast<std::uint16_t>(wait);
        const Simulated s = simulate(c, perfect());
        ASSERT_TRUE(s.result.Ended);
        EXPECT_EQ(s.result.ChangeScreens, 1);
        EXPECT_EQ(s.result.ResumeScreens, 1);
        // A wait of 0 still pauses for one second. With a wait of 20 the 120-s task should last
        // about 140 s by the clock, while Elapsed leaves the pause out and ends near 120.
        const int pause = std::max(wait, 1);
        EXPECT_EQ(s.result.FinalState.PauseSeconds, pause);
        // One presentation dropped at the pause, one on screen at the end.
        EXPECT_EQ(s.record->TrialLog.size() + 2, s.result.Onsets.size());
        const double runMs = s.result.EndMs - s.result.Onsets.front().OnsetMs;
        EXPECT_NEAR(runMs, (120 + pause) * 1000.0, 1500.0);
        bool sawReversed = false;
        for (std::size_t i = 1; i < s.result.Onsets.size(); ++i) {
            ASSERT_GE(s.result.Onsets[i].Elapsed, s.result.Onsets[i - 1].Elapsed) << i;
            sawReversed |= s.result.Onsets[i].Reversed;
        }
        EXPECT_TRUE(sawReversed);
        for (const TrialEntry& e : s.record->TrialLog) {
            ASSERT_EQ(e.Outcome, 2) << "entry " << e.TrialNo; // a perfect subject in both phases
        }
        EXPECT_GE(s.record->TrialLog.back().Elapsed, 118);
    }
}

TEST(RunSimulation, PracticeRunEndsAtTheFirstOnsetAtOrAfterSixtySeconds)
{
    SimulationOptions options;
    options.Setup.PracticeRun = true;
    const Simulated s = simulate(preset(2), ResponderProfile{}, options);
    EXPECT_EQ(s.result.Reason, EndReason::PracticeLimit);
    // Needed before the next lines, which read the last onset and the one before it.
    ASSERT_GE(s.result.Onsets.size(), 2u);
    EXPECT_GE(s.result.Onsets.back().Elapsed, 60);
    EXPECT_LT(s.result.Onsets[s.result.Onsets.size() - 2].Elapsed, 60);
    EXPECT_DOUBLE_EQ(s.result.EndMs, s.result.Onsets.back().OnsetMs);

    // A task shorter than the practice limit ends by its own time, so the reason is TimeLimit
    // although the practice flag is still set.
    TaskConditions shortRun = preset(2);
    shortRun.TotalTaskTime = 30;
    const Simulated t = simulate(shortRun, ResponderProfile{}, options);
    EXPECT_EQ(t.result.Reason, EndReason::TimeLimit);
    EXPECT_LE(t.result.Onsets.back().Elapsed, 30);
}

TEST(RunSimulation, EscBeforeTheStartAndMidRun)
{
    SimulationOptions early;
    early.EndKeyAfterMs = 1200.0; // the start press would come at 1500
    const Simulated s = simulate(preset(2), ResponderProfile{}, early);
    EXPECT_EQ(s.result.Reason, EndReason::EndKey);
    EXPECT_TRUE(s.result.Onsets.empty());
    EXPECT_EQ(s.record->logCount(), 0);

    SimulationOptions mid;
    // The start press at 1500 ms and the one-second start wait put the first onset at about 2500
    // ms. That leaves 300 s of run, or about 200 entries at 1500 ms each.
    mid.EndKeyAfterMs = 302'500.0;
    const Simulated m = simulate(preset(2), ResponderProfile{}, mid);
    EXPECT_EQ(m.result.Reason, EndReason::EndKey);
    EXPECT_EQ(m.record->LogCapacity, 1200);
    expectConsistentLog(m);
    EXPECT_NEAR(m.record->logCount(), 200, 2);
}

TEST(RunSimulation, RunBeyondLogCapacityGrowsTheLogAndKeepsEveryEntry)
{
    // Onsets 250 ms apart give 240 in 60 s, twice the 2 * 60 = 120 entries the log has room for at
    // first.
    TaskConditions c = preset(2);
    c.TotalTaskTime = 60;
    c.TargetAppear = 100;
    c.TargetInterval = 150;
    c.TargetRandom = 0;
    const Simulated s = simulate(c);
    EXPECT_EQ(s.record->logCount(), 239); // 240 onsets in 60 s, the last one on screen at the end
    EXPECT_EQ(s.record->LogCapacity, s.record->logCount());
    expectConsistentLog(s);
}

TEST(RunSimulation, ScriptedSubjectGivesItsRatesAndStatisticsFollow)
{
    const Simulated p = simulate(preset(2), perfect());
    // The statistics are written into the record passed in, so a copy is used and the simulated
    // record stays as logged.
    SessionRecord record = *p.record;
    computeStatistics(record);
    EXPECT_EQ(record.Statistics.EvalGroup.Correct, record.Statistics.EvalGroup.Count);
    EXPECT_EQ(record.Statistics.EvalGroup.RtMean, 400);
    EXPECT_EQ(record.Statistics.EvalGroup.OeCount + record.Statistics.EvalGroup.CeCount, 0);

    ResponderProfile profile;
    profile.HitRate = 0.8;
    profile.FalseAlarmRate = 0.1;
    // A target pressed too early is scored as a commission, so anticipations would pull the
    // measured hit rate below 0.8.
    profile.AnticipationRate = 0.0;
    const Simulated s = simulate(preset(12), profile);
    int targets = 0, hits = 0, others = 0, falseAlarms = 0;
    for (const TrialEntry& e : s.record->TrialLog) {
        if (e.Kind == 1) {
            ++targets;
            hits += e.Outcome == 2;
        } else {
            ++others;
            falseAlarms += e.ErrorKind == 2;
        }
    }
    EXPECT_NEAR(static_cast<double>(hits) / targets, 0.8, 0.07);
    EXPECT_NEAR(static_cast<double>(falseAlarms) / others, 0.1, 0.05);
    // The same seed and profile must give the same log, entry for entry, responses included.
    const Simulated again = simulate(preset(12), profile);
    EXPECT_EQ(again.record->TrialLog, s.record->TrialLog);
}

TEST(RunSimulation, AnticipationsCountAsCommissionsInTheStatistics)
{
    ResponderProfile profile = perfect();
    profile.AnticipationRate = 1.0;
    profile.AnticipationMaxMs = 90.0;
    const Simulated s = simulate(preset(2), profile);
    SessionRecord record = *s.record;
    computeStatistics(record);
    const ResultGroup& g = record.Statistics.EvalGroup;
    EXPECT_GT(g.Count, 300);
    // No target has a valid reaction time here, and the mean of none is reported as 0.
    EXPECT_EQ(g.RtMean, 0);
    // Targets pressed too fast are commissions; non-targets left alone stay correct.
    EXPECT_EQ(g.CeCount + g.Correct, g.Count);
    // Only targets can be commissions for this subject, so their count is about half of all
    // entries.
    EXPECT_NEAR(g.CeCount, g.Count / 2, 25);
}

} // namespace
} // namespace owl
