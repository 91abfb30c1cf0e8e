#pragma once

#include "app/display_connection.h"

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace owltool {

// Watches a display from a connection of its own while the check's window is up: a server that
// goes away, or leaves a request unanswered for kDisplayAnswerTimeout, is reported once through the
// handler, which does not return. Qt's xcb platform ends the process with exit(1) when its own
// connection breaks (the exit code of an unsynchronised display); that exit is reported as a lost
// display too. While it watches, Qt's notice of a missing XDG_RUNTIME_DIR, which says nothing about
// the display, is not printed.
class DisplayWatch {
public:
    using Handler = std::function<void(const owl::DisplayProblem&)>;
    // Takes the connection (already answered) and closes it.
    DisplayWatch(xcb_connection_t* connection, std::string display, Handler handler);
    ~DisplayWatch();
    DisplayWatch(const DisplayWatch&) = delete;
    DisplayWatch& operator=(const DisplayWatch&) = delete;

private:
    void watch();
    // False when the stop was asked while waiting for the answer; reports and never returns when the
    // display is gone or does not answer.
    bool pingAnswered();
    [[noreturn]] void report(owl::DisplayProblem::Kind kind);
    static void reportExitAsLost();
    static void filterQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);

    xcb_connection_t* const m_connection;
    const std::string m_display;
    const Handler m_handler;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic_flag m_reported;
    std::thread m_thread;
};

} // namespace owltool
