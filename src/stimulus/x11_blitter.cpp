#include "stimulus/x11_blitter.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include "stimulus/x11_deadline.h"
#include "stimulus/x11_round_trip.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h> // xcb_wait_for_reply

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace owl {

namespace {

// Null when there is no application object or Qt isn't running on X11, which is how the other
// platforms drop out.
xcb_connection_t* x11Connection()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Making the layers, and each copy, may take this long before the blitter gives up on a display that
// does not answer; the window is then painted the usual way.
constexpr int kPrepareTimeoutMs = 1000;
constexpr int kCopyTimeoutMs = 250;
// How long a paint by Qt is waited for on the screen.
constexpr int kPaintTimeoutMs = 250;

// Qt's connection is read by Qt's own event thread, so its replies cannot be polled for here (xcb does
// not read a socket another thread is reading). A thread of ours waits for each reply in xcb, which
// hands it over once Qt's thread has read it, and the caller waits for that thread with a time limit.
// It is never ended: at the program's end it is either waiting for work or for a server that stopped.
class QtConnectionSync {
public:
    static QtConnectionSync& instance()
    {
        static auto* sync = new QtConnectionSync; // outlives every static destructor
        return *sync;
    }

    bool sync(xcb_connection_t* c, int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        if (!start())
            return false;
        followCallerPriority();
        m_pending.push_back({c, xcb_get_input_focus(c).sequence});
        xcb_flush(c);
        const std::uint64_t ticket = ++m_asked;
        m_work.notify_one();
        return m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return m_answered >= ticket; });
    }

private:
    struct Request {
        xcb_connection_t* connection;
        unsigned sequence;
    };

    bool start()
    {
        if (m_thread.joinable())
            return true;
        try {
            m_thread = std::thread(&QtConnectionSync::run, this);
        } catch (...) {
            return false;
        }
        return true;
    }

    // The caller at real-time priority is woken by this thread, which must then not wait behind
    // ordinary work.
    void followCallerPriority()
    {
        int policy = 0;
        sched_param param{};
        if (pthread_getschedparam(pthread_self(), &policy, &param) != 0)
            return;
        if (policy == m_policy && param.sched_priority == m_priority)
            return;
        if (pthread_setschedparam(m_thread.native_handle(), policy, &param) == 0) {
            m_policy = policy;
            m_priority = param.sched_priority;
        }
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_work.wait(lock, [this] { return !m_pending.empty(); });
            const Request r = m_pending.front();
            m_pending.pop_front();
            lock.unlock();
            std::free(xcb_wait_for_reply(r.connection, r.sequence, nullptr));
            lock.lock();
            ++m_answered;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::deque<Request> m_pending;
    std::uint64_t m_asked = 0;
    std::uint64_t m_answered = 0;
    int m_policy = SCHED_OTHER;
    int m_priority = 0;
    std::thread m_thread;
};

} // namespace

X11Blitter::~X11Blitter()
{
    release();
}

void X11Blitter::release()
{
    // The connection is the blitter's own: closing it frees its pixmaps and GC in the server.
    if (auto* c = static_cast<xcb_connection_t*>(m_connection))
        xcb_disconnect(c);
    m_connection = nullptr;
    m_pixmaps.fill(0);
    m_gc = 0;
}

bool X11Blitter::sync()
{
    xcb_connection_t* c = x11Connection();
    return c && QtConnectionSync::instance().sync(c, kPaintTimeoutMs);
}

bool X11Blitter::prepare(const QWidget& window, const std::array<QImage, kLayers>& layers)
{
    release();
    if (!x11Connection() || !window.isVisible())
        return false;
    // A connection of its own, which only this thread reads, so that every wait on it can give up;
    // the window is the server's, drawn on from any connection.
    X11Deadline deadline(kPrepareTimeoutMs);
    int screen = 0;
    xcb_connection_t* c = deadline.connect(&screen);
    if (!c)
        return false;
    m_connection = c;
    const auto id = static_cast<xcb_window_t>(window.winId());
    void* reply = nullptr;
    X11RoundTrip::awaitReply(c, xcb_get_geometry(c, id).sequence, kPrepareTimeoutMs, &reply, nullptr);
    auto* geometry = static_cast<xcb_get_geometry_reply_t*>(reply);
    const std::uint8_t depth = geometry ? geometry->depth : 0;
    std::free(geometry);
    // The layers are 32-bit pixels; a window of another depth is painted the usual way.
    if (depth != 24 && depth != 32) {
        deadline.finish(); // before the socket is closed, whose number may be taken again at once
        release();
        return false;
    }
    m_window = id;
    m_gc = xcb_generate_id(c);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(c, m_gc, id, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);

    // Requests are kept well under the server's limit by sending a band of rows at a time.
    const std::uint32_t maxBytes =
        std::max<std::uint32_t>(64 * 1024, xcb_get_maximum_request_length(c) * 4 / 2);
    for (int i = 0; i < kLayers; ++i) {
        const QImage& source = layers[static_cast<std::size_t>(i)];
        if (source.isNull())
            continue;
        const QImage image = source.convertToFormat(QImage::Format_RGB32);
        const std::uint32_t pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, depth, pixmap, id, static_cast<std::uint16_t>(image.width()),
                          static_cast<std::uint16_t>(image.height()));
        const int rowBytes = static_cast<int>(image.bytesPerLine());
        const int rowsPerBand = std::max(1, static_cast<int>(maxBytes) / rowBytes);
        for (int y = 0; y < image.height(); y += rowsPerBand) {
            const int rows = std::min(rowsPerBand, image.height() - y);
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, m_gc,
                          static_cast<std::uint16_t>(image.width()), static_cast<std::uint16_t>(rows), 0,
                          static_cast<std::int16_t>(y), 0, depth, static_cast<std::uint32_t>(rows * rowBytes),
                          image.constScanLine(y));
        }
        m_pixmaps[static_cast<std::size_t>(i)] = pixmap;
    }
    const bool done = X11RoundTrip::sync(c, kPrepareTimeoutMs) == X11RoundTrip::Outcome::Done;
    if (deadline.finish() || !done) {
        release();
        return false;
    }
    return true;
}

bool X11Blitter::ready(int layer) const
{
    return m_connection && layer >= 0 && layer < kLayers && m_pixmaps[static_cast<std::size_t>(layer)] != 0;
}

void X11Blitter::copyAndSync(int layer, const QRect& rect)
{
    if (!ready(layer) || rect.isEmpty())
        return;
    auto* c = static_cast<xcb_connection_t*>(m_connection);
    const auto x = static_cast<std::int16_t>(rect.x());
    const auto y = static_cast<std::int16_t>(rect.y());
    xcb_copy_area(c, m_pixmaps[static_cast<std::size_t>(layer)], m_window, m_gc, x, y, x, y,
                  static_cast<std::uint16_t>(rect.width()), static_cast<std::uint16_t>(rect.height()));
    X11RoundTrip::discardEvents(c);
    // A display that does not answer in time has the copy when it goes on; the figures after it are
    // painted the usual way.
    if (X11RoundTrip::sync(c, kCopyTimeoutMs) != X11RoundTrip::Outcome::Done)
        release();
}

} // namespace owl
