/*
 * Tidies up after an earlier run that was cut short: it clears temporary files from two folders,
 * recovers journals from the mask folder and words the outcome for the examiner. The text comes
 * back whether or not the dialog is shown, and is empty when recoverJournals() found nothing, even
 * if temporary files were removed.
 */
#include "app/startup_recovery.h"

#include "results/run_recovery.h"
#include "settings/program_folder.h"
#include "settings/temp_debris.h"

#include "wintools/modal_runner.h"

#include <QMessageBox>

namespace owl {

QString StartupRecovery::run(const ProgramFolder& folder, QWidget* parent, bool showDialog)
{
    removeTemporaryDebris(folder.maskFolder(), {".OWL"});
    removeTemporaryDebris(folder.conditionFolder(), {"OWLSTEST.INI", "PATIENT.INF"});
    const std::vector<JournalRecovery> recoveries = recoverJournals(folder.maskFolder());
    if (recoveries.empty())
        return {};
    const QString text = QString::fromStdString(recoveryText(recoveries));
    // One run that was not recovered, say one of three, is enough to turn the dialog from
    // information into a warning.
    bool allSaved = true;
    for (const JournalRecovery& r : recoveries)
        allSaved = allSaved && r.outcome == RecoveryOutcome::Recovered;
    if (showDialog) {
        QMessageBox box(allSaved ? QMessageBox::Information : QMessageBox::Warning,
                        QStringLiteral("前回の検査の記録"), text, QMessageBox::Ok, parent);
        box.setObjectName(QStringLiteral("recoveryDialog"));
        ModalRunner::runDialogBox(box);
    }
    return text;
}

} // namespace owl
