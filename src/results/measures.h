#pragma once

#include "results/statistics.h"
#include "session/session_record.h"

#include <optional>
#include <vector>

namespace owl {

// Signal-detection and reaction-time measures of a run over its evaluation window. The log does not
// record the phase of the rule, so each outcome tells what the rule in force asked: a presentation
// with a reaction time or an omission asked for a press (a target), a commission or a correct
// outcome without a reaction time did not (a non-target).
struct CptMeasures {
    int WindowFrom = 0; // the evaluation window, whole seconds of Elapsed, both ends included
    int WindowTo = 0;
    int Presentations = 0; // every presentation of the window, as the panel counts them
    int Correct = 0;       // hits and correct rejections
    int Targets = 0;
    int NonTargets = 0;
    int Hits = 0;          // correct presses of at least CommissionTime
    int Anticipations = 0; // correct presses faster than CommissionTime
    int Omissions = 0;
    int Commissions = 0;
    int CorrectRejections = 0;
    double HitRate = 0;              // (Hits + 0.5) / (Targets + 1)
    double FalseAlarmRate = 0;       // (Commissions + 0.5) / (NonTargets + 1)
    double DPrime = 0;               // z(HitRate) - z(FalseAlarmRate)
    double Criterion = 0;            // -(z(HitRate) + z(FalseAlarmRate)) / 2
    double Beta = 0;                 // exp((z(FalseAlarmRate)^2 - z(HitRate)^2) / 2)
    std::optional<double> HitRtMean; // ms, over the hits (at least one)
    std::optional<double> HitRtSd;   // ms, population form (at least two hits)
    std::optional<double> HitRtSe;   // ms, sample SD / sqrt(n) (at least two hits)
    // ms per minute, least squares over the minutes with hits (at least two) that have at least
    // kSlopeMinuteMinimumSeconds of the window and of the run
    std::optional<double> HitRtSlope;
    int SlopeMinutes = 0;        // the minutes with hits that the slope is fitted to
    int SlopeMinutesLeftOut = 0; // minutes with hits left out of it for their few seconds
    // Standard error of the slope from the fit's residuals, sqrt(s^2 / Sxx) with
    // s^2 = residual sum of squares / (SlopeMinutes - 2) (at least three minutes).
    std::optional<double> HitRtSlopeSe;
    std::vector<double> HitRtSamples; // the reaction times of the hits, in log order
};

CptMeasures computeMeasures(const SessionRecord& record);
// The same over [from, to] of the run's evaluation window (a part of it both runs of a comparison
// covered); `to` is the window's covered end, where a minute's seconds for the slope are counted to.
CptMeasures computeMeasures(const SessionRecord& record, int from, int to);
// The part of the evaluation window a run covered: its end is the last presentation's second for a
// run that ended early.
struct CoveredWindow {
    int From = 0;
    int To = 0;
};
CoveredWindow coveredWindow(const SessionRecord& record);

// A minute with fewer seconds than this in the evaluation window is left out of the slope.
// The minute summary's rule (statistics.h): one rule for which minutes count, wherever a minute weighs.
inline constexpr int kSlopeMinuteMinimumSeconds = kMinuteMinimumSeconds;
// How many whole seconds of minute `minute` (60 m to 60 m + 59) lie in [windowFrom, windowTo].
int secondsOfMinuteInWindow(int minute, int windowFrom, int windowTo);

// The inverse of the standard normal distribution function, for 0 < p < 1.
double inverseNormal(double p);

} // namespace owl
