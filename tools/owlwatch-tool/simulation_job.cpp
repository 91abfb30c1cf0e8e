/*
 * Turns command-line arguments into a simulation job, then plays the job with a scripted responder
 * and saves the result. buildSimulationJob has to succeed first, as it fills the start time, seed,
 * responder profile and state that runSimulationJob reads. The run then creates a record, lets
 * simulateRun work on it, computes the statistics and saves. Both steps change the same job: the
 * run resets PracticeRun and sets HasResult in its state before saving.
 */
#include "simulation_job.h"

#include "results/statistics.h"
#include "session/scheduler.h"
#include "session/session_record_ops.h"
#include "subcommand.h"
#include "task_source.h"

#include <cstdio>
#include <sstream>

namespace owltool {

namespace {

constexpr const char* kDefaultStart = "2026-01-01 09:00:00";

} // namespace

// Items are applied from left to right straight into profile: keys not named keep the caller's
// values, a repeated key takes its last value, and after a failure the earlier items stay applied.
// "hit=0.8,rt=500" changes two fields; empty text changes none and succeeds.
bool parseResponderProfile(const std::string& text, owl::ResponderProfile& profile, std::string& error)
{
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        const std::size_t equals = item.find('=');
        double value = 0;
        // The npos test must come first, because npos + 1 wraps to 0 and the whole item would be
        // parsed as the number. An empty item, as between two commas, is refused here.
        if (equals == std::string::npos || !parseNumber(item.substr(equals + 1), value)) {
            error = "responder item '" + item + "' is not KEY=NUMBER";
            return false;
        }
        const std::string key = item.substr(0, equals);
        // Ranges are checked before anything is stored, so a value out of range does not reach the
        // profile. An unknown key passes both checks and is refused by the last branch below.
        const bool rate = key == "hit" || key == "fa" || key == "early";
        if (rate && (value < 0 || value > 1)) {
            error = "responder " + key + " must lie between 0 and 1";
            return false;
        }
        if ((key == "rt" && value <= 0) || (key == "sd" && value < 0)) {
            error = "responder " + key + " must be " + (key == "rt" ? "above 0" : "0 or more");
            return false;
        }
        if (key == "hit") {
            profile.HitRate = value;
        } else if (key == "fa") {
            profile.FalseAlarmRate = value;
        } else if (key == "rt") {
            profile.RtMeanMs = value;
        } else if (key == "sd") {
            profile.RtSdMs = value;
        } else if (key == "early") {
            profile.AnticipationRate = value;
        } else {
            error = "unknown responder key '" + key + "' (hit, fa, rt, sd, early)";
            return false;
        }
    }
    return true;
}

bool parseStartTime(const std::string& text, std::tm& local, std::time_t& epoch)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char tail = 0;
    // Exactly six conversions are wanted. The final %c catches leftover text: "2026-01-01
    // 09:00:00Z" converts seven and is refused, as is a text with a part missing.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second,
                    &tail) != 6 ||
        year < 1970 || year > 9999) {
        return false;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime work out whether summer time applies on that date.
    tm.tm_isdst = -1;
    std::tm normalised = tm;
    epoch = std::mktime(&normalised);
    // A date that mktime had to move (30 February, 25:00) is not a real local time.
    if (epoch == -1 || normalised.tm_mday != day || normalised.tm_mon != month - 1 ||
        normalised.tm_hour != hour || normalised.tm_min != minute || normalised.tm_sec != second) {
        return false;
    }
    // Set only on success and taken from the copy mktime completed; epoch, in contrast, has been
    // overwritten even when the date is refused.
    local = normalised;
    return true;
}

