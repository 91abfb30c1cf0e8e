#include "results/run_journal.h"
#include "results/run_timing_summary.h"
#include "results/statistics.h"
#include "session/run_simulation.h"
#include "session/scripted_responder.h"
#include "session/sequence_builder.h"
#include "session/session_record_ops.h"
#include "settings/presets.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

owl::TaskConditions preset(int id)
{
    owl::TaskConditions c;
    owl::applyPreset(c, id);
    return c;
}

void BM_BuildSequence(benchmark::State& state)
{
    const owl::TaskConditions c = preset(static_cast<int>(state.range(0)));
    owl::RandomGenerator g;
    std::uint32_t seed = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(owl::buildSequence(c, seed++ % 32767, g));
    }
}
BENCHMARK(BM_BuildSequence)->Arg(12)->Arg(26)->Unit(benchmark::kMicrosecond);

// A 600-s run, simulated once; its log is then the input of the statistics.
std::unique_ptr<owl::SessionRecord> simulatedRecord(owl::TaskConditions c)
{
    auto record = owl::createSessionRecord(c, owl::SubjectInfo{}, owl::StartStamp{});
    owl::SimulationOptions options;
    options.Setup.Conditions = c;
    options.Setup.Seed = 99;
    owl::ScriptedResponder responder(owl::ResponderProfile{});
    owl::simulateRun(options, record.get(), responder);
    return record;
}

void BM_ComputeStatistics(benchmark::State& state)
{
    owl::TaskConditions c = preset(12);
    if (state.range(0) == 1) {
        // Two presentations a second: a log filled to its capacity of 1200.
        c.TargetAppear = 200;
        c.TargetInterval = 300;
        c.TargetRandom = 0;
    }
    auto record = simulatedRecord(c);
    state.counters["entries"] = record->logCount();
    for (auto _ : state) {
        owl::computeStatistics(*record);
        owl::summariseMinutes(*record);
        benchmark::DoNotOptimize(record->Statistics);
    }
}
BENCHMARK(BM_ComputeStatistics)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SimulateRun600s(benchmark::State& state)
{
    const owl::TaskConditions c = preset(12);
    for (auto _ : state) {
        benchmark::DoNotOptimize(simulatedRecord(c));
    }
}
BENCHMARK(BM_SimulateRun600s)->Unit(benchmark::kMillisecond);

