/*
 * Sets up frame-locked presentation on a Wayland surface and passes the run's requests to the
 * thread that serves it. create() connects, builds the surface and its buffers, and measures the
 * display's refresh on the calling thread; only then does it start the report thread. From there
 * on queue(), cancelPending() and showFrame() leave their work in state guarded by Native's lock
 * and write to an eventfd to wake that thread. Results come back through atomics or under the same
 * lock.
 */
#include "stimulus/wayland_presenter.h"

#include "stimulus/wayland_native.h"

#include <QGuiApplication>
#include <QWidget>

#include <cstdlib>
#include <ctime>
#include <sys/eventfd.h>
#include <unistd.h>

namespace owl {

namespace {

// Frames counted at the start of a run to measure the refresh and judge the clock.
constexpr int kMeasuredFrames = 60;
// Sixty frames take one second at 60 Hz, so the full count is reached down to about 20 Hz. After a
// time-out half of them are still enough.
constexpr int kMeasureTimeoutMs = 3000;
constexpr int kKeyboardTimeoutMs = 1500;
// A presentation time converted to CLOCK_MONOTONIC reaches us no later than this after it.
constexpr double kLatestFeedbackMs = 20.0;
// A little below zero, so a report that seems to arrive just before its own frame time still
// passes.
constexpr double kEarliestFeedbackMs = -0.5;

QString presentationClockName(std::uint32_t id)
{
    switch (id) {
    case CLOCK_MONOTONIC:
        return QStringLiteral("CLOCK_MONOTONIC");
    case CLOCK_MONOTONIC_RAW:
        return QStringLiteral("CLOCK_MONOTONIC_RAW");
    case CLOCK_REALTIME:
        return QStringLiteral("CLOCK_REALTIME");
    default:
        return QStringLiteral("clock %1").arg(id);
    }
}

} // namespace

// The bits are independent: 0x7 sets everything but zeroCopy.
FeedbackFlags FeedbackFlags::fromBits(std::uint32_t bits)
{
    FeedbackFlags f;
    f.vsync = bits & 0x1;
    f.hwClock = bits & 0x2;
    f.hwCompletion = bits & 0x4;
    f.zeroCopy = bits & 0x8;
    return f;
}

QString FeedbackFlags::text() const
{
    QStringList words;
    if (vsync)
        words << QStringLiteral("vsync");
    if (hwClock)
        words << QStringLiteral("hw_clock");
    if (hwCompletion)
        words << QStringLiteral("hw_completion");
    if (zeroCopy)
        words << QStringLiteral("zero_copy");
    return words.isEmpty() ? QStringLiteral("none") : words.join(QLatin1Char(' '));
}

bool WaylandPresenter::wanted()
{
    // The examiner's windows are on XWayland; on another Qt platform (offscreen for the tests) the
    // run shows nothing of its own either.
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           QGuiApplication::platformName() == QLatin1String("xcb");
}

WaylandPresenter::WaylandPresenter(EventPoster& reports)
    : m_reports(reports), m_native(std::make_unique<Native>(reports))
{
}

// The thread runs on Native, which is destroyed after this body, so it must be stopped and joined
// first. When create() gave up before starting it, the thread is not joinable and stopFd may still
// be -1, so nothing is written.
WaylandPresenter::~WaylandPresenter()
{
    if (m_native->thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_native->stopFd, &one, sizeof one);
        m_native->thread.join();
    }
}

