/*
 * Runs a weston compositor inside an Xvfb and takes a program through its first steps there. The
 * constructor brings up the Xvfb, then weston, then XWayland and a connection to it; a stage that
 * fails returns early and leaves m_xwayland null, which is what ok() tests. Two X displays are in
 * play: keys and pixels go through m_x, while focus, titles and menus are asked over m_xwayland.
 * startOneCellRunInWeston() alternates between them, waiting for a state on one before it sends
 * the next key through the other.
 */
#include "wayland_session.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace owle2e {

namespace {

// Only a _NET_WM_NAME of type UTF8_STRING counts; a window without one gives an empty title. The
// length 1024 is in four-byte units, so titles are read up to 4096 bytes.
QString windowTitle(Display* d, Window w)
{
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom name = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString title;
    if (XGetWindowProperty(d, w, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(count));
        XFree(data);
    }
    return title;
}

} // namespace

WestonSession::WestonSession(int width, int height) : m_x(width, height)
{
    // The process id keeps sockets of parallel test processes apart and this counter those within
    // one process: the third session of process 4711 gets owlwatch-4711-2.
    static std::atomic<int> sessions{0};
    if (!m_x.ok() || !m_runtime.isValid())
        return;
    // A runtime directory has to be accessible to its owner alone.
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_socket = QStringLiteral("owlwatch-%1-%2").arg(::getpid()).arg(sessions++);
    const QString log = m_runtime.filePath(QStringLiteral("weston.log"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // weston creates its socket in this folder, which is where socketPath() looks for it.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.insert(QStringLiteral("DISPLAY"), m_x.displayName());
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_weston.setProcessEnvironment(env);
    m_weston.setProcessChannelMode(QProcess::MergedChannels);
    // Output goes to a file, so no pipe has to be drained while weston runs.
    m_weston.setStandardOutputFile(m_runtime.filePath(QStringLiteral("weston.out")));
    // The window has the size of the Xvfb's screen, and an idle time of 0 keeps weston from
    // blanking it during long waits.
    m_weston.start(QStringLiteral("weston"),
                   {QStringLiteral("--backend=x11-backend.so"), QStringLiteral("--use-pixman"),
                    QStringLiteral("--xwayland"), QStringLiteral("--idle-time=0"),
                    QStringLiteral("--socket=") + m_socket, QStringLiteral("--width=%1").arg(width),
                    QStringLiteral("--height=%1").arg(height), QStringLiteral("--log=") + log});
    if (!m_weston.waitForStarted(5000))
        return;
    // weston names XWayland's display (the first free number) once it listens there.
    waitFor(
        [&] {
            // The log may not exist yet, so each poll opens and reads it afresh.
            QFile file(log);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QString text = QString::fromUtf8(file.readAll());
            const int at = text.indexOf(QStringLiteral("xserver listening on display "));
            if (at < 0)
                return false;
            // 29 is the length of the searched text: "xserver listening on display :1" followed by
            // a newline gives ":1".
            m_xwaylandName = text.mid(at + 29).section(QLatin1Char('\n'), 0, 0).trimmed();
            return !m_xwaylandName.isEmpty() && QFile::exists(socketPath());
        },
        10000);
    if (m_xwaylandName.isEmpty())
        return;
    // weston's window takes the keys of the Xvfb: the pointer rests on it.
    m_x.movePointer(width / 2, height / 2);
    // XWayland starts with its first client; this connection is that client and stays for the checks.
    m_xwayland = XOpenDisplay(m_xwaylandName.toLatin1().constData());
}

WestonSession::~WestonSession()
{
    // This connection has to close while XWayland still runs, because Xlib ends the process when a
    // server disappears under an open connection. The Xvfb outlives weston, as m_x is destroyed
    // only after this body.
    if (m_xwayland)
        XCloseDisplay(m_xwayland);
    if (m_weston.state() != QProcess::NotRunning) {
        m_weston.terminate();
        if (!m_weston.waitForFinished(3000))
            m_weston.kill();
        m_weston.waitForFinished(2000);
    }
}

QString WestonSession::socketPath() const
{
    return m_runtime.filePath(m_socket);
}

QProcessEnvironment WestonSession::environment(const ProgramFolderCopy& folder) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both displays are offered, X through XWayland and Wayland through the socket.
    env.insert(QStringLiteral("DISPLAY"), m_xwaylandName);
    // An absolute path: the program keeps a runtime folder of its own.
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), socketPath());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.runtimeDir());
    env.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Tokyo"));
    // No Qt platform is forced from outside, unlike in programEnvironment() for the plain Xvfb
    // tests, which sets xcb.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

QString WestonSession::focusedTitle()
{
    if (!m_xwayland)
        return QString();
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_xwayland, &focus, &revert);
    // None and PointerRoot are special values, not windows that could be asked for a title.
    if (focus == None || focus == PointerRoot)
        return QString();
    // Qt's focus may sit on a child: the title is on the top-level window.
    for (Window w = focus; w != 0;) {
        const QString title = windowTitle(m_xwayland, w);
        if (!title.isEmpty())
            return title;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(m_xwayland, w, &root, &parent, &children, &n))
            break;
        // The list is allocated even though only the parent is wanted here.
        if (children)
            XFree(children);
        // The walk stops below the root, whose own title would say nothing about the focus.
        if (parent == root)
            break;
        w = parent;
    }
    return QString();
}