// A journal in the temporary folder (OWLWATCH_BENCH_DIR chooses another), made for a 600-s run.
class JournalFixture {
public:
    JournalFixture()
    {
        const char* chosen = std::getenv("OWLWATCH_BENCH_DIR");
        std::string pattern =
            (chosen ? std::filesystem::path(chosen) : std::filesystem::temp_directory_path()) /
            "owl-journal-XXXXXX";
        m_folder = ::mkdtemp(pattern.data()) ? pattern : std::string();
        m_record.Conditions.PositionNum = 3;
        m_record.Conditions.TotalTaskTime = 600;
        m_record.LogCapacity = 1200;
        m_record.Start = {2024, 1, 2, 3, 4, 5};
    }
    ~JournalFixture()
    {
        m_journal.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    void reopen()
    {
        if (m_journal)
            m_journal->remove();
        owl::WriteResult created;
        m_journal = owl::RunJournal::create(m_folder, "BENCH-2024-01020304.OWL", m_record, created);
        m_logged = 0;
    }
    bool ok() const { return m_journal != nullptr; }
    owl::RunJournal& journal() { return *m_journal; }
    // The next entry; the journal starts over when it holds a whole run.
    const owl::TrialEntry& next()
    {
        m_entry.TrialNo = ++m_logged;
        m_entry.Elapsed = m_logged / 2;
        m_entry.Position = static_cast<std::uint16_t>(m_logged % 9);
        return m_entry;
    }
    bool full() const { return m_logged >= 1200; }

private:
    std::string m_folder;
    owl::SessionRecord m_record;
    std::unique_ptr<owl::RunJournal> m_journal;
    owl::TrialEntry m_entry;
    int m_logged = 0;
};

// Appending presentations to a journal. Without the wait: what the UI thread spends per
// presentation (the block written into the kernel and the flush thread woken; the flush runs beside
// it). With it: what each presentation would cost the UI thread if it waited for the disk itself.
// With timing, each block carries the run's timing after it, as the program journals it.
void journalAppends(benchmark::State& state, bool waitForDisk, bool withTiming = false)
{
    JournalFixture fixture;
    owl::RunTimingSummary summary;
    summary.Presentation = owl::kFrameLocked;
    summary.Reason = "frame-locked: X Present at 60 Hz";
    summary.RefreshPeriodMs = 16.667;
    const std::string context = owl::timingSummaryJson(summary);
    const auto reopen = [&] {
        fixture.reopen();
        if (withTiming && fixture.ok())
            fixture.journal().setTimingContext(context);
    };
    reopen();
    if (!fixture.ok()) {
        state.SkipWithError("cannot create a journal");
        return;
    }
    owl::TimingIntegrity& timing = summary.Integrity;
    for (auto _ : state) {
        if (fixture.full()) {
            state.PauseTiming();
            reopen();
            state.ResumeTiming();
        }
        ++timing.Presentations;
        fixture.journal().append(fixture.next(), withTiming ? &timing : nullptr);
        if (waitForDisk)
            benchmark::DoNotOptimize(fixture.journal().flush());
    }
    if (!fixture.journal().complete())
        state.SkipWithError(fixture.journal().failure().message.c_str());
}

void BM_JournalAppend(benchmark::State& state)
{
    journalAppends(state, false);
}
BENCHMARK(BM_JournalAppend)->Unit(benchmark::kMicrosecond);

void BM_JournalAppendWithTiming(benchmark::State& state)
{
    journalAppends(state, false, true);
}
BENCHMARK(BM_JournalAppendWithTiming)->Unit(benchmark::kMicrosecond);

void BM_JournalAppendAndFlush(benchmark::State& state)
{
    journalAppends(state, true);
}
BENCHMARK(BM_JournalAppendAndFlush)->Unit(benchmark::kMicrosecond);

// Making the journal when a test run opens: the fixed blocks, the room for the run, two flushes.
void BM_JournalCreate(benchmark::State& state)
{
    JournalFixture fixture;
    for (auto _ : state) {
        fixture.reopen();
        if (!fixture.ok()) {
            state.SkipWithError("cannot create a journal");
            return;
        }
    }
}
BENCHMARK(BM_JournalCreate)->Unit(benchmark::kMicrosecond);

// The timing summary every run keeps: one presentation measured (at each log, on the UI thread) ...
void BM_TimingIntegrityAdd(benchmark::State& state)
{
    owl::TimingIntegrity run;
    owl::PresentationTiming t;
    t.plannedOnsetMs = 1000.0;
    t.exposureMs = 500;
    t.intervalMs = 1500;
    double jitter = 0.0;
    for (auto _ : state) {
        jitter = jitter > 60.0 ? 0.0 : jitter + 0.37;
        t.onsetMs = t.plannedOnsetMs + jitter;
        t.exposureEndMs = t.onsetMs + 500.0;
        t.endMs = t.onsetMs + 1500.0 + jitter;
        ++t.trialNo;
        run.add(t);
        benchmark::DoNotOptimize(run);
    }
}
BENCHMARK(BM_TimingIntegrityAdd)->Unit(benchmark::kNanosecond);

// ... and the summary written beside the result file when the run is saved (flushed to disk).
void BM_WriteTimingSummary(benchmark::State& state)
{
    const char* chosen = std::getenv("OWLWATCH_BENCH_DIR");
    std::string folder = (chosen ? std::filesystem::path(chosen) : std::filesystem::temp_directory_path()) /
                         "owl-timing-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        state.SkipWithError("cannot make a folder");
        return;
    }
    owl::RunTimingSummary summary;
    summary.Presentation = owl::kFrameLocked;
    summary.RefreshPeriodMs = 16.65;
    summary.Integrity.Presentations = 400;
    summary.Integrity.WorstTrialNo = 17;
    summary.Integrity.WorstDeviationMs = 7.5;
    const std::string result = folder + "/RUN.OWL";
    for (auto _ : state) {
        if (!owl::writeTimingSummaryFor(result, summary).empty()) {
            state.SkipWithError("cannot write the summary");
            break;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_WriteTimingSummary)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
