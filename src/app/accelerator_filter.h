#pragma once

#include "app/command.h"

#include <QObject>

#include <cstdint>
#include <functional>

class QKeyEvent;

namespace owl {

// The key table of the main window, applied to every window of the program: Space, Esc, Page Up,
// Page Down, Delete and Insert without modifiers become main-window commands whatever window has the
// keyboard, so the subject's space press reaches the run from the full-screen stimulus window too.
// A modal dialog or an open menu keeps its keys (Space presses the focused button, Esc closes the
// menu, as users expect).
class AcceleratorFilter : public QObject {
    Q_OBJECT
public:
    // The handler gets the command and the key event's own time stamp (ms, as the event gives it).
    using Handler = std::function<void(Command, std::uint64_t eventTimestamp)>;

    explicit AcceleratorFilter(Handler handler, QObject* parent = nullptr);

    // The command a key press stands for, if any.
    static bool commandFor(const QKeyEvent& event, Command* command);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler m_handler;
};

} // namespace owl