namespace {

// Viewable titled windows under w, a frame's client counted as itself (weston's window manager
// puts each client window into a frame of its own).
int countTitled(Display* d, Window w, int depth)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    int mapped = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n))
        return 0;
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a;
        // Menus and other override-redirect windows are left out, as is a window that vanished
        // since the query.
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || a.override_redirect)
            continue;
        // A titled window counts once and is not searched further; an untitled one is taken for a
        // frame and searched while depth lasts.
        if (!windowTitle(d, children[i]).isEmpty())
            ++mapped;
        else if (depth > 0)
            mapped += countTitled(d, children[i], depth - 1);
    }
    if (children)
        XFree(children);
    return mapped;
}

} // namespace

int WestonSession::mappedWindows()
{
    // Depth 1 covers the root's children and the windows directly inside them, so an untitled
    // frame around a titled client adds one.
    return m_xwayland ? countTitled(m_xwayland, DefaultRootWindow(m_xwayland), 1) : 0;
}

bool WestonSession::menuOpen()
{
    if (!m_xwayland)
        return false;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    bool open = false;
    if (XQueryTree(m_xwayland, DefaultRootWindow(m_xwayland), &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n && !open; ++i) {
            XWindowAttributes a;
            // An override-redirect window of more than one pixel each way passes for a menu;
            // helper windows of 1x1 do not.
            open = XGetWindowAttributes(m_xwayland, children[i], &a) && a.map_state == IsViewable &&
                   a.override_redirect && a.width > 1 && a.height > 1;
        }
        if (children)
            XFree(children);
    }
    return open;
}

unsigned long WestonSession::mapWindow(int width, int height)
{
    if (!m_xwayland)
        return 0;
    const Window w =
        XCreateSimpleWindow(m_xwayland, DefaultRootWindow(m_xwayland), 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, 0, 0xffffff);
    XStoreName(m_xwayland, w, "another window");
    const Atom utf8 = XInternAtom(m_xwayland, "UTF8_STRING", False);
    const char title[] = "another window";
    // windowTitle() reads this property and not the one XStoreName sets. It is in place before the
    // window is mapped, and the length leaves out the terminating zero.
    XChangeProperty(m_xwayland, w, XInternAtom(m_xwayland, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), sizeof title - 1);
    XMapRaised(m_xwayland, w);
    XSync(m_xwayland, False);
    // The window stays until the destructor closes the connection that created it.
    return w;
}

namespace {

const QString kMainTitle = QStringLiteral("みみずく（検査専用フリープログラム）");

// Sends the key once the focus holds a window the test expects; false when it never did.
bool keyWhenFocused(WestonSession& s, const std::function<bool(const QString&)>& focused, const Key& key)
{
    if (!waitFor([&] { return focused(s.focusedTitle()); }, kStepTimeoutMs)) {
        std::fprintf(stderr, "the keyboard stayed with '%s'\n", qPrintable(s.focusedTitle()));
        return false;
    }
    // The key enters at the Xvfb, and weston passes it on to the window that has its keyboard
    // focus.
    s.screen().key(key.keysym, key.modifier);
    return true;
}

} // namespace

bool startOneCellRunInWeston(WestonSession& s)
{
    auto isMain = [](const QString& t) { return t.endsWith(kMainTitle); };
    // An empty title means that the focus is on its way between windows, so it counts as neither
    // main window nor dialog.
    auto isDialog = [](const QString& t) { return !t.isEmpty() && !t.endsWith(kMainTitle); };
    if (!keyWhenFocused(s, isMain, Key(XK_f, XK_Alt_L)) ||
        !waitFor([&] { return s.menuOpen(); }, kStepTimeoutMs))
        return false;
    // This key goes to the open menu, so it is sent only after menuOpen() has seen one.
    s.screen().key(XK_s);
    // Tab steps through every field of the subject dialog and then the buttons: thirteen reach はじめる.
    for (int i = 0; i < 13; ++i)
        if (!keyWhenFocused(s, isDialog, Key(XK_Tab)))
            return false;
    if (!keyWhenFocused(s, isDialog, Key(XK_Return)))
        return false;
    XSession& x = s.screen();
    const int cx = x.width() / 2, cy = x.height() / 2;
    // The instruction screen on the run's own surface, which has the keyboard once it is up.
    if (!waitFor([&] { return x.pixel(cx, cy) == ProgramFolderCopy::kTarget; }, kStepTimeoutMs))
        return false;
    x.key(XK_space);
    // A step of 5 ms keeps the delay between the grid appearing and the return short.
    return waitFor([&] { return x.pixel(cx, cy) == ProgramFolderCopy::kBlank; }, kStepTimeoutMs, 5);
}

namespace {

QProcessEnvironment withExtra(QProcessEnvironment env, const QProcessEnvironment& extra)
{
    // Entries of extra replace those of the same name, but cannot remove one.
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    return env;
}

} // namespace

// Hands ProgramProcess a finished environment, so programEnvironment() is not involved. extra is
// laid over the session's values last and can therefore override even DISPLAY.
WaylandProgram::WaylandProgram(const ProgramFolderCopy& folder, const WestonSession& session,
                               const QStringList& arguments, const QProcessEnvironment& extra)
    : ProgramProcess(folder, withExtra(session.environment(folder), extra), arguments)
{
}

} // namespace owle2e
