#include "stimulus/x11_deadline.h"

#include "session/system_clock.h"

#include <chrono>
#include <memory>
#include <sys/socket.h>

namespace owl {

namespace {

// A connection being opened: xcb_connect waits for the server's greeting with no limit, so it is
// made on a thread of its own; if the caller stops waiting, that thread closes what it got.
struct ConnectAttempt {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    xcb_connection_t* connection = nullptr;
    int screen = 0;
};

} // namespace

X11Deadline::X11Deadline(int timeoutMs)
    : m_timeoutMs(timeoutMs), m_deadlineMs(SystemClock::nowMs() + timeoutMs)
{
    try {
        m_thread = std::thread(&X11Deadline::run, this);
    } catch (...) {
        // Without the watch nothing is shut: the waits are then as long as the server takes.
    }
}

X11Deadline::~X11Deadline()
{
    finish();
}

int X11Deadline::msLeft() const
{
    return static_cast<int>(m_deadlineMs - SystemClock::nowMs());
}

void X11Deadline::run()
{
    std::unique_lock lock(m_mutex);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeoutMs);
    if (m_wake.wait_until(lock, until, [this] { return m_finished; }))
        return;
    m_expired.store(true);
    for (int fd : m_fds)
        ::shutdown(fd, SHUT_RD);
}

bool X11Deadline::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    return m_expired.load();
}

void X11Deadline::watch(xcb_connection_t* c)
{
    std::lock_guard lock(m_mutex);
    const int fd = xcb_get_file_descriptor(c);
    if (m_expired.load())
        ::shutdown(fd, SHUT_RD);
    else
        m_fds.push_back(fd);
}

xcb_connection_t* X11Deadline::connect(int* screen)
{
    auto attempt = std::make_shared<ConnectAttempt>();
    try {
        std::thread([attempt] {
            int s = 0;
            xcb_connection_t* c = xcb_connect(nullptr, &s);
            std::lock_guard lock(attempt->mutex);
            if (attempt->abandoned) {
                xcb_disconnect(c);
                return;
            }
            attempt->connection = c;
            attempt->screen = s;
            attempt->finished = true;
            attempt->done.notify_all();
        }).detach();
    } catch (...) {
        return nullptr;
    }
    std::unique_lock lock(attempt->mutex);
    if (!attempt->done.wait_for(lock, std::chrono::milliseconds(std::max(0, msLeft())),
                                [&attempt] { return attempt->finished; })) {
        attempt->abandoned = true;
        m_expired.store(true);
        return nullptr;
    }
    xcb_connection_t* c = attempt->connection;
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    *screen = attempt->screen;
    watch(c);
    return c;
}

} // namespace owl
