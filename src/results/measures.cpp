/*
 * Turns a run's trial log into signal-detection and reaction-time measures. The one-argument
 * computeMeasures takes the evaluation window, cuts its end through coveredWindow when the run
 * stopped early, and hands the range to the three-argument form. That form walks the log once to
 * sort presentations into outcomes and gather hit times per minute, and derives the rest from
 * those counts and sums. inverseNormal turns the two rates into z scores, and
 * secondsOfMinuteInWindow decides which minutes the slope may use.
 */
#include "results/measures.h"

#include "results/run_facts.h"
#include "results/statistics.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace owl {

// Needs p strictly between 0 and 1, since both tails take a logarithm. The tails share one
// polynomial with the sign turned: p = 0.01 gives about -2.326 and p = 0.99 about +2.326.
double inverseNormal(double p)
{
    // Acklam's rational approximation (relative error 1.15e-9), then one Halley step on erfc,
    // which brings it to full double precision.
    static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                               1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                               6.680131188771972e+01, -1.328068155288572e+01};
    static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                               -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                               3.754408661907416e+00};
    constexpr double kLow = 0.02425;
    double x = 0;
    if (p < kLow) {
        const double q = std::sqrt(-2 * std::log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    } else if (p <= 1 - kLow) {
        const double q = p - 0.5;
        const double r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    } else {
        const double q = std::sqrt(-2 * std::log(1 - p));
        x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    // e is the distribution function at x minus p; dividing it by the normal density gives the
    // Newton step u, which the last line refines with the curvature term.
    const double e = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
    const double u = e * std::sqrt(2 * M_PI) * std::exp(x * x / 2);
    return x - u / (1 + x * u / 2);
}

// Both ends count, hence the + 1: minute 3 (180 to 239) in a window of 60 to 200 gives 200 - 180 +
// 1 = 21. A minute outside the window gives 0.
int secondsOfMinuteInWindow(int minute, int windowFrom, int windowTo)
{
    const long long first = std::max<long long>(60LL * minute, windowFrom);
    const long long last = std::min<long long>(60LL * minute + 59, windowTo);
    return last < first ? 0 : static_cast<int>(last - first + 1);
}

CoveredWindow coveredWindow(const SessionRecord& record)
{
    const SecondsWindow window = evaluationWindow(record.Conditions);
    const RunLength length = runLength(record);
    return {window.Lower, length.EndedEarly ? std::min(window.Upper, length.ActualSeconds) : window.Upper};
}

CptMeasures computeMeasures(const SessionRecord& record)
{
    const SecondsWindow window = evaluationWindow(record.Conditions);
    // Counting to the covered end matters for the slope: a run stopped at 200 s has 21 seconds of
    // minute 3, even if the planned window holds all 60.
    CptMeasures m = computeMeasures(record, window.Lower, coveredWindow(record).To);
    m.WindowTo = window.Upper; // the planned end: the texts cut it at an early end themselves
    return m;
}

CptMeasures computeMeasures(const SessionRecord& record, int from, int to)
{
    CptMeasures m;
    m.WindowFrom = from;
    m.WindowTo = to;
    const int commissionTime = record.Conditions.CommissionTime;

    double sum = 0;
    std::vector<double> hits;
    std::map<int, std::pair<double, int>> minutes; // minute -> (sum, count) of hit reaction times
    for (const TrialEntry& e : record.TrialLog) {
        if (e.Elapsed < from || e.Elapsed > to) {
            continue;
        }
        ++m.Presentations;
        if (e.Outcome == 1 && e.ErrorKind == 1) {
            ++m.Targets;
            ++m.Omissions;
        } else if (e.Outcome == 1 && e.ErrorKind == 2) {
            ++m.NonTargets;
            // This test must precede the plain Outcome 2 branch, or a correct outcome without a
            // press would count as a target with a 0 ms reaction.
            ++m.Commissions;
        } else if (e.Outcome == 2 && e.ReactionTime == 0) {
            ++m.NonTargets;
            ++m.CorrectRejections;
        } else if (e.Outcome == 2) {
            ++m.Targets;
            // An anticipation stays in Targets but not in Hits, so it lowers HitRate and Correct
            // and adds no reaction time. A CommissionTime of 0 turns the split off.
            if (commissionTime > 0 && e.ReactionTime < commissionTime) {
                ++m.Anticipations;
            } else {
                ++m.Hits;
                hits.push_back(e.ReactionTime);
                sum += e.ReactionTime;
                auto& minute = minutes[e.Elapsed / 60];
                minute.first += e.ReactionTime;
                ++minute.second;
            }
        }
    }
    m.Correct = m.Hits + m.CorrectRejections;

    // A minute with only a few seconds in the window (the window's end second, the end of a run that
    // stopped early) holds a handful of hits that would weigh as much as a full minute in the fit.
    for (auto it = minutes.begin(); it != minutes.end();) {
        // Only the slope loses these hits; the counts, mean and SD keep them.
        if (secondsOfMinuteInWindow(it->first, from, to) < kSlopeMinuteMinimumSeconds) {
            ++m.SlopeMinutesLeftOut;
            it = minutes.erase(it);
        } else {
            ++it;
        }
    }

    // The added 0.5 and 1 keep both rates off 0 and 1, where z is infinite: 20 hits of 20 targets
    // give 20.5 / 21 = 0.976. Without targets the rate is 0.5 and its z is 0.
    m.HitRate = (m.Hits + 0.5) / (m.Targets + 1);
    m.FalseAlarmRate = (m.Commissions + 0.5) / (m.NonTargets + 1);
    const double zHit = inverseNormal(m.HitRate);
    const double zFa = inverseNormal(m.FalseAlarmRate);
    m.DPrime = zHit - zFa;
    m.Criterion = -(zHit + zFa) / 2;
    m.Beta = std::exp((zFa * zFa - zHit * zHit) / 2);

    const double n = static_cast<double>(hits.size());
    if (!hits.empty()) {
        m.HitRtMean = sum / n;
    }
    if (hits.size() > 1) {
        double squares = 0;
        for (const double x : hits) {
            squares += (x - *m.HitRtMean) * (x - *m.HitRtMean);
        }
        m.HitRtSd = std::sqrt(squares / n);
        m.HitRtSe = std::sqrt(squares / (n - 1)) / std::sqrt(n);
    }
    // Each minute weighs the same however many hits it has. Means of 400, 410 and 430 ms in
    // minutes 1 to 3 give sxy = 30, sxx = 2 and a slope of 15 ms per minute. Two distinct minutes
    // ensure sxx is above 0.
    if (minutes.size() > 1) {
        double xMean = 0;
        double yMean = 0;
        for (const auto& [minute, hit] : minutes) {
            xMean += minute;
            yMean += hit.first / hit.second;
        }
        xMean /= static_cast<double>(minutes.size());
        yMean /= static_cast<double>(minutes.size());
        double sxy = 0;
        double sxx = 0;
        for (const auto& [minute, hit] : minutes) {
            sxy += (minute - xMean) * (hit.first / hit.second - yMean);
            sxx += (minute - xMean) * (minute - xMean);
        }
        m.HitRtSlope = sxy / sxx;
        m.SlopeMinutes = static_cast<int>(minutes.size());
        // Two points fit a line exactly and leave no degrees of freedom, so the error needs a
        // third minute.
        if (minutes.size() > 2) {
            double residuals = 0;
            for (const auto& [minute, hit] : minutes) {
                const double fitted = yMean + *m.HitRtSlope * (minute - xMean);
                const double r = hit.first / hit.second - fitted;
                residuals += r * r;
            }
            m.HitRtSlopeSe = std::sqrt(residuals / static_cast<double>(minutes.size() - 2) / sxx);
        }
    }
    m.HitRtSamples = std::move(hits);
    return m;
}

} // namespace owl
