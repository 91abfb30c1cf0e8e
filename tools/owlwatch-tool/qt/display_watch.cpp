/*
 * A thread sends a small request over its own X connection, waits for the answer, pauses and
 * repeats. A broken connection or a late answer leads to report(), which calls the handler and
 * ends the process. Two process-wide hooks, an exit handler and a Qt message filter, reach the
 * same report() through g_watching, which is set only while a watch is up.
 */
#include "qt/display_watch.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <QString>

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace owltool {

namespace {

// How often the display is asked whether it still answers; the stop is seen at least this often.
constexpr auto kPingInterval = std::chrono::milliseconds(250);
// Longest single wait on the socket, so a stop request is noticed within about this time even
// while the display stays silent.
constexpr auto kPollSlice = std::chrono::milliseconds(100);

// The atexit and Qt hooks are plain functions without an object; this is how they find the current
// watch. Null means there is none to report for.
std::atomic<DisplayWatch*> g_watching{nullptr};
QtMessageHandler g_qtHandler = nullptr;

} // namespace

DisplayWatch::DisplayWatch(xcb_connection_t* connection, std::string display, Handler handler)
    : m_connection(connection), m_display(std::move(display)), m_handler(std::move(handler))
{
    // The static makes this registration happen once per process, however many watches are made.
    static const bool hooked = std::atexit(&DisplayWatch::reportExitAsLost) == 0;
    (void)hooked;
    g_watching.store(this);
    // Kept to the end of the process: Qt says the notice again as it closes.
    static const QtMessageHandler previous = qInstallMessageHandler(&DisplayWatch::filterQtMessage);
    g_qtHandler = previous;
    // Started last, because the thread may ping and report at once and needs the other members
    // ready.
    m_thread = std::thread(&DisplayWatch::watch, this);
}

DisplayWatch::~DisplayWatch()
{
    // Cleared first, so that an ordinary exit from here on is not taken for a lost display.
    g_watching.store(nullptr);
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    // The thread must be finished before the connection it uses is closed.
    m_thread.join();
    xcb_disconnect(m_connection);
}

void DisplayWatch::watch()
{
    while (pingAnswered()) {
        std::unique_lock<std::mutex> hold(m_lock);
        // True means the stop was asked; a timeout gives false and leads to the next ping.
        if (m_wake.wait_for(hold, kPingInterval, [this] { return m_stop; }))
            return;
    }
}

bool DisplayWatch::pingAnswered()
{
    // The focus itself is of no interest: this is a small request that the server must answer. It
    // has to be flushed, or it could stay in the output buffer.
    const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(m_connection);
    xcb_flush(m_connection);
    const auto deadline = std::chrono::steady_clock::now() + owl::kDisplayAnswerTimeout;
    pollfd socket{xcb_get_file_descriptor(m_connection), POLLIN, 0};
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        const bool answered = xcb_poll_for_reply(m_connection, cookie.sequence, &reply, &error) != 0;
        std::free(reply);
        std::free(error);
        // Looked at before answered, since xcb_poll_for_reply also returns nonzero on a broken
        // connection. An X error in place of a reply still counts as an answer.
        if (xcb_connection_has_error(m_connection))
            report(owl::DisplayProblem::Kind::Lost);
        if (answered)
            return true;
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            if (m_stop)
                return false;
        }
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            report(owl::DisplayProblem::Kind::NotAnswering);
        // The cast rounds down, so 0.4 ms left would become 0 and the loop would spin; the added
        // millisecond makes it 1. With 900 ms left, kPollSlice caps the wait at 100.
        const auto slice = std::min(std::chrono::duration_cast<std::chrono::milliseconds>(left) +
                                        std::chrono::milliseconds(1),
                                    kPollSlice);
        ::poll(&socket, 1, static_cast<int>(slice.count()));
    }
}

void DisplayWatch::report(owl::DisplayProblem::Kind kind)
{
    // The first report ends the process; a second one (the watch and Qt's exit at once) waits for it.
    if (m_reported.test_and_set()) {
        // pause() returns after a handled signal, hence the loop.
        for (;;)
            ::pause();
    }
    m_handler(owl::displayProblem(kind, m_display));
    // _Exit skips the atexit handlers, so reportExitAsLost is not entered again from here, and it
    // keeps the promise not to return should the handler come back.
    std::_Exit(2);
}

void DisplayWatch::reportExitAsLost()
{
    if (DisplayWatch* watch = g_watching.load())
        watch->report(owl::DisplayProblem::Kind::Lost);
}

void DisplayWatch::filterQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    // Said just before Qt's exit(1).
    if (message.startsWith(QLatin1String("The X11 connection broke")))
        reportExitAsLost();
    if (g_qtHandler)
        g_qtHandler(type, context, message);
}

} // namespace owltool
