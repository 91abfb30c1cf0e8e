#include "app/app_dialogs.h"

#include "dialogs/free_condition_dialog.h"
#include "dialogs/program_box.h"
#include "dialogs/site_dialog.h"
#include "dialogs/subject_dialog.h"
#include "dialogs/support_info_dialog.h"
#include "settings/app_state.h"
#include "settings/settings_store.h"
#include "wintools/dialog_placement.h"

#include <QMessageBox>

namespace owl {

QWidget* AppDialogs::createSplashBox(QWidget* owner, int measType)
{
    return ProgramBox::showSplash(measType, owner);
}

void AppDialogs::centerOver(QWidget& window, const QWidget& reference)
{
    DialogPlacement::centerOverWindow(window, reference);
}

int AppDialogs::runSubjectDialog(QWidget* owner, AppState& state)
{
    return SubjectDialog::open(state, state.KanaMode != 0, owner);
}

void AppDialogs::runTestSiteDialog(QWidget* owner, AppState& state)
{
    SiteDialog::open(state, owner);
}

void AppDialogs::runAboutBox(QWidget* owner, int measType)
{
    ProgramBox::runAbout(measType, owner);
}

bool AppDialogs::runFreeConditionDialog(QWidget* owner, AppState& state, std::vector<std::string>* notes)
{
    const auto save = [&state, notes](const TaskConditions& edited) -> std::vector<std::string> {
        // Saving would seem to succeed and keep nothing: the examiner is told instead.
        if (isReadOnlyFile(state.SettingsPath))
            return {"設定ファイルが読み取り専用のため、条件を保存できません。条件は変わっていません。"
                    "保存するには、設定ファイルへの書き込みを許可してください: " +
                    state.SettingsPath};
        const TaskConditions before = state.Conditions;
        state.Conditions = edited;
        const SettingsSaveResult saved = saveSettings(state);
        if (!saved.settings.ok) {
            // Not in force until it is on disk: the dialog keeps the values and says why.
            state.Conditions = before;
            return saved.messages;
        }
        if (notes)
            *notes = saved.messages;
        return {};
    };
    return FreeConditionDialog::open(state.Conditions, save, owner) == FreeConditionDialog::kSaved;
}

int AppDialogs::runNoSupportDialog(QWidget* owner)
{
    return SupportInfoDialog::run(owner);
}

} // namespace owl

namespace owl {

void AppDialogs::showNotice(QWidget* owner, const QString& text)
{
    // On the heap because open() returns at once; WA_DeleteOnClose frees it. Having owner as the
    // connection's context drops the lambda if the owner is destroyed first.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("確認"), text, QMessageBox::Ok, owner);
    box->setObjectName(QStringLiteral("notice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Without a window manager nothing else gives the keyboard back to the window under the box.
    if (owner)
        QObject::connect(box, &QMessageBox::finished, owner, [owner] { owner->activateWindow(); });
    box->open();
}

} // namespace owl
