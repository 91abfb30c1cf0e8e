#include "session/frame_timing.h"

#include <algorithm>
#include <cmath>

namespace owl {

namespace {

// Clock readings are doubles of a microsecond clock: a frame start computed a hair after a time it
// equals must still count as at that time.
constexpr double kSlackMs = 1e-3;
// Periods outside this range are not a display's refresh (measurement gone wrong).
constexpr double kMinPeriodMs = 2.0;
constexpr double kMaxPeriodMs = 100.0;

} // namespace

double FrameReference::frameStartMs(std::uint64_t frame) const
{
    return ustMs + (static_cast<double>(frame) - static_cast<double>(msc)) * periodMs;
}

std::uint64_t FrameReference::frameAt(double tMs) const
{
    // With frame 100 at 1000 ms and a period of 10 ms, 1029.9995 ms still counts as frame 103, not
    // 102.
    const double frames = std::floor((tMs - ustMs) / periodMs + kSlackMs / periodMs);
    const double at = static_cast<double>(msc) + frames;
    // A time before frame 0 gives 0; a negative double must not be converted to an unsigned
    // number.
    return at <= 0.0 ? 0 : static_cast<std::uint64_t>(at);
}

std::uint64_t FrameReference::firstFrameAtOrAfter(double tMs) const
{
    // Here the slack is subtracted: in the same example 1030.0005 ms gives frame 103, not 104.
    const double frames = std::ceil((tMs - ustMs) / periodMs - kSlackMs / periodMs);
    const double at = static_cast<double>(msc) + frames;
    return at <= 0.0 ? 0 : static_cast<std::uint64_t>(at);
}

int exposureFrames(double exposureMs, double periodMs)
{
    // Written as a negation so that a NaN period is caught too.
    if (!(periodMs > 0.0) || !std::isfinite(exposureMs))
        return 1;
    return std::max(1, static_cast<int>(std::lround(exposureMs / periodMs)));
}

FramePlan planPresentation(const FrameReference& reference, double plannedOnsetMs, double exposureMs,
                           double nowMs)
{
    FramePlan plan;
    plan.onsetFrame = reference.firstFrameAtOrAfter(plannedOnsetMs);
    const std::uint64_t earliest = reference.frameAt(nowMs) + 1;
    if (plan.onsetFrame < earliest) {
        plan.onsetFrame = earliest;
        plan.lateQueue = true;
    }
    plan.expectedOnsetMs = reference.frameStartMs(plan.onsetFrame);
    plan.exposureFrames = exposureFrames(exposureMs, reference.periodMs);
    plan.eraseFrame = plan.onsetFrame + static_cast<std::uint64_t>(plan.exposureFrames);
    return plan;
}

FrameReference fitFrameReference(const FrameSample* samples, int count)
{
    if (!samples || count < 2)
        return {};
    const FrameSample& first = samples[0];
    const FrameSample* last = &first;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && samples[i].msc < last->msc)
            return {}; // frames must count up
        // A server that fell behind answers the requests for frames already past at once, all with
        // the frame it is at: the first answer is the one nearest that frame's start.
        if (i > 0 && samples[i].msc == last->msc)
            continue;
        last = &samples[i];
        const double x = static_cast<double>(samples[i].msc - first.msc);
        const double y = samples[i].ustMs - first.ustMs;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        ++n;
    }
    const double den = n * sxx - sx * sx;
    if (n < 2 || den <= 0.0)
        return {};
    const double period = (n * sxy - sx * sy) / den;
    if (!(period >= kMinPeriodMs && period <= kMaxPeriodMs))
        return {};
    return {last->msc, last->ustMs, period};
}

FrameClockTracker::FrameClockTracker(const FrameReference& measured)
    : m_measuredPeriodMs(measured.periodMs), m_reference(measured)
{
}

void FrameClockTracker::add(std::uint64_t msc, double ustMs)
{
    // Without a measured period the tracker ignores reports and its reference stays invalid.
    if (!(m_measuredPeriodMs > 0.0))
        return;
    // The index is that of the newest entry. Strictly rising counters also keep the unsigned
    // subtractions below from wrapping.
    if (m_count > 0 && msc <= m_recent[(m_next + kRecent - 1) % kRecent].msc)
        return; // the same frame reported again (two requests in one frame), or out of order
    if (m_n == 0)
        m_first = {msc, ustMs};
    const double x = static_cast<double>(msc - m_first.msc);
    const double y = ustMs - m_first.ustMs;
    m_n += 1;
    m_sx += x;
    m_sy += y;
    m_sxx += x * x;
    m_sxy += x * y;
    m_recent[m_next] = {msc, ustMs};
    m_next = (m_next + 1) % kRecent;
    m_count = std::min(m_count + 1, kRecent);

    double period = m_measuredPeriodMs;
    const double den = m_n * m_sxx - m_sx * m_sx;
    // The measured period serves until eight reports are in, as a fit over fewer follows single
    // late reports too closely.
    if (m_n >= 8 && den > 0.0) {
        const double fitted = (m_n * m_sxy - m_sx * m_sy) / den;
        if (fitted >= kMinPeriodMs && fitted <= kMaxPeriodMs)
            period = fitted;
    }
    // Reports from long ago would carry the period's small error over many frames.
    double start = ustMs;
    // With a period of 10 ms, frame 100 reported at 1000 and frame 101 at 1013, the older report
    // puts the start of frame 101 at 1010.
    for (int i = 0; i < m_count; ++i)
        if (msc - m_recent[i].msc <= kRecentFrames)
            start = std::min(start, m_recent[i].ustMs + static_cast<double>(msc - m_recent[i].msc) * period);
    m_reference = {msc, start, period};
}

} // namespace owl
