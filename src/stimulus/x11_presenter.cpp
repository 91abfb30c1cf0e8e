#include "stimulus/x11_presenter.h"

#include "session/report_clock.h"
#include "session/system_clock.h"
#include "session/timing_integrity.h"
#include "stimulus/display_probe.h"
#include "stimulus/x11_deadline.h"
#include "stimulus/x11_round_trip.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/present.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace owl {

namespace {

// The server's serial of a request carries the presentation and what the request was.
enum RequestKind : std::uint32_t { kOnset = 0, kErase = 1, kCancel = 2, kMeasure = 3 };
// The kind takes the two low bits and the presentation's serial the 30 above. Serial 5 with kErase
// gives 21; handleEvent() gets back 21 >> 2 = 5 and 21 & 3 = 1. Serials from 2^30 up would lose
// their top bits.
std::uint32_t presentSerial(std::uint32_t serial, RequestKind kind)
{
    return (serial << 2) | kind;
}

xcb_connection_t* conn(void* c)
{
    return static_cast<xcb_connection_t*>(c);
}

// Frames read at the start of a run to measure the refresh period.
constexpr int kMeasuredFrames = 60;
constexpr int kMeasureTimeoutMs = 2500;
// How long the UI thread may take to prepare, counting the frames included: the longest a display that
// has stopped answering holds it.
constexpr int kPrepareTimeoutMs = 4000;
// How long the UI thread waits for the server to have taken back what was queued.
constexpr int kCancelTimeoutMs = 250;
// The report thread wakes this often even when the server says nothing, to see that it is still there.
constexpr int kReportWakeMs = 1000;

} // namespace

std::unique_ptr<X11Presenter> X11Presenter::create(const QWidget& window, const std::vector<QRect>& cells,
                                                   const std::array<QImage, kLayers>& layers,
                                                   EventPoster& reports, PresentationVerdict& verdict)
{
    verdict = PresentationVerdict{};
    verdict.facts.platform = QGuiApplication::platformName();
    auto blocked = [&verdict](PresentationVerdict::Block block, const QString& detail = QString()) {
        verdict.block = block;
        verdict.detail = detail;
        return nullptr;
    };
    if (qEnvironmentVariableIntValue(kForceUnsynchronisedVariable) != 0)
        return blocked(PresentationVerdict::Forced);
    if (verdict.facts.platform != QLatin1String("xcb"))
        return blocked(PresentationVerdict::NotX11, verdict.facts.platform);
    if (window.devicePixelRatio() != 1.0)
        return blocked(PresentationVerdict::Scaled);
    std::unique_ptr<X11Presenter> presenter(new X11Presenter(reports));
    X11Deadline deadline(kPrepareTimeoutMs);
    const bool prepared = presenter->prepare(window, cells, layers, deadline, verdict);
    // Checked once nothing can be shut any more: a presenter made just as the time ran out is not kept.
    if (deadline.finish())
        return blocked(PresentationVerdict::NoAnswer, QString::number(kPrepareTimeoutMs));
    if (!prepared)
        return nullptr;
    verdict.block = PresentationVerdict::None;
    return presenter;
}

X11Presenter::~X11Presenter()
{
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_stopFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_stopFd >= 0)
        ::close(m_stopFd);
    if (m_events)
        xcb_disconnect(conn(m_events)); // ends the event selection
    if (m_connection)
        xcb_disconnect(conn(m_connection)); // frees every pixmap and the GC
}