// Returns null on each failure, with the reason in the verdict; the local unique_ptr then releases
// whatever had been built. The cheap checks come first, and the thread starts last, so measure()
// has the connection to itself.
std::unique_ptr<WaylandPresenter> WaylandPresenter::create(const QWidget& window,
                                                           const std::vector<QRect>& cells,
                                                           const std::array<QImage, kLayers>& layers,
                                                           EventPoster& reports, PresentationVerdict& verdict)
{
    // Cleared first, so nothing from an earlier attempt is taken for a result of this one.
    verdict = PresentationVerdict{};
    verdict.facts.platform = QGuiApplication::platformName();
    verdict.facts.session = DisplaySession::Wayland;
    auto blocked = [&verdict](PresentationVerdict::Block block, const QString& detail = QString()) {
        verdict.block = block;
        verdict.detail = detail;
        return nullptr;
    };
    if (qEnvironmentVariableIntValue(kForceUnsynchronisedVariable) != 0)
        return blocked(PresentationVerdict::Forced);
    if (window.devicePixelRatio() != 1.0)
        return blocked(PresentationVerdict::Scaled);
    // Layer 0 is the blank picture, and its size becomes the size of the surface's buffers further
    // down.
    if (cells.empty() || layers[0].isNull())
        return blocked(PresentationVerdict::NoBlankImage);
    std::unique_ptr<WaylandPresenter> presenter(new WaylandPresenter(reports));
    Native& n = *presenter->m_native;
    QString missing;
    // The outcome is held back until the offered protocols are noted, so the verdict lists them
    // even when one that is needed is missing.
    const bool connected = n.connect(&missing);
    verdict.facts.waylandProtocols = n.offered();
    if (!n.display)
        return blocked(PresentationVerdict::NoWayland, qEnvironmentVariable("WAYLAND_DISPLAY"));
    if (!connected)
        return blocked(PresentationVerdict::NoWaylandProtocol, missing);
    // Times that are not steady (the realtime clock jumps) are never converted.
    verdict.frameClock = presentationClockName(n.clockId);
    // Monotonic times need no conversion, hence the identity bridge. CLOCK_MONOTONIC_RAW goes on
    // with the bridge Native already has, and other clocks end the attempt here.
    if (n.clockId == CLOCK_MONOTONIC)
        n.bridge = ClockBridge::identity();
    else if (n.clockId != CLOCK_MONOTONIC_RAW)
        return blocked(PresentationVerdict::ForeignClock, verdict.frameClock);
    n.size = layers[0].size();
    QString detail;
    if (!n.makeSurface(window.geometry(), &detail))
        return blocked(PresentationVerdict::WaylandRefused, detail);
    if (!n.makeBuffers(cells, layers))
        return blocked(PresentationVerdict::NoBlankImage);
    // measure() has already written its reason into the verdict, so blocked() must not overwrite
    // it.
    if (!presenter->measure(verdict))
        return nullptr;
    // Both must exist before the thread does: the wake-up is written by the request methods, the
    // stop by the destructor.
    n.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    n.stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (n.wakeFd < 0 || n.stopFd < 0)
        return blocked(PresentationVerdict::NoThread);
    // A plain bool, so it is set before the thread is started; starting a std::thread makes
    // earlier writes visible to it.
    n.armed = true;
    // The std::thread constructor throws when the system cannot start a thread, which becomes a
    // verdict like the other failures.
    try {
        n.thread = std::thread(&Native::run, &n);
    } catch (...) {
        return blocked(PresentationVerdict::NoThread);
    }
    verdict.block = PresentationVerdict::None;
    return presenter;
}

