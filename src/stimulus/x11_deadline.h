#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace owl {

// A time limit on everything done with connections of our own to an X server that may have stopped
// answering (a server stopped or swamped at that moment). When the time runs out the connections
// watched are shut for reading: every xcb call waiting on them returns at once, as for a lost display,
// and the caller sees expired(). Connections another thread reads (Qt's) must never be watched.
class X11Deadline {
public:
    explicit X11Deadline(int timeoutMs);
    ~X11Deadline();
    X11Deadline(const X11Deadline&) = delete;
    X11Deadline& operator=(const X11Deadline&) = delete;

    // Opens a connection to the display within the time left; null when it fails or the time runs out.
    xcb_connection_t* connect(int* screen);
    void watch(xcb_connection_t* connection);
    // Stops watching (nothing is shut after it returns) and says whether the time had run out.
    bool finish();
    bool expired() const { return m_expired.load(); }
    int timeoutMs() const { return m_timeoutMs; }

private:
    void run();
    int msLeft() const;

    const int m_timeoutMs;
    const double m_deadlineMs;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_finished = false;
    std::vector<int> m_fds;
    std::atomic<bool> m_expired{false};
    std::thread m_thread;
};

} // namespace owl
