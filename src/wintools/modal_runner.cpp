#include "wintools/modal_runner.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <deque>

namespace owl {

namespace {

std::deque<ModalRunner::Action>& actions()
{
    static std::deque<ModalRunner::Action> queue;
    return queue;
}

} // namespace

int ModalRunner::runDialogBox(QDialog& dialog)
{
    if (!actions().empty()) {
        Action action = std::move(actions().front());
        actions().pop_front();
        QPointer<QDialog> guard(&dialog);
        QTimer::singleShot(0, &dialog, [guard, action = std::move(action)] {
            if (!guard)
                return;
            action(*guard);
            if (guard && guard->isVisible())
                guard->done(0);
        });
    }
    const int result = dialog.exec();
    // With no window manager nothing else gives the keyboard back: the focus falls to the root window
    // and the next key, a person's too, reaches no window.
    // The dialog under it (a nested dialog's owner) or the main window takes it.
    QWidget* owner = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    QWidget* modal = QApplication::activeModalWidget();
    if (owner && owner->isVisible() && (!modal || modal == owner))
        owner->activateWindow();
    return result;
}

void ModalRunner::runAboutBox(QDialog& dialog)
{
    runDialogBox(dialog);
}

void ModalRunner::queueTestAction(Action action)
{
    actions().push_back(std::move(action));
}

void ModalRunner::clearTestActions()
{
    actions().clear();
}

bool ModalRunner::hasTestActions()
{
    return !actions().empty();
}

} // namespace owl
