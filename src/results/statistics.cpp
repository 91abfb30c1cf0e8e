/*
 * Turns a run's trial log into the counts, rates and reaction-time figures of its statistics
 * block. computeStatistics clears the block and refills it from TrialLog: entries pass through
 * Tally for the evaluation window, the analysis area and the minutes, while grid positions are
 * summed in the record itself. summariseMinutes then averages the minute bins into EvalGroup, so
 * it must run after computeStatistics, and again after each recomputation, which clears those
 * figures. The window functions only derive bounds and change nothing.
 */
#include "results/statistics.h"

#include "results/measures.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace owl {

namespace {

// Counts and reaction-time samples of one range of the log.
struct Tally {
    std::int32_t Count = 0;
    std::int32_t Correct = 0;
    std::int32_t OeCount = 0;
    std::int32_t CeCount = 0;
    std::vector<std::int32_t> samples;

    // Count rises even for an Outcome that is neither 1 nor 2, so the other three counts can add
    // up to less. With commissionTime 100, a ReactionTime of 80 goes to CeCount, 100 is correct
    // and becomes a sample, and 0 is correct but gives no sample, so it cannot pull the mean down.
    void add(const TrialEntry& e, std::int32_t commissionTime)
    {
        ++Count;
        if (e.Outcome == 1) {
            if (e.ErrorKind == 1) {
                ++OeCount;
            } else if (e.ErrorKind == 2) {
                ++CeCount;
            }
        } else if (e.Outcome == 2) {
            if (e.ReactionTime != 0 && e.ReactionTime < commissionTime) {
                ++CeCount; // anticipation: too fast to be a response to the figure
            } else {
                ++Correct;
                if (e.ReactionTime > 0) {
                    samples.push_back(e.ReactionTime);
                }
            }
        }
    }

    long long sum() const
    {
        long long s = 0;
        for (std::int32_t x : samples) {
            s += x;
        }
        return s;
    }

    // The samples are positive, so the division rounds down: 300 and 301 give 300.
    std::int32_t integerMean() const
    {
        return samples.empty() ? 0
                               : static_cast<std::int32_t>(sum() / static_cast<long long>(samples.size()));
    }

    // Population standard deviation about the mean rounded to float 32; 0 below two samples.
    double sd() const
    {
        // The divisor is n, not n - 1: samples of 300 and 400 have the mean 350 and give 50.
        const std::size_t n = samples.size();
        if (n < 2) {
            return 0.0;
        }
        const double mean = static_cast<float>(static_cast<double>(sum()) / static_cast<double>(n));
        double squares = 0.0;
        for (std::int32_t x : samples) {
            squares += (x - mean) * (x - mean);
        }
        return std::sqrt(squares / static_cast<double>(n));
    }
};

// Entries with lower <= Elapsed <= upper.
Tally tallyRange(const SessionRecord& record, long long lower, long long upper)
{
    Tally t;
    const std::int32_t ct = record.Conditions.CommissionTime;
    for (const TrialEntry& e : record.TrialLog) {
        if (e.Elapsed >= lower && e.Elapsed <= upper) {
            t.add(e, ct);
        }
    }
    return t;
}

void fillCounts(ResultGroup& g, const Tally& t)
{
    g.Count = t.Count;
    g.Correct = t.Correct;
    g.OeCount = t.OeCount;
    g.CeCount = t.CeCount;
    g.RtMean = t.integerMean();
}

// Adds to a float-32 element, rounding the sum to float 32 as the element holds it.
void accumulate(float& element, double value)
{
    element = static_cast<float>(static_cast<double>(element) + value);
}

} // namespace

