#pragma once

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct _XDisplay;

namespace owle2e {

// An Xvfb server of its own for one test, and an X client that injects keys with XTest and reads
// the screen back.
class XSession {
public:
    XSession(int width = 1280, int height = 1024);
    ~XSession();
    bool ok() const { return m_display != nullptr; }
    QString displayName() const { return m_name; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    qint64 serverPid() const { return m_server.processId(); }
    // Ends the X server at once (SIGKILL), as a display that is lost; this client leaves it first.
    void killServer();

    // Press and release a key (an X keysym), optionally with a modifier keysym held.
    void key(unsigned long keysym, unsigned long modifier = 0);
    void keyDown(unsigned long keysym);
    void keyUp(unsigned long keysym);
    // With no window manager, keys go to the window under the pointer when no window has the focus.
    void movePointer(int x, int y);
    QImage grab();
    // One pixel, fast enough to poll.
    std::uint32_t pixel(int x, int y);
    // A column of pixels (x, 0 .. height-1) in one request.
    std::vector<std::uint32_t> column(int x);
    // The number of mapped windows of the program, popups (an open menu) included; under a window
    // manager the windows inside its frames.
    int mappedWindows();
    // The titles (_NET_WM_NAME, UTF-8) of those windows.
    QStringList windowTitles();
    // A mapped window's title contains the text.
    bool showsTitle(const QString& part);
    // The same windows from the bottom of the stacking order to the top.
    struct WindowInfo {
        unsigned long id = 0;
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::vector<WindowInfo> stackedWindows();
    // Asks a window to close as a window manager's close box does (WM_DELETE_WINDOW).
    void requestClose(unsigned long window);
    // A plain window of this client's own, mapped on top of the others.
    unsigned long mapWindow(int x, int y, int width, int height);
    // Unmaps any window, as another client (or a window manager) can.
    void unmap(unsigned long window);

    // A window of the program as the user sees it: a top-level window, or under a window manager the
    // program's window inside the manager's frame. Menus and other popups are override-redirect.
    struct ClientWindow {
        unsigned long id = 0;
        QString title; // _NET_WM_NAME, UTF-8
        int x = 0, y = 0, width = 0, height = 0;
        bool popup = false;
    };
    // The viewable client windows, bottom of the stacking order first.
    std::vector<ClientWindow> clientWindows();
    // The client window that holds the X input focus; id 0 when none does (focus on the root or
    // following the pointer).
    ClientWindow focusedWindow();
    // A popup menu is mapped (any override-redirect window counts).
    bool menuOpen();
    // True when the session runs a window manager: the one OWLWATCH_E2E_WM names (openbox), started
    // with the server.
    bool managed() const { return m_managed; }

private:
    bool startManager(const QString& program);

    QProcess m_server;
    QProcess m_manager;
    bool m_managed = false;
    QString m_name;
    _XDisplay* m_display = nullptr;
    int m_width;
    int m_height;
};

// A program folder in a temporary directory: the owlwatch executable beside COND/ with a settings
// file and a solid-colour image set (blank navy, other green, target red), so screens can be read.
class ProgramFolderCopy {
public:
    static constexpr std::uint32_t kBlank = 0x000080;
    static constexpr std::uint32_t kOther = 0x00a000;
    static constexpr std::uint32_t kTarget = 0xc80000;

    // settingsIni: the settings file's content, or empty for none (the default copy is then used).
    explicit ProgramFolderCopy(const std::string& settingsIni, bool withDefaults = true);
    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    QString executable() const { return path(QStringLiteral("owlwatch")); }
    // The program's $XDG_RUNTIME_DIR (a 0700 folder of its own), where its single-instance lock lives.
    QString runtimeDir() const { return path(QStringLiteral("RUN")); }
    std::string read(const QString& relative) const;
    // Writes text to the file (created or replaced); false when that fails.
    bool write(const QString& relative, const std::string& text) const;
    QStringList resultFiles() const;

private:
    QTemporaryDir m_dir;
};

// The real program running on a session's display.
class ProgramProcess {
public:
    // addressSpaceBytes: when not 0, the program's address-space limit (as ulimit -v sets it).
    ProgramProcess(const ProgramFolderCopy& folder, const XSession& x, const QStringList& arguments = {},
                   std::uint64_t addressSpaceBytes = 0);
    // The program with an environment of the caller's making (another kind of session).
    ProgramProcess(const ProgramFolderCopy& folder, const QProcessEnvironment& env,
                   const QStringList& arguments = {}, std::uint64_t addressSpaceBytes = 0);
    ~ProgramProcess();
    QProcess& process() { return m_process; }
    bool running() const { return m_process.state() == QProcess::Running; }
    // Waits for the program to end; returns its exit code, or -1 when it did not end in time.
    int waitForExit(int ms);
    QString output();

private:
    QProcess m_process;
};

// Polls until the condition holds or the time runs out.
bool waitFor(const std::function<bool()>& condition, int timeoutMs, int stepMs = 50);

// How long one step of a test may take to show its result on a busy machine (a window mapped, the
// keyboard given to it, a menu open). A step that takes longer fails the test.
constexpr int kStepTimeoutMs = 20000;

// Which window a key is meant for.
struct WindowMatch {
    QString description;
    std::function<bool(const XSession::ClientWindow&, XSession&)> matches;

    // A window whose title contains the text.
    static WindowMatch titled(const QString& part);
    // The program's main window, whatever file it shows.
    static WindowMatch mainWindow();
    // The run's window: it covers the whole screen.
    static WindowMatch fullScreen();
    // The window on top that is neither the main window nor a popup: the dialog that was opened last.
    static WindowMatch topDialog();
};

// One key, optionally with a modifier held: {XK_Tab}, {XK_f, XK_Alt_L}.
struct Key {
    Key(unsigned long k, unsigned long m = 0) : keysym(k), modifier(m) {}
    unsigned long keysym;
    unsigned long modifier;
};

// Where a step that timed out is reported: stderr unless set; the e2e tests make it a test failure.
void setStepFailureReporter(std::function<void(const std::string&)> report);

// Waits until a window that matches is mapped, viewable and holds the X input focus; when that does
// not happen within timeoutMs the test fails, with the windows and the focus in the message.
bool waitForKeyboard(XSession& x, const WindowMatch& target, int timeoutMs = kStepTimeoutMs);
// Sends each key once the window that matches holds the keyboard (it is waited for before every key,
// as a key can move the focus). Returns false, the test failed, when it never did.
bool sendKeysTo(XSession& x, const WindowMatch& target, const std::vector<Key>& keys);
// For a robot that answers a run: the key is sent once the window holds the keyboard. When the
// window has gone instead (the run ended meanwhile), nothing is sent and false is returned without a
// failure; a window that is there and never takes the keyboard fails the test.
bool sendKeyWhileShown(XSession& x, const WindowMatch& target, const Key& key);
// Waits for a popup menu to be open (and the window under it to hold the keyboard, which hands the
// menu its keys) within the step timeout; fails the test otherwise.
bool waitForMenu(XSession& x, const WindowMatch& owner);

// Waits for the program's main window to be mapped (it may be under a dialog) within the step
// timeout; fails the test otherwise.
bool mainWindowShown(XSession& x);
// Alt+F, once the main window holds the keyboard, and the wait for the File menu to open. As the
// program takes its events in order, an open menu also means every command before it has been
// carried out: a command that should have opened a window has done so by then.
bool openFileMenu(XSession& x);
// The same for the menu with the accelerator key menuKey (XK_h: the help menu).
bool openMenu(XSession& x, unsigned long menuKey);
// In the open menu: the command's accelerator key, and the wait for the menu to close.
bool chooseMenuItem(XSession& x, unsigned long item);
// The two above: the File menu's command with the accelerator key item. Fails the test when a step
// does not happen, and returns whether every step did.
bool openMenuItem(XSession& x, unsigned long item);
// In the open subject dialog: the start button, reached with the keyboard, pressed.
bool pressSubjectDialogStart(XSession& x);

// Values of a simple INI text: "SECTION/Key" -> value.
std::map<std::string, std::string> parseIni(const std::string& text);

} // namespace owle2e

namespace owle2e {
// From the main window through the subject dialog to a started run on a one-cell task whose image
// set is the folder copy's: true once the first presentation's blank grid is up.
bool startOneCellRun(XSession& x);
} // namespace owle2e
