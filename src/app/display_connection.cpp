/*
 * Tries the X display over a bare xcb connection and turns what goes wrong into a DisplayProblem
 * with a code and a Japanese text. checkX11Display asks qtWillUseX11 first, then calls
 * connectX11Display and closes the connection it got, since it wants only the problem. The
 * connecting is done on a second thread that shares a PendingConnection with the caller, and the
 * mutex in it decides which side is left to close the connection.
 */
#include "app/display_connection.h"

#include "settings/terminal_text.h"

#include <QByteArray>
#include <QtGlobal>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <xcb/xcb.h>

namespace owl {

namespace {

// The display's name as it is shown: quoted, with control characters escaped.
std::string shown(const std::string& display)
{
    return "「" + terminalSafe(display) + "」";
}

} // namespace

const char* DisplayProblem::code() const
{
    switch (kind) {
    case Kind::None:
        break;
    case Kind::Unset:
        return "display-unset";
    case Kind::Unreadable:
        return "display-name-unreadable";
    case Kind::Unreachable:
        return "display-unreachable";
    case Kind::NotAnswering:
        return "display-not-answering";
    case Kind::Lost:
        return "display-lost";
    }
    return "";
}

DisplayProblem displayProblem(DisplayProblem::Kind kind, const std::string& display,
                              const std::string& detail)
{
    DisplayProblem problem;
    problem.kind = kind;
    problem.display = display;
    const std::string seconds = std::to_string(kDisplayAnswerTimeout.count());
    switch (kind) {
    case DisplayProblem::Kind::None:
        break;
    case DisplayProblem::Kind::Unset:
        problem.text = "画面がありません: DISPLAY が設定されていません。デスクトップの端末から起動するか、"
                       "DISPLAY=:0 のように画面を指定してください。";
        break;
    case DisplayProblem::Kind::Unreadable:
        problem.text = "DISPLAY の値" + shown(display) +
                       "は画面の名前として読めません。:0 や localhost:10.0 の形で指定してください。";
        break;
    case DisplayProblem::Kind::Unreachable:
        problem.text = "画面" + shown(display) +
                       "に接続できません。その X サーバーが動いていないか、このユーザーの接続を許可して"
                       "いません（XAUTHORITY と xhost を確認してください）。";
        break;
    case DisplayProblem::Kind::NotAnswering:
        problem.text = "画面" + shown(display) + "の X サーバーが " + seconds +
                       " 秒待っても応答しません。止まっているか、応答できないほど忙しい状態です。"
                       "X サーバーを確かめてから、もう一度起動してください。";
        break;
    case DisplayProblem::Kind::Lost:
        problem.text =
            "画面" + shown(display) + "との接続が切れました（X サーバーが終了したか、止まりました）。";
        break;
    }
    // Appended as it stands, so a caller that passes a detail brings its own separator.
    if (!detail.empty())
        problem.text += detail;
    return problem;
}

bool qtWillUseX11()
{
    // A variable that is set but empty counts as unset. Only the start of the value is compared,
    // so "xcb;wayland" counts as X too.
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return qgetenv("QT_QPA_PLATFORM").startsWith("xcb");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                         qgetenv("XDG_SESSION_TYPE") == QByteArrayLiteral("wayland");
    return !wayland;
}

namespace {

// A connection tried on a thread of its own: a stopped server takes the connection and never answers
// its setup, and xcb_connect has no time limit. The thread is left behind when it does not answer,
// and closes what it gets once nobody waits for it.
struct PendingConnection {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    // Set by the caller under the lock when it gives up and read by the thread under the same
    // lock, so a late connection is closed by the thread and an early one is handed over, never
    // both.
    bool abandoned = false;
    xcb_connection_t* connection = nullptr;
};

} // namespace

X11Connection connectX11Display(const std::string& display, std::chrono::milliseconds timeout)
{
    X11Connection result;
    if (display.empty()) {
        result.problem = displayProblem(DisplayProblem::Kind::Unset, display);
        return result;
    }
    // Shared, because after a timeout the caller returns while the detached thread still needs the
    // lock; whichever lets go last frees it. The thread copies the display name for the same
    // reason.
    auto pending = std::make_shared<PendingConnection>();
    std::thread([display, pending] {
        int screen = 0;
        xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
        const std::lock_guard<std::mutex> hold(pending->lock);
        if (pending->abandoned) {
            xcb_disconnect(connection);
            return;
        }
        pending->connection = connection;
        pending->finished = true;
        pending->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> hold(pending->lock);
    // The wait gives up the lock while it sleeps and tests finished before sleeping, so a thread
    // that was done early is not missed. The lock is held again on return, which makes setting
    // abandoned below safe.
    if (!pending->done.wait_for(hold, timeout, [&] { return pending->finished; })) {
        pending->abandoned = true;
        result.problem = displayProblem(DisplayProblem::Kind::NotAnswering, display);
        return result;
    }
    // xcb_connect does not return null on failure: the error is asked for here, and even a failed
    // connection has to be given to xcb_disconnect.
    const int error = xcb_connection_has_error(pending->connection);
    if (error == 0) {
        result.connection = pending->connection;
        return result;
    }
    xcb_disconnect(pending->connection);
    if (error == XCB_CONN_CLOSED_PARSE_ERR) {
        result.problem = displayProblem(DisplayProblem::Kind::Unreadable, display);
    } else {
        result.problem = displayProblem(DisplayProblem::Kind::Unreachable, display);
        // Only the text is replaced. The kind stays Unreachable, so code() still gives
        // "display-unreachable" for a missing screen.
        if (error == XCB_CONN_CLOSED_INVALID_SCREEN)
            result.problem.text =
                "画面" + shown(display) + "はありません。その X サーバーには、この番号の画面がありません。";
    }
    return result;
}

DisplayProblem checkX11Display(std::chrono::milliseconds timeout)
{
    if (!qtWillUseX11())
        return {};
    X11Connection connection = connectX11Display(qgetenv("DISPLAY").toStdString(), timeout);
    if (connection.connection)
        xcb_disconnect(connection.connection);
    return connection.problem;
}

} // namespace owl