// In 64 bits: a hand-edited ReptCalcSession or AutoAppearStart near the 32-bit limit must not overflow.
SecondsWindow evaluationWindow(const ConditionsSnapshot& c)
{
    // The t + 1 below lets a run of 299 seconds pass as five whole minutes. AutoAppearTimeSw takes
    // precedence over ReptCalcSession. With ReptFirstExitSw set, ReptCalcSession 5 and a
    // TotalTaskTime of 600, upper is 60 * min(1 + 5, 10) + 1 = 361, so the window runs from 60 to
    // 361.
    const long long t = c.TotalTaskTime;
    const long long lower = c.ReptFirstExitSw != 0 ? 60 : 0;
    long long upper = t;
    if (c.AutoAppearTimeSw != 0) {
        upper = 60 * std::min<long long>(c.AutoAppearStart, (t + 1) / 60);
    } else if (c.ReptCalcSession > 0) {
        upper = 60 * std::min<long long>(lower / 60 + c.ReptCalcSession, (t + 1) / 60) + 1;
    }
    return {static_cast<int>(lower), static_cast<int>(std::clamp<long long>(upper, INT32_MIN, INT32_MAX))};
}

MinuteRange summaryMinutes(const ConditionsSnapshot& c, int coveredTo)
{
    // The window starts on a whole minute, so only its last minute can be short: minute m holds
    // kMinuteMinimumSeconds of the window when 60 m + kMinuteMinimumSeconds - 1 <= coveredTo.
    const int first = c.ReptFirstExitSw != 0 ? 1 : 0;
    // For coveredTo 329, (329 + 31) / 60 = 6 keeps minute 5, which holds the 30 seconds 300 to
    // 329; 328 gives 5 and drops it. End can lie below First, which means an empty range, so loops
    // must test with < and not with !=.
    const long long end =
        coveredTo < 0 ? 0 : (static_cast<long long>(coveredTo) + 61 - kMinuteMinimumSeconds) / 60;
    return {first, static_cast<int>(end)};
}

MinuteRange summaryMinutes(const ConditionsSnapshot& c)
{
    return summaryMinutes(c, evaluationWindow(c).Upper);
}

MinuteRange summaryMinutes(const SessionRecord& record)
{
    return summaryMinutes(record.Conditions, coveredWindow(record).To);
}

void computeStatistics(SessionRecord& record)
{
    SessionStatistics& st = record.Statistics;
    // The position figures are built up by adding to their elements, so without this reset a
    // second call would add to the first one's results.
    st = SessionStatistics{};
    const ConditionsSnapshot& c = record.Conditions;
    const std::int32_t ct = c.CommissionTime;

    const SecondsWindow eval = evaluationWindow(c);
    fillCounts(st.EvalGroup, tallyRange(record, eval.Lower, eval.Upper));

    // AreaStopTime counts back from the end: a start of 60, a stop of 60 and a total of 600 give
    // 60 to 540, both included.
    const Tally area =
        tallyRange(record, c.AreaStartTime, static_cast<long long>(c.TotalTaskTime) - c.AreaStopTime);
    fillCounts(st.AreaGroup, area);
    if (area.Count > 0) {
        st.AreaGroup.OeRate = static_cast<float>(area.OeCount * 100.0 / area.Count);
        st.AreaGroup.CeRate = static_cast<float>(area.CeCount * 100.0 / area.Count);
    }
    st.AreaGroup.RtSd = static_cast<float>(area.sd());

    // One pass over the log for all minutes: minute m holds 60 m <= Elapsed < 60 m + 60.
    std::array<Tally, kMinuteBins> minutes;
    for (const TrialEntry& e : record.TrialLog) {
        // The sign is tested before dividing, since -5 / 60 is 0 and would land in minute 0.
        // Entries past the last bin are missing from the minutes but can still count in the ranges
        // above.
        if (e.Elapsed >= 0 && e.Elapsed < 60 * kMinuteBins) {
            minutes[static_cast<std::size_t>(e.Elapsed / 60)].add(e, ct);
        }
    }
    for (int m = 0; m < kMinuteBins; ++m) {
        const Tally& t = minutes[static_cast<std::size_t>(m)];
        MinuteBin& bin = st.MinuteBins[m];
        bin.Count = t.Count;
        bin.Correct = t.Correct;
        bin.OeCount = t.OeCount;
        bin.CeCount = t.CeCount;
        bin.RtMean = t.integerMean();
        bin.RtSd = static_cast<std::int32_t>(t.sd()); // truncated toward zero
    }

    // Positions: the whole log; the sums accumulate in the float-32 elements themselves.
    auto isSample = [ct](const TrialEntry& e) { return e.ReactionTime > 0 && e.ReactionTime >= ct; };
    // PosRtMean holds a plain sum during this pass and becomes a mean in the loop after it. The
    // deviations need that mean, so the log is read once more for them.
    for (const TrialEntry& e : record.TrialLog) {
        const int p = e.Position;
        if (p >= kPositionSlots) {
            continue;
        }
        if (e.Outcome == 1 || e.Outcome == 2) {
            ++st.PosPresented[p];
        }
        if (e.Outcome == 2 && (e.ReactionTime == 0 || e.ReactionTime >= ct)) {
            ++st.PosCorrect[p];
        }
        if (isSample(e)) {
            accumulate(st.PosRtMean[p], e.ReactionTime);
            ++st.PosRtCount[p];
        }
    }
    // The clamp limits the grid to 25 cells; a PositionNum of 3 gives cells 0 to 8.
    const int n = std::clamp<int>(c.PositionNum, 0, 5);
    const int cells = n * n;
    for (int p = 0; p < cells; ++p) {
        if (st.PosRtCount[p] > 0) {
            st.PosRtMean[p] = static_cast<float>(static_cast<double>(st.PosRtMean[p]) / st.PosRtCount[p]);
        }
    }
    for (const TrialEntry& e : record.TrialLog) {
        const int p = e.Position;
        if (p < cells && isSample(e)) {
            const double d = e.ReactionTime - static_cast<double>(st.PosRtMean[p]);
            accumulate(st.PosRtSd[p], d * d);
        }
    }
    for (int p = 0; p < cells; ++p) {
        if (st.PosRtCount[p] > 1) {
            st.PosRtSd[p] =
                static_cast<float>(std::sqrt(static_cast<double>(st.PosRtSd[p]) / st.PosRtCount[p]));
        } else {
            st.PosRtSd[p] = 0.0f;
        }
    }
}

