/*
 * Drives a program on an Xvfb of its own with XTest input, and checks it by reading pixels, window
 * properties and files. An XSession owns the server, the connection and, if OWLWATCH_E2E_WM names
 * one, a window manager. Counts, titles, stacking, focus and menu checks all rest on
 * clientWindows(), which asks the server anew at each call. ProgramFolderCopy lays out the folder
 * that ProgramProcess then starts the program in, with an environment that points to the session.
 * Tests synchronise by polling through waitFor().
 */
#include "x_session.h"

#include "images/bmp_encoder.h"
#include "images/image.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

namespace owle2e {

namespace {

// A window can go between XQueryTree and the next request about it; that request then fails with
// BadWindow, which Xlib's default handler turns into an exit of the whole test. The callers check
// each request's status, so the error is only reported.
int reportXError(Display* display, XErrorEvent* error)
{
    // BadWindow is the expected race and stays silent; other errors are printed and the test goes
    // on.
    if (error->error_code != BadWindow) {
        char text[256];
        XGetErrorText(display, error->error_code, text, sizeof text);
        std::fprintf(stderr, "X error: %s (request %d)\n", text, error->request_code);
    }
    return 0;
}

// The nice value the tests were started with, at which the program under test runs.
int startingNice()
{
    // Evaluated once, and it has to happen before the priority is raised.
    // putHarnessAheadOfTheLoad() ensures this by calling it while working out the new value.
    static const int value = [] {
        // getpriority() can return -1 as a valid nice value, so only errno tells a failure.
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, 0);
        return errno == 0 ? nice : 0;
    }();
    return value;
}

// The robot (this thread) and the X servers it starts stand for a person and a display, which CPU
// hogs on a busy machine do not starve: they run ahead of the load where the user may raise a
// priority (as root). The program under test keeps the priority the tests were started with.
void putHarnessAheadOfTheLoad()
{
    // Tried once per process: a start at nice 0 asks for -10, a start at 5 for -5. Without the
    // privilege the call fails and everything stays at the starting value.
    static const bool raised = [] { return ::setpriority(PRIO_PROCESS, 0, startingNice() - 10) == 0; }();
    (void)raised;
}

} // namespace

XSession::XSession(int width, int height) : m_width(width), m_height(height)
{
    // Comes before the server is started, because a child process inherits the nice value.
    putHarnessAheadOfTheLoad();
    int fds[2];
    if (pipe(fds) != 0)
        return;
    // -displayfd writes the display number it chose into the pipe once it is ready.
    m_server.setProgram(QStringLiteral("Xvfb"));
    // With -noreset the server does not start over when its last client disconnects.
    m_server.setArguments({QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
                           QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                           QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    // Runs in the child before exec and clears close-on-exec, so that the descriptor number passed
    // to -displayfd is still open in Xvfb.
    m_server.setChildProcessModifier([fd = fds[1]] { fcntl(fd, F_SETFD, 0); });
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start();
    ::close(fds[1]);
    if (!m_server.waitForStarted(5000)) {
        ::close(fds[0]);
        return;
    }
    // Our copy of the write end is already closed, so a server that dies gives end of file and an
    // empty number instead of a read that blocks for good. A server that answers "7" and a newline
    // becomes display ":7".
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (number.empty())
        return;
    m_name = QStringLiteral(":") + QString::fromStdString(number);
    // Xlib has one error handler per process, so this one also serves other connections, such as
    // the one WestonSession opens to XWayland.
    XSetErrorHandler(reportXError);
    m_display = XOpenDisplay(m_name.toLatin1().constData());
    const QString manager = qEnvironmentVariable("OWLWATCH_E2E_WM");
    if (m_display && !manager.isEmpty() && !startManager(manager)) {
        std::fprintf(stderr, "the window manager %s did not start\n", qPrintable(manager));
        // A session without the requested manager counts as failed, so the connection is given up
        // too.
        XCloseDisplay(m_display);
        m_display = nullptr;
    }
}

// The manager has taken the screen once it names itself on the root window.
bool XSession::startManager(const QString& program)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_name);
    m_manager.setProcessEnvironment(env);
    m_manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // openbox is told not to connect to a session manager; other managers start without arguments.
    const QStringList arguments =
        program == QStringLiteral("openbox") ? QStringList{QStringLiteral("--sm-disable")} : QStringList{};
    m_manager.start(program, arguments);
    if (!m_manager.waitForStarted(5000))
        return false;
    m_managed = true;
    const Atom check = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
    return waitFor(
        [&] {
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* data = nullptr;
            // The call also reports Success for a missing property, so the data and the single
            // window id in it decide.
            const bool named =
                XGetWindowProperty(m_display, DefaultRootWindow(m_display), check, 0, 1, False, XA_WINDOW,
                                   &type, &format, &items, &after, &data) == Success &&
                data != nullptr && items == 1;
            if (data)
                XFree(data);
            return named;
        },
        kStepTimeoutMs);
}

