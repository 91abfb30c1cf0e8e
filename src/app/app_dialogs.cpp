#include "app/app_dialogs.h"

#include "dialogs/subject_dialog.h"
#include "settings/app_state.h"
#include "wintools/dialog_placement.h"

namespace owl {

QWidget* AppDialogs::createSplashBox(QWidget*, int)
{
    return nullptr;
}

void AppDialogs::centerOver(QWidget& window, const QWidget& reference)
{
    DialogPlacement::centerOverWindow(window, reference);
}

int AppDialogs::runSubjectDialog(QWidget* owner, AppState& state)
{
    return SubjectDialog::open(state, state.KanaMode != 0, owner);
}

void AppDialogs::runTestSiteDialog(QWidget*, AppState&) {}

void AppDialogs::runAboutBox(QWidget*, int) {}

int AppDialogs::runNoSupportDialog(QWidget*)
{
    return 2;
}

} // namespace owl
