#include "app/accelerator_filter.h"

#include "dialogs/manual_browser.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace owl {

AcceleratorFilter::AcceleratorFilter(Handler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
}

bool AcceleratorFilter::commandFor(const QKeyEvent& event, Command* command)
{
    // The keypad flag is not a modifier the user holds; every other modifier makes it another key.
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (event.key()) {
    case Qt::Key_Space:
        *command = Command::Press;
        return true;
    case Qt::Key_Escape:
        *command = Command::EndRun;
        return true;
    case Qt::Key_PageUp:
        *command = Command::PageUp;
        return true;
    case Qt::Key_PageDown:
        *command = Command::PageDown;
        return true;
    case Qt::Key_Delete:
        *command = Command::Delete;
        return true;
    case Qt::Key_Insert:
        *command = Command::Insert;
        return true;
    default:
        return false;
    }
}

bool AcceleratorFilter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    // A modal dialog or an open menu keeps its keys (Esc closes the menu, Space presses a button).
    if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr)
        return QObject::eventFilter(watched, event);
    // The manual keeps its keys while it is the active window: Esc closes it, the page keys page it.
    if (qobject_cast<ManualBrowser*>(QApplication::activeWindow()) != nullptr)
        return QObject::eventFilter(watched, event);
    // A key reaches the top-level window first and its focus widget after; act on the first sight only.
    if (!watched->isWindowType() && !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    Command command;
    if (!commandFor(*key, &command))
        return QObject::eventFilter(watched, event);
    if (type == QEvent::ShortcutOverride) {
        // Keeps a focused line edit or button from taking the key as its own.
        event->accept();
        return true;
    }
    if (m_handler)
        m_handler(command, key->timestamp());
    return true;
}

} // namespace owl