bool X11Presenter::prepare(const QWidget& window, const std::vector<QRect>& cells,
                           const std::array<QImage, kLayers>& layers, X11Deadline& deadline,
                           PresentationVerdict& verdict)
{
    auto fail = [&verdict](PresentationVerdict::Block block, const QString& detail = QString()) {
        verdict.block = block;
        verdict.detail = detail;
        return false;
    };
    if (!window.isVisible() || cells.empty())
        return fail(PresentationVerdict::WindowGone);
    int screen = 0;
    xcb_connection_t* c = deadline.connect(&screen);
    if (!c)
        return fail(PresentationVerdict::NoDisplay);
    m_connection = c;
    int eventScreen = 0;
    xcb_connection_t* events = deadline.connect(&eventScreen);
    if (!events)
        return fail(PresentationVerdict::NoDisplay);
    m_events = events;
    DisplayProbe::readSession(c, screen, verdict.facts);
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_present_id);
    if (!ext || !ext->present)
        return fail(PresentationVerdict::NoPresent);
    m_presentOpcode = ext->major_opcode;
    for (xcb_connection_t* each : {c, events})
        std::free(xcb_present_query_version_reply(
            each, xcb_present_query_version(each, XCB_PRESENT_MAJOR_VERSION, XCB_PRESENT_MINOR_VERSION),
            nullptr));

    m_window = static_cast<std::uint32_t>(window.winId());
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, m_window), nullptr);
    if (!geometry)
        return fail(PresentationVerdict::WindowGone);
    const std::uint8_t depth = geometry->depth;
    std::free(geometry);
    if (depth != 24 && depth != 32)
        return fail(PresentationVerdict::Depth, QString::number(depth));
    if (!uploadLayers(cells, layers, depth))
        return fail(PresentationVerdict::NoBlankImage);

    // The server sends a window's reports to every client that selected them, whoever presented.
    m_eventId = xcb_generate_id(events);
    xcb_generic_error_t* error =
        xcb_request_check(events, xcb_present_select_input_checked(events, m_eventId, m_window,
                                                                   XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY));
    if (error) {
        std::free(error);
        return fail(PresentationVerdict::Refused);
    }
    // The frames are counted first: by their end the compositor has had the window mapped for a
    // second and more, time enough to step aside if it will.
    const bool steady = measureRefresh(verdict);
    DisplayProbe::readSession(c, screen, verdict.facts); // again: a window manager may have come up since
    DisplayProbe::readRedirection(c, m_window, verdict.facts);
    // Under XWayland the window is always drawn by the Wayland compositor, and Present's times are
    // the X server's own frame clock, not when the compositor showed the frame.
    if (verdict.facts.session == DisplaySession::XWayland)
        return fail(PresentationVerdict::XWayland);
    if (verdict.facts.redirected)
        return fail(PresentationVerdict::Redirected);
    if (!verdict.facts.redirectionKnown && verdict.facts.compositorPresent)
        return fail(PresentationVerdict::Redirected, QStringLiteral("no Composite extension to ask"));
    if (!steady || deadline.expired())
        return false;

    m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0)
        return fail(PresentationVerdict::NoThread);
    try {
        m_thread = std::thread(&X11Presenter::readReports, this);
    } catch (...) {
        return fail(PresentationVerdict::NoThread);
    }
    return true;
}

bool X11Presenter::uploadLayers(const std::vector<QRect>& cells, const std::array<QImage, kLayers>& layers,
                                std::uint8_t depth)
{
    xcb_connection_t* c = conn(m_connection);
    m_gc = xcb_generate_id(c);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(c, m_gc, m_window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    // Each layer goes up once, in bands under the server's request limit; each cell is then cut
    // from it into a pixmap of its own inside the server.
    const std::uint32_t maxBytes =
        std::max<std::uint32_t>(64 * 1024, xcb_get_maximum_request_length(c) * 4 / 2);
    m_cells = cells;
    m_pixmaps.assign(static_cast<std::size_t>(kLayers) * cells.size(), 0);
    for (int layer = 0; layer < kLayers; ++layer) {
        const QImage& source = layers[static_cast<std::size_t>(layer)];
        if (source.isNull())
            continue;
        const QImage image = source.convertToFormat(QImage::Format_RGB32);
        const std::uint32_t whole = xcb_generate_id(c);
        xcb_create_pixmap(c, depth, whole, m_window, static_cast<std::uint16_t>(image.width()),
                          static_cast<std::uint16_t>(image.height()));
        const int rowBytes = static_cast<int>(image.bytesPerLine());
        const int rowsPerBand = std::max(1, static_cast<int>(maxBytes) / rowBytes);
        for (int y = 0; y < image.height(); y += rowsPerBand) {
            const int rows = std::min(rowsPerBand, image.height() - y);
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, whole, m_gc,
                          static_cast<std::uint16_t>(image.width()), static_cast<std::uint16_t>(rows), 0,
                          static_cast<std::int16_t>(y), 0, depth, static_cast<std::uint32_t>(rows * rowBytes),
                          image.constScanLine(y));
        }
        for (std::size_t p = 0; p < cells.size(); ++p) {
            const QRect& cell = cells[p];
            if (cell.isEmpty())
                continue;
            const std::uint32_t pixmap = xcb_generate_id(c);
            xcb_create_pixmap(c, depth, pixmap, m_window, static_cast<std::uint16_t>(cell.width()),
                              static_cast<std::uint16_t>(cell.height()));
            xcb_copy_area(c, whole, pixmap, m_gc, static_cast<std::int16_t>(cell.x()),
                          static_cast<std::int16_t>(cell.y()), 0, 0, static_cast<std::uint16_t>(cell.width()),
                          static_cast<std::uint16_t>(cell.height()));
            m_pixmaps[static_cast<std::size_t>(layer) * cells.size() + p] = pixmap;
        }
        if (layer == 0) {
            // The window's corner is background and stays so; one pixel of it replaces whatever
            // is taken back.
            m_cancelPixmap = xcb_generate_id(c);
            xcb_create_pixmap(c, depth, m_cancelPixmap, m_window, 1, 1);
            xcb_copy_area(c, whole, m_cancelPixmap, m_gc, 0, 0, 0, 0, 1, 1);
        }
        xcb_free_pixmap(c, whole);
    }
    return m_cancelPixmap != 0;
}

