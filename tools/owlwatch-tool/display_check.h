#pragma once

#include <optional>
#include <string>
#include <vector>

namespace owltool {

// What the display check found, in the words it reports (UTF-8).
struct DisplayReport {
    bool frameLocked = false;
    std::string mode;       // "frame-locked" or "unsynchronised"
    std::string reason;     // as the run's timing records say it; empty when frame-locked
    std::string reasonText; // the same in Japanese
    double refreshPeriodMs = 0; // 0 when not measured
    std::string frameClock;     // the clock the frame times are on; empty when not measured
    double frameClockOffsetMs = 0; // the least lateness of a frame report on CLOCK_MONOTONIC
    std::string session;        // "X11", "XWayland" or the platform
    bool compositorRunning = false;
    std::string compositorName;
    std::optional<bool> steppedAside; // known only with a compositor and the Composite extension
    std::string windowManager;
    bool realtime = false;
    int cpus = 0; // the CPUs the program may run on; 0 when unknown
    std::vector<std::string> advice; // what the lab can do, in Japanese
};

// Opens a full-screen window for a few seconds and decides as a run does. False with a message (in
// Japanese) when there is no display to check.
bool checkDisplay(DisplayReport& report, std::string& error);

} // namespace owltool