// The server goes first, as a display that is lost does: a window manager that quit before it would
// hand the program's windows back to the root window, which the program sees as its run's window
// going away.
XSession::~XSession()
{
    // Our connection closes before the server stops: Xlib would otherwise end the test process
    // over the broken connection.
    if (m_display)
        XCloseDisplay(m_display);
    m_server.terminate();
    m_server.waitForFinished(3000);
    // A manager normally quits by itself once its display is gone; it gets 3 s for that before it
    // is killed.
    if (m_manager.state() != QProcess::NotRunning) {
        if (!m_manager.waitForFinished(3000))
            m_manager.kill();
        m_manager.waitForFinished(1000);
    }
}

// Takes the display away abruptly, as a crash would. The key, pixel and window methods use
// m_display without a check, so none of them may be called afterwards.
void XSession::killServer()
{
    if (m_display)
        XCloseDisplay(m_display);
    // Keeps the destructor from closing the connection a second time.
    m_display = nullptr;
    m_server.kill();
    m_server.waitForFinished(3000);
}

void XSession::keyDown(unsigned long keysym)
{
    // XTest takes keycodes, so the keysym is mapped to its key only. A symbol that needs Shift
    // comes out only if Shift is held as well.
    XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, keysym), True, CurrentTime);
    XFlush(m_display);
}

void XSession::movePointer(int x, int y)
{
    // Screen -1 means the screen the pointer is on.
    XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
    XFlush(m_display);
}

void XSession::keyUp(unsigned long keysym)
{
    XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, keysym), False, CurrentTime);
    XFlush(m_display);
}

// The modifier encloses the key: Alt+F is sent as Alt down, F down, F up, Alt up. The final XSync
// waits until the server has handled the events, not until the program has reacted to them.
void XSession::key(unsigned long keysym, unsigned long modifier)
{
    if (modifier)
        keyDown(modifier);
    keyDown(keysym);
    keyUp(keysym);
    if (modifier)
        keyUp(modifier);
    XSync(m_display, False);
}

QImage XSession::grab()
{
    XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), 0, 0, static_cast<unsigned>(m_width),
                              static_cast<unsigned>(m_height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage out(m_width, m_height, QImage::Format_RGB32);
    // The server's upper byte is unspecified, so it is replaced by full opacity: a pixel
    // 0x00ff8000 is stored as 0xffff8000.
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            out.setPixel(x, y, 0xff000000u | (XGetPixel(image, x, y) & 0xffffffu));
    XDestroyImage(image);
    return out;
}

// Returns 0xRRGGBB without the opacity byte that grab() adds. A failed request gives 0, which
// looks the same as black.
std::uint32_t XSession::pixel(int x, int y)
{
    XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const auto value = static_cast<std::uint32_t>(XGetPixel(image, 0, 0) & 0xffffffu);
    XDestroyImage(image);
    return value;
}

// One request fetches the whole column, so its rows all show the same moment; separate pixel()
// calls could straddle a redraw. Empty if the request fails.
std::vector<std::uint32_t> XSession::column(int x)
{
    std::vector<std::uint32_t> pixels;
    XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), x, 0, 1,
                              static_cast<unsigned>(m_height), AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    pixels.resize(static_cast<std::size_t>(m_height));
    for (int y = 0; y < m_height; ++y)
        pixels[static_cast<std::size_t>(y)] = static_cast<std::uint32_t>(XGetPixel(image, 0, y) & 0xffffffu);
    XDestroyImage(image);
    return pixels;
}

// Popups and untitled windows count too, unlike in WestonSession::mappedWindows().
int XSession::mappedWindows()
{
    return static_cast<int>(clientWindows().size());
}