// Runs before the report thread exists, so it dispatches the connection's events itself. It
// collects presented times, checks that their clock agrees with ours, fits the true refresh, and
// finally waits for keyboard focus. A false return leaves the reason in the verdict.
bool WaylandPresenter::measure(PresentationVerdict& verdict)
{
    Native& n = *m_native;
    auto fail = [&verdict](PresentationVerdict::Block block, const QString& detail = QString()) {
        verdict.block = block;
        verdict.detail = detail;
        return false;
    };
    // Frames are counted by the announced refresh until the true one is known.
    n.counter.setPeriod(n.announcedPeriodMs > 0 ? n.announcedPeriodMs : 1000.0 / 60.0);
    n.measuring = true;
    n.commitNext();
    n.dispatchFor(kMeasureTimeoutMs, [&n] { return n.measured.size() >= kMeasuredFrames; });
    n.measuring = false;
    verdict.facts.announcedPeriodMs = n.announcedPeriodMs;
    {
        std::lock_guard<std::mutex> hold(n.lock);
        verdict.facts.feedbackFlags = FeedbackFlags::fromBits(n.flagBitsSeen).text();
    }
    // Thirty frames will do. The test also comes before front() below, which needs at least one
    // sample.
    if (n.measured.size() < kMeasuredFrames / 2)
        return fail(PresentationVerdict::NoFrameClock, QString::number(n.measured.size()));
    // The first feedback must be on a clock that reads as ours once converted.
    double leastLate = n.measuredLate.front();
    // Delays in delivery only add to the lateness, so the smallest value says most about the
    // clock. Values of 3.1, 0.4 and 7.0 ms give 0.4 and pass; if the smallest were 5000, the clock
    // would be refused.
    for (double late : n.measuredLate)
        leastLate = std::min(leastLate, late);
    verdict.frameClockOffsetMs = leastLate;
    verdict.facts.clockOffsetMs = n.bridge.offsetMs();
    if (leastLate < kEarliestFeedbackMs || leastLate > kLatestFeedbackMs)
        return fail(PresentationVerdict::ForeignClock,
                    QStringLiteral("%1, %2 ms off").arg(verdict.frameClock).arg(leastLate, 0, 'f', 1));
    // The true refresh, which may not be the one announced, then the frames counted again with it.
    const double period = medianIntervalMs(n.measured);
    // The median is not moved by a few missed frames: gaps of 16.7, 16.7 and 33.4 ms still give
    // 16.7. The times go in from the oldest on, since the counter numbers each frame after those
    // before it.
    PresentedFrameCounter recount(period);
    std::vector<FrameSample> samples;
    for (double t : n.measured)
        samples.push_back({recount.add(t, 0), t});
    const FrameReference ref = fitFrameReference(samples.data(), static_cast<int>(samples.size()));
    if (!ref.valid() || period <= 0)
        return fail(PresentationVerdict::NoFrameClock, QString::number(n.measured.size()));
    n.periodMs = ref.periodMs;
    verdict.refreshPeriodMs = ref.periodMs;
    {
        std::lock_guard<std::mutex> hold(n.lock);
        // The counter and the tracker must share one numbering, because queue() plans onset frames
        // from the tracker's reference. The recount therefore replaces the first counter, and the
        // tracker is given the same samples.
        n.counter = recount;
        n.tracker = FrameClockTracker(ref);
        for (const FrameSample& s : samples)
            n.tracker.add(s.msc, s.ustMs);
    }
    // The subject's keys must reach the run's surface.
    n.dispatchFor(kKeyboardTimeoutMs, [&n] { return n.keyboardFocus; });
    // A surface without focus would show figures while the answers went elsewhere, so the run is
    // refused even though the timing is good.
    if (!n.keyboardFocus)
        return fail(PresentationVerdict::WaylandRefused, QStringLiteral("no keyboard focus"));
    return true;
}

void WaylandPresenter::queue(const QueuedPresentation& p)
{
    Native& n = *m_native;
    FrameReference ref;
    {
        // Only the copy is made under the lock; the planning works on that copy and does not hold
        // up the report thread.
        std::lock_guard<std::mutex> hold(n.lock);
        ref = n.tracker.reference();
    }
    Plan plan;
    plan.position = p.position;
    plan.kind = p.kind;
    plan.plannedOnsetMs = p.plannedOnsetMs;
    plan.exposureMs = p.exposureMs;
    // A frame can be had when the frame before it has not been presented yet: its commit goes out
    // as that one is reported.
    plan.frames =
        planPresentation(ref, p.plannedOnsetMs, p.exposureMs, clockNowMs(CLOCK_MONOTONIC) + ref.periodMs);
    if (plan.frames.lateQueue)
        ++m_lateQueues;
    // Stored before the request goes out, so plan() can already answer for this serial when
    // reports about it come in. Using a serial again replaces its plan. The map has no lock here
    // or in plan(), so both belong on the same thread.
    m_plans[p.serial] = plan;
    Native::Request r;
    r.type = Native::Request::Queue;
    r.serial = p.serial;
    r.position = p.position;
    // Indexes the cell's buffers: 0 is blank, 1 the other figure, 2 the target.
    r.layer = p.kind == FigureKind::Target ? 2 : 1;
    r.onsetFrame = plan.frames.onsetFrame;
    r.plannedMs = p.plannedOnsetMs;
    r.exposureFrames = plan.frames.exposureFrames;
    {
        std::lock_guard<std::mutex> hold(n.lock);
        n.inbox.push_back(r);
    }
    // Written after the push, so the woken thread finds the request. An eventfd adds its writes
    // up, and one wake-up can stand for several requests.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(n.wakeFd, &one, sizeof one);
}

