#pragma once

#include <string>
#include <vector>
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
    // "自由条件の設定": true when the examiner saved. The conditions in force become the edited free
    // condition only once the settings file holds them; `notes` gets any other file's write failure.
    static bool runFreeConditionDialog(QWidget* owner, AppState& state, std::vector<std::string>* notes);
    // A warning over the owner that does not hold up the program; it closes with its OK button.
    static void showNotice(QWidget* owner, const QString& text);
};

} // namespace owl