// Untitled windows are skipped, so the list can be shorter than mappedWindows() says.
QStringList XSession::windowTitles()
{
    QStringList titles;
    for (const ClientWindow& w : clientWindows())
        if (!w.title.isEmpty())
            titles << w.title;
    return titles;
}

bool XSession::showsTitle(const QString& part)
{
    for (const QString& title : windowTitles())
        if (title.contains(part))
            return true;
    return false;
}

// The order is that of XQueryTree, from the bottom window to the top one. Positions and sizes are
// those of the client windows, not of their frames.
std::vector<XSession::WindowInfo> XSession::stackedWindows()
{
    std::vector<WindowInfo> windows;
    for (const ClientWindow& w : clientWindows())
        windows.push_back({w.id, w.x, w.y, w.width, w.height});
    return windows;
}

// Asks as a window manager's close button does, so the program may still refuse or open a question
// first.
void XSession::requestClose(unsigned long window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window, whatever
    // events it selected.
    XSendEvent(m_display, window, False, NoEventMask, &event);
    XSync(m_display, False);
}

// The window is not override-redirect, so a window manager may frame or move it and the requested
// position need not hold.
unsigned long XSession::mapWindow(int x, int y, int width, int height)
{
    const Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), x, y,
                                              static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                              0, WhitePixel(m_display, DefaultScreen(m_display)));
    XMapRaised(m_display, window);
    XSync(m_display, False);
    return window;
}

// Only hides the window; it still exists and keeps its id.
void XSession::unmap(unsigned long window)
{
    XUnmapWindow(m_display, window);
    XSync(m_display, False);
}

namespace {

// Lists children from bottom to top. If the window is gone the list is empty and *parent is left
// untouched, so callers set it to None beforehand.
std::vector<Window> childrenOf(Display* display, Window window, Window* parent = nullptr)
{
    Window root, up;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    if (XQueryTree(display, window, &root, &up, &children, &count)) {
        // With no children the pointer is null and the count 0, which makes an empty range.
        out.assign(children, children + count);
        if (children)
            XFree(children);
        if (parent)
            *parent = up;
    }
    return out;
}

bool hasProperty(Display* display, Window window, Atom property)
{
    Atom type = None;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    // A requested length of 0 fetches no data: the type alone tells whether the property exists,
    // even when it is empty.
    const bool found = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type,
                                          &format, &items, &after, &data) == Success &&
                       type != None;
    if (data)
        XFree(data);
    return found;
}

// The program's window inside a window manager's frame: the descendant that carries WM_STATE.
Window clientInside(Display* display, Window frame, Atom wmState, int depth = 0)
{
    // The window itself is tested first, so one that the manager left unframed is its own client.
    if (hasProperty(display, frame, wmState))
        return frame;
    // The frame is depth 0. Windows at depth 4 are still tested above, but their children are not
    // searched.
    if (depth > 3)
        return None;
    for (Window child : childrenOf(display, frame))
        if (Window client = clientInside(display, child, wmState, depth + 1))
            return client;
    return None;
}

// Reads at most 1024 four-byte units of _NET_WM_NAME, and only in UTF-8; without such a property
// the title is empty.
QString titleOf(Display* display, Window window)
{
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    QString title;
    if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &items, &after,
                           &data) == Success &&
        data != nullptr)
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(items));
    if (data)
        XFree(data);
    return title;
}

} // namespace

std::vector<XSession::ClientWindow> XSession::clientWindows()
{
    std::vector<ClientWindow> windows;
    const Atom wmState = XInternAtom(m_display, "WM_STATE", False);
    for (Window top : childrenOf(m_display, DefaultRootWindow(m_display))) {
        XWindowAttributes a;
        // Drops windows that vanished, are not viewable, only take input or are at most 8 pixels
        // wide.
        if (!XGetWindowAttributes(m_display, top, &a) || a.map_state != IsViewable ||
            a.c_class != InputOutput || a.width <= 8)
            continue;
        Window client = top;
        // Popups bypass the window manager and get no frame, so they stand for themselves, as does
        // every window when no manager runs.
        if (managed() && !a.override_redirect)
            client = clientInside(m_display, top, wmState);
        if (client == None)
            continue; // the manager's own windows
        ClientWindow w;
        w.id = client;
        w.title = titleOf(m_display, client);
        w.popup = a.override_redirect;
        // Where the window is on the screen, frame or not.
        XWindowAttributes c;
        Window child;
        // The client's own corner is translated to root coordinates: inside a frame at (100,50)
        // with a border of 1 and a title bar of 20 it is at (101,70).
        if (XGetWindowAttributes(m_display, client, &c) &&
            XTranslateCoordinates(m_display, client, DefaultRootWindow(m_display), 0, 0, &w.x, &w.y,
                                  &child)) {
            w.width = c.width;
            w.height = c.height;
        }
        windows.push_back(w);
    }
    return windows;
}