bool X11Presenter::measureRefresh(PresentationVerdict& verdict)
{
    // On the report connection, before its thread reads it.
    xcb_connection_t* c = conn(m_events);
    // The frame now, then each of the next frames; the server answers each when it begins.
    xcb_present_notify_msc(c, m_window, presentSerial(0, kMeasure), 0, 0, 0);
    xcb_flush(c);
    std::vector<FrameSample> samples;
    std::vector<ReportArrival> arrivals;
    const double deadline = SystemClock::nowMs() + kMeasureTimeoutMs;
    bool asked = false;
    while (static_cast<int>(samples.size()) < kMeasuredFrames && SystemClock::nowMs() < deadline) {
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (!event) {
            if (xcb_connection_has_error(c))
                break;
            pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&fd, 1, 20);
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
            const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if (ge->extension == m_presentOpcode && ge->event_type == XCB_PRESENT_EVENT_COMPLETE_NOTIFY) {
                const auto* done = reinterpret_cast<const xcb_present_complete_notify_event_t*>(event);
                if (done->kind == XCB_PRESENT_COMPLETE_KIND_NOTIFY_MSC && done->ust != 0) {
                    if (!asked) {
                        for (int i = 1; i <= kMeasuredFrames; ++i)
                            xcb_present_notify_msc(c, m_window, presentSerial(0, kMeasure), done->msc + i, 0,
                                                   0);
                        xcb_flush(c);
                        asked = true;
                    } else {
                        const double ustMs = static_cast<double>(done->ust) / 1000.0;
                        samples.push_back({done->msc, ustMs});
                        arrivals.push_back({ustMs, SystemClock::nowMs(), clockNowMs(CLOCK_MONOTONIC_RAW)});
                    }
                }
            }
        }
        std::free(event);
    }
    const FrameReference ref = fitFrameReference(samples.data(), static_cast<int>(samples.size()));
    if (!ref.valid()) {
        verdict.block = PresentationVerdict::NoFrameClock;
        verdict.detail = QString::number(samples.size());
        return false;
    }
    m_periodMs = ref.periodMs;
    verdict.refreshPeriodMs = ref.periodMs;
    // Onsets and key presses are compared with each other: the frame times must be on the key events'
    // clock, never silently on another.
    const ReportClock clock = judgeReportClock(arrivals);
    verdict.frameClock = clock.kind == ReportClock::Monotonic      ? QStringLiteral("CLOCK_MONOTONIC")
                         : clock.kind == ReportClock::MonotonicRaw ? QStringLiteral("CLOCK_MONOTONIC_RAW")
                                                                   : QStringLiteral("unknown");
    verdict.frameClockOffsetMs = clock.offsetMs;
    if (clock.kind != ReportClock::Monotonic) {
        verdict.block = PresentationVerdict::ForeignClock;
        verdict.detail =
            QStringLiteral("%1, %2 ms off").arg(verdict.frameClock).arg(clock.offsetMs, 0, 'f', 1);
        return false;
    }
    m_clock = FrameClockTracker(ref);
    for (const FrameSample& sample : samples)
        m_clock.add(sample.msc, sample.ustMs);
    m_reference.store(m_clock.reference());
    return true;
}

