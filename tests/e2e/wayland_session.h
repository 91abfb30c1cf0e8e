#pragma once

#include "x_session.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

struct _XDisplay;

namespace owle2e {

// A Wayland session for one test without hardware: weston's x11 back end (pixman) as a window on an
// Xvfb of its own, with XWayland. What a Wayland client shows lands in the Xvfb's framebuffer, where
// screen() reads it, and XTest keys sent to the Xvfb reach whichever Wayland or XWayland window
// weston gives the keyboard. The program runs on XWayland's display (weston takes the first free
// display number for it) with WAYLAND_DISPLAY naming the compositor's socket.
class WestonSession {
public:
    WestonSession(int width = 1280, int height = 720);
    ~WestonSession();
    bool ok() const { return m_xwayland != nullptr; }
    XSession& screen() { return m_x; }
    QString socketPath() const;
    QString xwaylandDisplay() const { return m_xwaylandName; }
    qint64 compositorPid() const { return m_weston.processId(); }
    // The environment the program is started with in this session.
    QProcessEnvironment environment(const ProgramFolderCopy& folder) const;
    // The title of the XWayland window that holds the X input focus (empty when none).
    QString focusedTitle();
    // The program's mapped top-level windows on XWayland.
    int mappedWindows();
    // A popup menu is open on XWayland.
    bool menuOpen();
    // Maps a plain window of the test's own on XWayland (weston puts it on top and gives it the
    // keyboard); 0 when it could not.
    unsigned long mapWindow(int width, int height);

private:
    XSession m_x;
    QTemporaryDir m_runtime;
    QProcess m_weston;
    QString m_socket;
    QString m_xwaylandName;
    _XDisplay* m_xwayland = nullptr;
};

// The real program in a WestonSession.
// From the main window through the subject dialog to a started one-cell run whose image set is the
// folder copy's, in a Wayland session: true once the first presentation's blank grid is on the
// screen. Each key is sent once the window it is meant for holds the keyboard.
bool startOneCellRunInWeston(WestonSession& s);

// The program in the Weston session: on its XWayland, with the compositor's socket named.
class WaylandProgram : public ProgramProcess {
public:
    WaylandProgram(const ProgramFolderCopy& folder, const WestonSession& session,
                   const QStringList& arguments = {}, const QProcessEnvironment& extra = {});
};

} // namespace owle2e