// The cancel travels through the same inbox as the requests, so it keeps its place behind those
// queued before it. The stored plans are left alone.
void WaylandPresenter::cancelPending()
{
    Native& n = *m_native;
    Native::Request r;
    r.type = Native::Request::Cancel;
    {
        std::lock_guard<std::mutex> hold(n.lock);
        n.inbox.push_back(r);
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(n.wakeFd, &one, sizeof one);
}

// Hands a full-screen picture to the report thread through one of three buffers. The lock is held
// to choose a buffer and to publish it, but not during the copy. The caller may be held up for 200
// ms, after which the picture is dropped without a report.
void WaylandPresenter::showFrame(const QImage& frame)
{
    Native& n = *m_native;
    // The copy below covers the whole of n.size, so a picture of another size cannot be used.
    if (frame.size() != n.size)
        return;
    Native::Frame* into = nullptr;
    {
        std::unique_lock<std::mutex> hold(n.lock);
        // Runs under the lock, at first and after each wake-up. With buffers Attached, Ready and
        // Free it takes the Ready one, so an outdated picture is overwritten and the Free one
        // stays in reserve. A Free buffer counts only once the compositor no longer reads it.
        auto pick = [&n, &into] {
            for (Native::Frame& f : n.frames)
                if (f.state == Native::Frame::Ready)
                    into = &f; // not shown yet: the newer picture replaces it
            if (!into)
                for (Native::Frame& f : n.frames)
                    if (f.state == Native::Frame::Free && !f.busy)
                        into = &f;
            return into != nullptr;
        };
        // The compositor releases a picture once the next is drawn, within a frame or two.
        if (!n.frameFreed.wait_for(hold, std::chrono::milliseconds(200), pick))
            return;
        // Reserves the buffer while the lock is released: pick() accepts only Ready and Free.
        into->state = Native::Frame::Filling;
    }
    copyImage(frame, into->pixels, QRect(QPoint(0, 0), n.size));
    {
        std::lock_guard<std::mutex> hold(n.lock);
        into->state = Native::Frame::Ready;
        // Rises with each picture, so a higher number means a newer one.
        into->order = ++n.frameOrder;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(n.wakeFd, &one, sizeof one);
}

double WaylandPresenter::lastFrameMs() const
{
    return m_native->lastFrameMs.load(std::memory_order_relaxed);
}

double WaylandPresenter::refreshPeriodMs() const
{
    // The period fitted in measure(), which may differ from the announced one.
    return m_native->periodMs;
}

const WaylandPresenter::Plan* WaylandPresenter::plan(std::uint32_t serial) const
{
    // Null for a serial that was never queued; a cancelled one still has its plan.
    auto it = m_plans.find(serial);
    return it == m_plans.end() ? nullptr : &it->second;
}

bool WaylandPresenter::realtime() const
{
    return m_native->realtime.load(std::memory_order_relaxed);
}

FeedbackFlags WaylandPresenter::onsetFlags() const
{
    std::lock_guard<std::mutex> hold(m_native->lock);
    // onsetFlagBits starts with all bits set, so before the first onset it would claim every flag.
    // Until then the flags seen on any presentation are given.
    return FeedbackFlags::fromBits(m_native->anyOnset ? m_native->onsetFlagBits : m_native->flagBitsSeen);
}

std::uint32_t WaylandPresenter::discarded() const
{
    std::lock_guard<std::mutex> hold(m_native->lock);
    return m_native->discardedCount;
}

bool WaylandPresenter::discardedSerial(std::uint32_t serial) const
{
    // The set can change while the run goes on, so even a lookup needs the lock.
    std::lock_guard<std::mutex> hold(m_native->lock);
    return m_native->discardedSerials.count(serial) != 0;
}

double WaylandPresenter::clockDriftMs() const
{
    return m_native->driftMs.load(std::memory_order_relaxed);
}

QString WaylandPresenter::clockName() const
{
    return presentationClockName(m_native->clockId);
}

} // namespace owl