void X11Presenter::PublishedReference::store(const FrameReference& r) noexcept
{
    const std::uint64_t version = m_version.load(std::memory_order_relaxed);
    m_version.store(version + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    m_msc.store(r.msc, std::memory_order_relaxed);
    m_ustMs.store(r.ustMs, std::memory_order_relaxed);
    m_periodMs.store(r.periodMs, std::memory_order_relaxed);
    m_version.store(version + 2, std::memory_order_release);
}

FrameReference X11Presenter::PublishedReference::load() const noexcept
{
    // The writer never stops half-way for a reader: a retry only follows a write that overlapped.
    for (;;) {
        const std::uint64_t before = m_version.load(std::memory_order_acquire);
        FrameReference r{m_msc.load(std::memory_order_relaxed), m_ustMs.load(std::memory_order_relaxed),
                         m_periodMs.load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1) == 0 && m_version.load(std::memory_order_relaxed) == before)
            return r;
        sched_yield();
    }
}

// Gives 0 for a position outside the cells as well as for a missing pixmap, so one test in queue()
// covers both. The layer isn't checked and must be below kLayers.
std::uint32_t X11Presenter::cellPixmap(int layer, int position) const
{
    if (position < 0 || static_cast<std::size_t>(position) >= m_cells.size())
        return 0;
    return m_pixmaps[static_cast<std::size_t>(layer) * m_cells.size() + static_cast<std::size_t>(position)];
}

// Sends the pixmap for the given frame and notes it in m_recent, where cancelPending() finds it.
// Doesn't flush, so that queue() can send a figure and its blank together.
void X11Presenter::presentAt(std::uint32_t pixmap, const QRect& at, std::uint32_t serial, std::uint64_t frame)
{
    xcb_present_pixmap(conn(m_connection), m_window, pixmap, serial, XCB_NONE, XCB_NONE,
                       static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y()), XCB_NONE,
                       XCB_NONE, XCB_NONE, XCB_PRESENT_OPTION_NONE, frame, 0, 0, 0, nullptr);
    m_recent.push_back({serial, frame});
}

void X11Presenter::queue(const QueuedPresentation& p)
{
    xcb_connection_t* c = conn(m_connection);
    X11RoundTrip::discardEvents(c); // errors of earlier requests; the reports come on the other connection
    const FrameReference ref = reference();
    Plan plan;
    plan.position = p.position;
    plan.kind = p.kind;
    plan.plannedOnsetMs = p.plannedOnsetMs;
    plan.exposureMs = p.exposureMs;
    plan.frames = planPresentation(ref, p.plannedOnsetMs, p.exposureMs, SystemClock::nowMs());
    if (plan.frames.lateQueue)
        ++m_lateQueues;
    m_plans[p.serial] = plan;
    // Only what can still be waiting in the server is kept for taking back.
    const std::uint64_t now = ref.frameAt(SystemClock::nowMs());
    std::erase_if(m_recent, [now](const Queued& q) { return q.frame + 1 < now; });

    const int layer = p.kind == FigureKind::Target ? 2 : 1;
    const std::uint32_t figure = cellPixmap(layer, p.position);
    const std::uint32_t blank = cellPixmap(0, p.position);
    if (figure && blank) {
        const QRect& cell = m_cells[static_cast<std::size_t>(p.position)];
        presentAt(figure, cell, presentSerial(p.serial, kOnset), plan.frames.onsetFrame);
        presentAt(blank, cell, presentSerial(p.serial, kErase), plan.frames.eraseFrame);
    } else {
        // Nothing to show (a missing image, a task without figures): the frames still time it.
        xcb_present_notify_msc(c, m_window, presentSerial(p.serial, kOnset), plan.frames.onsetFrame, 0, 0);
        xcb_present_notify_msc(c, m_window, presentSerial(p.serial, kErase), plan.frames.eraseFrame, 0, 0);
    }
    xcb_flush(c);
}

void X11Presenter::cancelPending()
{
    xcb_connection_t* c = conn(m_connection);
    // A pixmap presented for the same frame replaces one still waiting for it; the replacement is a
    // pixel of background on background.
    for (const Queued& q : m_recent) {
        if ((q.presentSerial & 3) == kCancel)
            continue;
        xcb_present_pixmap(c, m_window, m_cancelPixmap, (q.presentSerial & ~3u) | kCancel, XCB_NONE, XCB_NONE,
                           0, 0, XCB_NONE, XCB_NONE, XCB_NONE, XCB_PRESENT_OPTION_NONE, q.frame, 0, 0, 0,
                           nullptr);
    }
    m_recent.clear();
    // Done before anything else is drawn on the window, unless the server has stopped answering: then
    // nothing more reaches the screen anyway, and the run must still end.
    X11RoundTrip::sync(c, kCancelTimeoutMs);
}

