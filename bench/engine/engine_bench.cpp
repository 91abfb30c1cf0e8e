#include "results/session_record_ops.h"
#include "results/statistics.h"
#include "session/run_simulation.h"
#include "session/scripted_responder.h"
#include "session/sequence_builder.h"
#include "settings/presets.h"

#include <benchmark/benchmark.h>

#include <memory>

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

} // namespace

BENCHMARK_MAIN();
