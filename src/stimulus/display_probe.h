#pragma once

#include "stimulus/presentation_verdict.h"

#include <QString>

#include <cstdint>

class QWidget;
struct xcb_connection_t;

namespace owl {

// What an X server says about the screen a full-screen window is on: the session, the compositing
// manager and whether it left the window alone, and what the process may do about priority.
namespace DisplayProbe {

// Asks compositing managers to leave the window unredirected while it is up
// (_NET_WM_BYPASS_COMPOSITOR = 1); the full-screen state comes with showFullScreen(). Makes the native
// window; does nothing off X.
void askToBypassCompositor(QWidget& window);

// The session (an X server of its own or XWayland), the compositing manager and the window manager.
void readSession(xcb_connection_t* connection, int screen, DisplayFacts& facts);

// Whether the window is redirected, by itself or through a window it lies in: naming a window's pixmap
// succeeds only for a redirected window (BadMatch otherwise), so the window and each ancestor up to the
// root are asked. Unknown without the Composite extension, or when the server does not answer within
// timeoutMs. Only for a connection that no other thread reads.
void readRedirection(xcb_connection_t* connection, std::uint32_t window, DisplayFacts& facts,
                     int timeoutMs = 1000);

// Whether a window manager runs on the program's X display (it names itself on the root window).
bool windowManagerRunning();

// Whether a thread of this process may take real-time (SCHED_FIFO) priority, as the run's threads ask.
bool realtimeGranted();

// How many CPUs this process may run on (taskset, a one-core virtual machine); 0 when unknown.
int usableCpus();

// What running on a single CPU means for the timing, in Japanese, for the examiner.
QString singleCpuRemedy();

} // namespace DisplayProbe

} // namespace owl
