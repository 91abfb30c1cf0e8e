#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace owltool {

// What the display check found, in the words it reports (UTF-8).
struct DisplayReport {
    bool frameLocked = false;
    std::string mode;              // "frame-locked" or "unsynchronised"
    std::string reason;            // as the run's timing records say it; empty when frame-locked
    std::string reasonText;        // the same in Japanese
    double refreshPeriodMs = 0;    // 0 when not measured
    std::string frameClock;        // the clock the frame times are on; empty when not measured
    double frameClockOffsetMs = 0; // the least lateness of a frame report on CLOCK_MONOTONIC
    std::string session;           // "X11", "XWayland", "Wayland" or the platform
    bool compositorRunning = false;
    std::string compositorName;
    std::optional<bool> steppedAside; // known only with a compositor and the Composite extension
    std::string windowManager;
    // A Wayland session: the protocols offered that a run uses, the presentation feedback's flags
    // seen, the refresh the output announces, and the presentation clock's offset to CLOCK_MONOTONIC.
    std::string waylandProtocols;
    std::string feedbackFlags;
    double announcedPeriodMs = 0;
    double clockOffsetMs = 0;
    bool realtime = false;
    int cpus = 0; // the CPUs the program may run on; 0 when unknown
    std::vector<std::string> advice; // what the lab can do, in Japanese
};

// Why there was no display to check, or why the check could not finish.
struct DisplayFailure {
    std::string problem; // "display-unset", "display-lost", … ("no-window" when the tool cannot open one)
    std::string text;    // in Japanese
    std::string display; // DISPLAY as set; empty when unset
};

// Writes a failure as the check reports it: the text on err, and the JSON on out when asked.
void writeFailure(const DisplayFailure& failure, bool json, std::ostream& out, std::ostream& err);

// Called when the display is lost or stops answering while the check's window is up; it does not
// return (it reports and ends the tool).
using DisplayLost = std::function<void(const DisplayFailure&)>;

// Opens a full-screen window for a few seconds and decides as a run does. False with the failure when
// there is no display to check.
bool checkDisplay(DisplayReport& report, DisplayFailure& failure, const DisplayLost& lost);

} // namespace owltool
