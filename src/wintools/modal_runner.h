#pragma once

#include <functional>

class QDialog;

namespace owl {

// Runs dialogs modally and returns the id of the button that closed them (1 OK or start, 2 cancel,
// 6 practice; the dialogs close themselves with done(id)).
//
// Tests queue actions: each run takes the oldest queued action and calls it once the dialog's own
// event loop is running, so the dialog is driven exactly as a user would drive it. A dialog that the
// action leaves open is closed with 0, so a faulty test fails instead of hanging.
class ModalRunner {
public:
    using Action = std::function<void(QDialog&)>;

    static int runDialogBox(QDialog& dialog);
    // An about box: modal, its result is of no interest.
    static void runAboutBox(QDialog& dialog);

    static void queueTestAction(Action action);
    static void clearTestActions();
    static bool hasTestActions();
};

} // namespace owl
