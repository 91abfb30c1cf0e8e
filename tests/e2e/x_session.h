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
    // The number of mapped top-level windows (the program's windows, with no window manager).
    int mappedWindows();
    // The titles (_NET_WM_NAME, UTF-8) of the mapped top-level windows.
    QStringList windowTitles();
    // The mapped top-level windows from the bottom of the stacking order to the top.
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

private:
    QProcess m_server;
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

// Waits up to 10 s for the program's first window, then half a second more for it to take keys.
bool mainWindowShown(XSession& x);
// Alt+F opens the main window's File menu; item is the accelerator key of the command in it.
void openMenuItem(XSession& x, unsigned long item);
// In the open subject dialog: the start button, reached with the keyboard, pressed.
void pressSubjectDialogStart(XSession& x);

// Values of a simple INI text: "SECTION/Key" -> value.
std::map<std::string, std::string> parseIni(const std::string& text);

} // namespace owle2e

namespace owle2e {
// From the main window through the subject dialog to a started run on a one-cell task whose image
// set is the folder copy's: true once the first presentation's blank grid is up.
bool startOneCellRun(XSession& x);
} // namespace owle2e
