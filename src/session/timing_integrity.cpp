/*
 * Reduces each presentation to its largest signed deviation and folds that into the run's totals.
 */
#include "session/timing_integrity.h"

#include <cmath>

namespace owl {

TimingDeviation largestDeviation(const PresentationTiming& t)
{
    TimingDeviation worst{t.onsetMs - t.plannedOnsetMs, TimingPoint::Onset};
    // Compares sizes but keeps the sign; on a tie the earlier moment stays. Onset +4 followed by
    // exposure end -6 gives -6 at ExposureEnd.
    auto consider = [&worst](double ms, TimingPoint point) {
        if (std::fabs(ms) > std::fabs(worst.ms))
            worst = {ms, point};
    };
    if (t.exposureEndMs > 0.0)
        consider(t.exposureEndMs - t.onsetMs - t.exposureMs, TimingPoint::ExposureEnd);
    consider(t.endMs - t.onsetMs - t.intervalMs, TimingPoint::End);
    return worst;
}

void TimingIntegrity::add(const PresentationTiming& t)
{
    const TimingDeviation d = largestDeviation(t);
    ++Presentations;
    if (std::fabs(d.ms) > kIrregularDeviationMs)
        ++Irregular;
    // While WorstTrialNo is 0 nothing is stored yet, so the first presentation is taken even with
    // deviation 0.
    if (WorstTrialNo == 0 || std::fabs(d.ms) > std::fabs(WorstDeviationMs)) {
        WorstDeviationMs = d.ms;
        WorstTrialNo = t.trialNo;
        WorstElapsedS = t.elapsedS;
        WorstPoint = d.point;
    }
}

} // namespace owl
