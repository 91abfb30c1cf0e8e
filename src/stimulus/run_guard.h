#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>

class QWidget;

namespace owl {

struct TaskConditions;

// Why a run's window stopped being what the subject sees.
enum class WindowLoss {
    Closed,  // a close request reached it (window close box, window manager, another client)
    Hidden,  // it was unmapped, minimised or hidden
    Covered, // another window lay over it for longer than one presentation
};

// Watches the stimulus window while its run exists and says when the subject can no longer see it,
// so that the run ends as Esc ends it instead of scoring figures nobody saw. It also keeps the window
// above the program's own windows: when one of them comes up during the run, the stimulus window is
// raised over it again.
//
// What it learns from the window system: close requests (the window's close event, which it refuses),
// hiding (Qt's hide event, an X UnmapNotify, minimising) at once, and covering from X VisibilityNotify
// (partly or fully obscured), which ends the run only when it lasts longer than the grace time. A
// compositing window manager reports every window as unobscured, so there covering is not seen.
class RunGuard : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // graceMs: how long the window may be covered before the run ends.
    RunGuard(QWidget& window, int graceMs, QObject* parent = nullptr);
    ~RunGuard() override;

    // The longest onset-to-onset time of the conditions: covering shorter than this may hide no figure.
    static int graceFor(const TaskConditions& conditions);

    // The run has ended: nothing more is reported and the window may close and hide.
    void disarm();
    bool armed() const { return m_armed; }
    bool coverPending() const { return m_coverTimer.isActive(); }

    // What the window system said, also the seam for tests.
    void closeRequested();
    void hidden();
    void setObscured(bool obscured);
    // Another of the program's top-level windows has been shown.
    void otherWindowShown();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    // Emitted once, while armed.
    void lost(owl::WindowLoss why);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report(WindowLoss why);
    void watchVisibility();

    QPointer<QWidget> m_window;
    QTimer m_coverTimer;
    std::uint32_t m_windowId = 0;
    bool m_armed = true;
    bool m_mapped = false; // hiding counts only once the window has been on the screen
};

} // namespace owl