bool X11Presenter::redirected()
{
    DisplayFacts facts;
    DisplayProbe::readRedirection(conn(m_connection), m_window, facts, kRecheckTimeoutMs);
    return facts.redirectionKnown && facts.redirected;
}

// Null for a serial that was never queued. The pointer leads into m_plans, so it is for the UI
// thread, and queueing the same serial again overwrites what it shows.
const X11Presenter::Plan* X11Presenter::plan(std::uint32_t serial) const
{
    auto it = m_plans.find(serial);
    return it == m_plans.end() ? nullptr : &it->second;
}

void X11Presenter::handleEvent(void* raw) noexcept
{
    auto* event = static_cast<xcb_generic_event_t*>(raw);
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
        return;
    const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (ge->extension != m_presentOpcode || ge->event_type != XCB_PRESENT_EVENT_COMPLETE_NOTIFY)
        return;
    const auto* done = reinterpret_cast<const xcb_present_complete_notify_event_t*>(event);
    if (done->ust == 0)
        return;
    const double ustMs = static_cast<double>(done->ust) / 1000.0;
    m_clock.add(done->msc, ustMs);
    m_reference.store(m_clock.reference());
    noteDisplayStall(ustMs, done->msc);
    m_lastFrameMs.store(ustMs, std::memory_order_relaxed);
    if (done->kind == XCB_PRESENT_COMPLETE_KIND_NOTIFY_MSC && (done->serial & 3) == kMeasure) {
        // The frame clock is followed at every frame, so frame starts are never taken from reports
        // far in the past. One request is out at a time, so the socket never fills.
        xcb_present_notify_msc(conn(m_events), m_window, presentSerial(0, kMeasure), done->msc + 1, 0, 0);
        xcb_flush(conn(m_events));
        return;
    }
    if (done->mode == XCB_PRESENT_COMPLETE_MODE_SKIP)
        return; // taken back
    const std::uint32_t serial = done->serial >> 2;
    switch (done->serial & 3) {
    case kOnset:
        m_reports.post({kOnsetShown, serial, ustMs, done->msc});
        return;
    case kErase:
        m_reports.post({kOffsetShown, serial, ustMs, done->msc});
        return;
    default:
        return;
    }
}

void X11Presenter::noteDisplayStall(double ustMs, std::uint64_t msc) noexcept
{
    // A frame is asked for at every frame. No frame for a while, although the one before came as it
    // was made and so does this one: the display itself was stopped. (When this program is stopped
    // instead, its reports wait for it, and the first of them comes late.)
    constexpr double kPromptMs = 50.0;
    const double previousMs = m_lastFrameMs.load(std::memory_order_relaxed);
    const bool prompt = SystemClock::nowMs() - ustMs < kPromptMs;
    if (previousMs > 0.0 && ustMs - previousMs > std::max(kIrregularDeviationMs, 3 * m_periodMs) &&
        m_lastReportPrompt && prompt)
        m_reports.post({kDisplayResumed, 0, ustMs, msc, previousMs});
    m_lastReportPrompt = prompt;
}

void X11Presenter::readReports() noexcept
{
    // The reports carry the server's own times, so a late thread delays them but changes none.
    // Going ahead of ordinary work keeps the handover to the next presentation prompt.
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 8;
    m_realtime.store(pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0,
                     std::memory_order_relaxed);
    // Only this thread reads this connection, so xcb_poll_for_event() reads whatever poll() saw
    // waiting, and every turn of the loop blocks until the server writes again (or the stop, or the
    // wake to see that the server is still there).
    xcb_connection_t* c = conn(m_events);
    xcb_present_notify_msc(c, m_window, presentSerial(0, kMeasure), 0, 0, 0);
    xcb_flush(c);
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            handleEvent(event);
            std::free(event);
        }
        if (xcb_connection_has_error(c))
            return; // the display is gone: the scheduler stops hearing of frames and falls back
        fds[0].revents = fds[1].revents = 0;
        if (::poll(fds, 2, kReportWakeMs) < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN)
            return;
    }
}

} // namespace owl