// Stops at the first problem, leaving job partly filled, so job is to be used only after true.
// code has meaning only after false: it starts as kExitUsage, keeps that value on success, and is
// replaced only by a task source failure.
bool buildSimulationJob(const ParsedArgs& args, SimulationJob& job, std::string& error, int& code)
{
    code = kExitUsage;
    if (!args.positional.empty()) {
        error = "unexpected argument '" + args.positional.front() + "'";
        return false;
    }
    if (args.values.count("out") == 0 || args.value("out").empty()) {
        error = "--out DIR is required";
        return false;
    }
    if (!parseStartTime(args.value("start", kDefaultStart), job.start, job.startEpoch)) {
        error = "--start must be a local time \"YYYY-MM-DD HH:MM:SS\"";
        return false;
    }
    long long seed = 1;
    // The upper bound is the largest 32-bit value, so the cast below loses nothing. Without --seed
    // the seed is 1.
    if (args.has("seed") && !parseInteger(args.value("seed"), 0, 0xFFFFFFFFLL, seed)) {
        error = "--seed must be a whole number from 0 to 4294967295";
        return false;
    }
    job.seed = static_cast<std::uint32_t>(seed);
    // A plausible attentive adult.
    job.profile.HitRate = 0.9;
    job.profile.FalseAlarmRate = 0.05;
    job.profile.RtMeanMs = 420;
    job.profile.RtSdMs = 80;
    job.profile.AnticipationRate = 0.01;
    // Runs after the defaults are set, so --responder needs to name only the values that differ
    // from them.
    if (args.has("responder") && !parseResponderProfile(args.value("responder"), job.profile, error)) {
        return false;
    }
    job.profile.Seed = job.seed;
    if (args.has("stop-after")) {
        double seconds = 0;
        if (!parseNumber(args.value("stop-after"), seconds) || seconds < 0) {
            error = "--stop-after must be a number of seconds, 0 or more";
            return false;
        }
        job.stopAfterSeconds = seconds;
    }

    // The simulated start date stands for today, not the computer's clock. tm counts years from
    // 1900 and months from 0, so 126 and 0 become 2026 and 1.
    const owl::CivilDate today{job.start.tm_year + 1900, job.start.tm_mon + 1, job.start.tm_mday};
    TaskSource source = loadTaskSource(args, today);
    if (!source.error.empty()) {
        error = source.error;
        code = source.code;
        return false;
    }
    // Replaces the whole state, so the overrides for ID, age, sex and folders have to follow it or
    // they would be lost.
    job.state = std::move(source.state);
    job.warnings = std::move(source.warnings);
    if (args.has("id")) {
        job.state.Subject.ID = args.value("id");
    }
    if (args.has("mask-top")) {
        job.state.MaskTopName = args.value("mask-top");
    }
    if (args.has("age")) {
        long long age = 0;
        if (!parseInteger(args.value("age"), 0, 150, age)) {
            error = "--age must be whole years from 0 to 150";
            return false;
        }
        job.state.Subject.AgeYear = static_cast<std::uint16_t>(age);
        job.state.Subject.AgeMonth = 0;
        // The text is kept in step with the numbers: an age of 35 gives "35Y0M".
        job.state.Subject.AgeText = std::to_string(age) + "Y0M";
    }
    if (args.has("sex")) {
        const std::string sex = args.value("sex");
        if (sex != "M" && sex != "F" && sex != "0") {
            error = "--sex must be M, F or 0 (not given)";
            return false;
        }
        job.state.Subject.Sex = sex;
    }
    job.state.MaskFolder = args.value("out");
    return true;
}

SimulationJobResult runSimulationJob(SimulationJob& job)
{
    SimulationJobResult result;
    const owl::StartStamp stamp{static_cast<std::uint16_t>(job.start.tm_year + 1900),
                                static_cast<std::uint16_t>(job.start.tm_mon + 1),
                                static_cast<std::uint16_t>(job.start.tm_mday),
                                static_cast<std::uint16_t>(job.start.tm_hour),
                                static_cast<std::uint16_t>(job.start.tm_min),
                                static_cast<std::uint16_t>(job.start.tm_sec)};
    job.state.PracticeRun = 0;
    job.state.HasResult = 0;
    result.record = owl::createSessionRecord(job.state.Conditions, job.state.Subject, stamp);

    owl::SimulationOptions options;
    options.Setup.Conditions = job.state.Conditions;
    options.Setup.KanaMode = job.state.KanaMode != 0;
    options.Setup.Seed = job.seed;
    options.EpochSecondsAtOpen = static_cast<std::int64_t>(job.startEpoch);
    if (job.stopAfterSeconds) {
        // The stop time counts from the end of the start delay, not from the key press:
        // --stop-after 2.5 adds 2500 ms to the press time and the delay. An unset value leaves
        // EndKeyAfterMs alone, which differs from 0.
        options.EndKeyAfterMs =
            options.StartPressAfterMs + owl::Scheduler::kStartDelayMs + *job.stopAfterSeconds * 1000.0;
    }
    owl::ScriptedResponder responder(job.profile);
    result.run = owl::simulateRun(options, result.record.get(), responder);
    // The record may be null, in which case statistics are skipped but saveResult is still called.
    // Statistics and HasResult have to be settled before that call, which receives both the record
    // and the state; an empty log leaves HasResult at 0.
    if (result.record) {
        owl::computeStatistics(*result.record);
        owl::summariseMinutes(*result.record);
        job.state.HasResult = result.record->logCount() > 0 ? 1 : 0;
    }
    result.save = owl::saveResult(job.state, result.record.get(), result.run.FinalState.Elapsed);
    return result;
}

} // namespace owltool