// Every minute used weighs the same, however many presentations it holds: 1 error in 10 and 1 in
// 20 average to 7.5 %, not the pooled 6.7 %. RtSd is likewise the mean of the minutes' truncated
// deviations, not the deviation of all samples.
void summariseMinutes(SessionRecord& record)
{
    ResultGroup& g = record.Statistics.EvalGroup;
    g.OeRate = 0;
    g.CeRate = 0;
    g.CorrectRateSd = 0;
    g.RtSd = 0;
    const MinuteRange range = summaryMinutes(record);
    std::vector<double> correctRates;
    double oeSum = 0.0;
    double ceSum = 0.0;
    double sdSum = 0.0;
    for (int m = std::max(0, range.First); m < range.End && m < kMinuteBins; ++m) {
        const MinuteBin& bin = record.Statistics.MinuteBins[m];
        // An empty minute is skipped rather than averaged in as 0 %, which also avoids dividing by
        // zero.
        if (bin.Count <= 0) {
            continue;
        }
        correctRates.push_back(bin.Correct * 100.0 / bin.Count);
        oeSum += bin.OeCount * 100.0 / bin.Count;
        ceSum += bin.CeCount * 100.0 / bin.Count;
        sdSum += bin.RtSd;
    }
    const std::size_t k = correctRates.size();
    // With a single usable minute there is no spread to give, and all four figures, the rates
    // included, stay at the 0 set above.
    if (k <= 1) {
        return;
    }
    const double kd = static_cast<double>(k);
    g.OeRate = static_cast<float>(oeSum / kd);
    g.CeRate = static_cast<float>(ceSum / kd);
    g.RtSd = static_cast<float>(sdSum / kd);
    double sum = 0.0;
    for (double c : correctRates) {
        sum += c;
    }
    // Correct rates of 80 and 90 have the mean 85 and give a CorrectRateSd of 5.
    const double mean = static_cast<float>(sum / kd);
    double squares = 0.0;
    for (double c : correctRates) {
        squares += (c - mean) * (c - mean);
    }
    g.CorrectRateSd = static_cast<float>(std::sqrt(squares / kd));
}

} // namespace owl
