#pragma once

class QString;
class QWidget;

namespace owl {

struct AppState;

// The dialogs the main window opens, in one place so the window's code reads as its commands.
class AppDialogs {
public:
    // The modeless splash box of the edition, shown at once; null when it cannot be made.
    static QWidget* createSplashBox(QWidget* owner, int measType);
    static void centerOver(QWidget& window, const QWidget& reference);
    // The subject dialog: 1 start, 6 practice, 2 cancel.
    static int runSubjectDialog(QWidget* owner, AppState& state);
    static void runTestSiteDialog(QWidget* owner, AppState& state);
    static void runAboutBox(QWidget* owner, int measType);
    // Dialog 112, shown when no support page is set: 1 OK, anything else cancel.
    static int runNoSupportDialog(QWidget* owner);
    // A warning over the owner that does not hold up the program; it closes with its OK button.
    static void showNotice(QWidget* owner, const QString& text);
};

} // namespace owl