XSession::ClientWindow XSession::focusedWindow()
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    const Window root = DefaultRootWindow(m_display);
    if (focus == None || focus == PointerRoot || focus == root)
        return {};
    // Taken once, so every step of the walk compares with the same list.
    const std::vector<ClientWindow> windows = clientWindows();
    // The focus may be on the client window or on a window inside it.
    for (Window w = focus; w != None && w != root;) {
        for (const ClientWindow& c : windows)
            if (c.id == w)
                return c;
        Window parent = None;
        // If the window has gone, parent stays None, the loop ends and the result is an empty
        // ClientWindow.
        childrenOf(m_display, w, &parent);
        w = parent;
    }
    return {};
}

// Qt marks a menu's window as a menu only the first time it is shown: any popup stands for it (the
// tests never rest the pointer, so no tooltip comes up).
bool XSession::menuOpen()
{
    for (const ClientWindow& w : clientWindows())
        if (w.popup)
            return true;
    return false;
}

namespace {

void writeBmp(const QString& path, std::uint32_t colour)
{
    owl::Image image;
    image.width = 60;
    image.height = 45;
    // One solid colour of 60 x 45 = 2700 pixels, so a single pixel on the screen is enough to
    // recognise the image.
    image.rgb.assign(static_cast<std::size_t>(image.width * image.height), colour);
    const owl::BmpEncodeResult bmp = owl::encodeBmp(image, {});
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(reinterpret_cast<const char*>(bmp.bytes.data()), static_cast<qint64>(bmp.bytes.size()));
}

// The file is opened without text translation, so the CR LF line ends of the INI texts are written
// as given.
void writeText(const QString& path, const std::string& text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.data(), static_cast<qint64>(text.size()));
}

} // namespace

ProgramFolderCopy::ProgramFolderCopy(const std::string& settingsIni, bool withDefaults)
{
    const QDir root(m_dir.path());
    root.mkpath(QStringLiteral("COND/DEFAULT"));
    root.mkpath(QStringLiteral("MASKDATA"));
    root.mkpath(QStringLiteral("RUN"));
    // The program gets this folder as XDG_RUNTIME_DIR, which has to be accessible to its owner
    // alone.
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The macro has to be a string literal, as it is joined to the file name at compile time.
    QFile::copy(QStringLiteral(OWLWATCH_PROGRAM_DIR "/owlwatch"), executable());
    QFile::setPermissions(executable(), QFile::permissions(executable()) | QFile::ExeOwner);
    for (int g = 0; g < 4; ++g)
        for (int v = 0; v < 4; ++v) {
            // The first digit of the name picks the colour: DEFAULT10.BMP gets kOther and
            // DEFAULT23.BMP kTarget, while groups 0 and 3 are blank. startOneCellRunInWeston()
            // looks for these colours on the screen.
            const std::uint32_t colour = g == 1 ? kOther : g == 2 ? kTarget : kBlank;
            writeBmp(path(QStringLiteral("COND/DEFAULT%1%2.BMP").arg(g).arg(v)), colour);
        }
    // With empty settings no file is written, which lets a test start the program without one.
    if (!settingsIni.empty())
        writeText(path(QStringLiteral("COND/OWLSTEST.INI")), settingsIni);
    if (withDefaults) {
        writeText(path(QStringLiteral("COND/DEFAULT/OWLSTEST.INI")),
                  "[INITIAL]\r\nLanguage=1\r\n[SYSTEM]\r\nRefCount=0\r\n");
        writeText(path(QStringLiteral("COND/DEFAULT/PATIENT.INF")), "[BASE]\r\nID=000-0001\r\n");
    }
}

