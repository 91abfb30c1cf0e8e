#pragma once

#include <QString>
#include <QStringList>

namespace owl {

// Set to 1 to draw every figure at its moment even where the display could show them at its frames.
constexpr const char* kForceUnsynchronisedVariable = "OWLWATCH_UNSYNCHRONISED";

// The kind of display session the program's window is on.
enum class DisplaySession {
    X11,      // an X server of its own (Xorg, Xvfb)
    XWayland, // the X server of a Wayland session
    Wayland,  // the run's own window on the Wayland compositor
    Other,    // no X display (another Qt platform)
};

// What the display showed of itself while a full-screen window was up.
struct DisplayFacts {
    DisplaySession session = DisplaySession::Other;
    QString platform;               // Qt's platform name
    bool compositorPresent = false; // a compositing manager owns _NET_WM_CM_Sn
    QString compositorName;         // as it names itself, empty when it does not
    QString windowManagerName;      // empty when none says
    bool redirectionKnown = false;  // the Composite extension was asked
    bool redirected = false;        // the window, or a window it lies in, is drawn off screen first
    // A Wayland session: what the compositor offers that a run uses, the flags of its presentation
    // feedback, the refresh its output announces and the offset of its presentation clock.
    QString waylandProtocols;
    QString feedbackFlags;
    double announcedPeriodMs = 0;
    double clockOffsetMs = 0; // presentation clock -> CLOCK_MONOTONIC
};

// Whether a run shows its figures at the display's frames, and if not, why.
struct PresentationVerdict {
    // Why a run cannot be frame-locked.
    enum Block {
        None,
        Forced,            // the user asked for unsynchronised presentation
        NotX11,            // Qt does not run on an X display
        Scaled,            // the window's pixels are scaled
        NoDisplay,         // no connection to the X server
        NoPresent,         // the X server has no Present extension
        XWayland,          // Present's frame times there are the X server's, not the screen's
        Redirected,        // a compositing manager draws the window off screen first
        WindowGone,        // the window is not (or no longer) on the X server
        Depth,             // a window depth other than 24 or 32
        NoBlankImage,      // nothing to erase with
        Refused,           // the server refused to report the window's frames
        NoFrameClock,      // the frames do not come at a steady rate
        ForeignClock,      // the frame times are not on the monotonic clock of the key events
        NoThread,          // the thread that reads the reports could not start
        NoAnswer,          // the X server did not answer in time (detail: the limit in ms)
        StoppedConfirming, // during the run: the display stopped confirming frames
        NoWayland,         // WAYLAND_DISPLAY names no compositor that answers
        NoWaylandProtocol, // the compositor lacks what the run's window needs (detail: which)
        WaylandRefused,    // the run's window was not given the full screen or the keyboard
    };
    Block block = NotX11;
    QString detail;             // what was seen (a depth, a count of frames, a clock offset)
    double refreshPeriodMs = 0; // measured from the server's frames (0 when not measured)
    // The clock the frame times were found on ("CLOCK_MONOTONIC", "CLOCK_MONOTONIC_RAW", "unknown";
    // empty when not measured) and how late the least late report came against CLOCK_MONOTONIC.
    QString frameClock;
    double frameClockOffsetMs = 0;
    DisplayFacts facts;

    bool frameLocked() const { return block == None; }
    // Whether the examiner is to be asked before a run goes on: not when frame-locked, not when the
    // user chose unsynchronised presentation, and not on a platform that shows nothing (offscreen).
    bool examinerToBeAsked() const;
    // "frame-locked" or "unsynchronised", as the audit, the timing summary and the display check say it.
    QString mode() const;
    // The reason in the program's log language (English, stable for files and tests); empty when
    // frame-locked.
    QString reason() const;
    // The same for the examiner, in Japanese.
    QString reasonText() const;
    // What the lab can do about it, in Japanese (empty when nothing is to be done).
    QString remedy() const;
};

// What unsynchronised presentation means for the figures, in Japanese, for the examiner.
QString unsynchronisedConsequence();

// How the lab lets the program's run threads take real-time priority, in Japanese.
QString realtimeRemedy();

// The session's name as the display check reports it ("X11", "XWayland", or the Qt platform).
QString sessionName(const DisplayFacts& facts);

} // namespace owl
