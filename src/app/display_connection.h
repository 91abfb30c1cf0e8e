#pragma once

#include <chrono>
#include <string>

struct xcb_connection_t;

namespace owl {

// Why the X display cannot be used, found before Qt's xcb platform is loaded: that platform ends the
// program with an abort on a display it cannot open, and waits for ever on one that does not answer.
struct DisplayProblem {
    enum class Kind {
        None,         // the display answered, or Qt will not use X
        Unset,        // DISPLAY is not set
        Unreadable,   // DISPLAY is not the name of a display
        Unreachable,  // no X server takes the connection (not running, refused, no such screen)
        NotAnswering, // the server took the connection but did not answer in time (stopped, hung)
        Lost,         // the server went away or stopped answering while the program used it
    };
    Kind kind = Kind::None;
    std::string display; // DISPLAY as set (UTF-8), empty when unset
    std::string text;    // what is wrong and what to do, in Japanese

    explicit operator bool() const { return kind != Kind::None; }
    // The kind as the tool's JSON names it ("display-unset", …).
    const char* code() const;
};

constexpr auto kDisplayAnswerTimeout = std::chrono::seconds(5);

// Whether Qt will use its xcb platform: QT_QPA_PLATFORM names it, or is unset outside a Wayland
// session (under Wayland without DISPLAY Qt chooses as it would).
bool qtWillUseX11();

// Connects to the display DISPLAY names, as Qt's xcb platform will, and waits at most timeout for
// the server's answer. Kind::None when the display can be used or Qt will not use X.
DisplayProblem checkX11Display(std::chrono::milliseconds timeout = kDisplayAnswerTimeout);

// The same, keeping the connection: the caller owns it (xcb_disconnect) when it is not null.
struct X11Connection {
    xcb_connection_t* connection = nullptr;
    DisplayProblem problem;
};
X11Connection connectX11Display(const std::string& display,
                                std::chrono::milliseconds timeout = kDisplayAnswerTimeout);

// A problem of the given kind with its text, for a display that was in use (Lost) or any other kind.
DisplayProblem displayProblem(DisplayProblem::Kind kind, const std::string& display,
                              const std::string& detail = {});

} // namespace owl