// A file that is missing or cannot be read gives an empty string.
std::string ProgramFolderCopy::read(const QString& relative) const
{
    std::ifstream in(path(relative).toStdString(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool ProgramFolderCopy::write(const QString& relative, const std::string& text) const
{
    QFile file(path(relative));
    // Replaces the former content, and a write that stores fewer bytes than asked counts as
    // failed.
    return file.open(QIODevice::WriteOnly) &&
           file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

QStringList ProgramFolderCopy::resultFiles() const
{
    QStringList files;
    // Looks at files directly in MASKDATA and accepts the ending in either case; the result holds
    // full paths.
    for (const QString& name : QDir(path(QStringLiteral("MASKDATA"))).entryList(QDir::Files))
        if (name.endsWith(QStringLiteral(".OWL"), Qt::CaseInsensitive))
            files << path(QStringLiteral("MASKDATA/") + name);
    return files;
}

namespace {

QProcessEnvironment programEnvironment(const ProgramFolderCopy& folder, const XSession& x)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.displayName());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("TZ"), QStringLiteral("Asia/Tokyo"));
    // The program does not inherit the session bus of the desktop the tests run on.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.runtimeDir());
    return env;
}

} // namespace

ProgramProcess::ProgramProcess(const ProgramFolderCopy& folder, const XSession& x,
                               const QStringList& arguments, std::uint64_t addressSpaceBytes)
    : ProgramProcess(folder, programEnvironment(folder, x), arguments, addressSpaceBytes)
{
}

ProgramProcess::ProgramProcess(const ProgramFolderCopy& folder, const QProcessEnvironment& env,
                               const QStringList& arguments, std::uint64_t addressSpaceBytes)
{
    m_process.setProcessEnvironment(env);
    // Runs in the child before exec. The nice value is captured in the parent, and setting it
    // undoes the raised priority that the child inherited from the test thread.
    m_process.setChildProcessModifier([addressSpaceBytes, nice = startingNice()] {
        ::setpriority(PRIO_PROCESS, 0, nice);
        // 0 means no limit. Otherwise the soft and the hard limit are equal, so the program cannot
        // raise its own without privilege.
        if (addressSpaceBytes != 0) {
            const rlimit limit{addressSpaceBytes, addressSpaceBytes};
            ::setrlimit(RLIMIT_AS, &limit);
        }
    });
    m_process.setWorkingDirectory(folder.root());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // The program's own output, for looking into a failure.
    if (const QString log = qEnvironmentVariable("OWLWATCH_E2E_LOG"); !log.isEmpty())
        m_process.setStandardOutputFile(log, QIODevice::Append);
    m_process.start(folder.executable(), arguments);
    // A failed start is not reported here; it shows in the checks that follow.
    m_process.waitForStarted(5000);
}

ProgramProcess::~ProgramProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Asks first and kills after 3 s; the last wait collects the process before QProcess is
        // destroyed.
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
}

// Returns -1 when no exit was seen within the time; exit codes themselves start at 0.
int ProgramProcess::waitForExit(int ms)
{
    if (!m_process.waitForFinished(ms))
        return -1;
    return m_process.exitCode();
}

QString ProgramProcess::output()
{
    // Reading consumes the output, so a second call returns only what came since. With
    // OWLWATCH_E2E_LOG set the output goes to that file and this stays empty.
    return QString::fromLocal8Bit(m_process.readAll());
}

// Sleeps between checks without running an event loop, so a condition has to fetch its state
// itself. The time limit does not interrupt a condition that is slow to return.
bool waitFor(const std::function<bool()>& condition, int timeoutMs, int stepMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (condition())
            return true;
        QThread::msleep(static_cast<unsigned long>(stepMs));
    }
    // One last check covers a change during the final sleep, and with a timeout of 0 it is the
    // only one.
    return condition();
}

// Keys become "section/key": "ID=000-0001" under [BASE] is stored as "BASE/ID" with the value
// "000-0001". Spaces are kept, and entries before the first section are dropped.
std::map<std::string, std::string> parseIni(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > 1 && line.front() == '[') {
            // For "[BASE]" the bracket is at 5, so four characters are taken from position 1.
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        // The first equals sign splits the line, so a value may contain more of them.
        const auto eq = line.find('=');
        if (eq != std::string::npos && !section.empty()) {
            const std::string key = section + "/" + line.substr(0, eq);
            // The first of several equal keys wins.
            if (!values.count(key))
                values[key] = line.substr(eq + 1);
        }
    }
    return values;
}

} // namespace owle2e
