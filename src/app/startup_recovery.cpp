/*
 * Clears up after a process that ended too early and tells the examiner what became of its runs.
 * run() goes in a fixed order: temporary files, then timing summaries, then the journals, whose
 * outcomes become one text. That text goes back to the caller and, if wanted, into the box that
 * buildDialog() lays out. The two name tests are handed to the removal step, one for each folder.
 */
#include "app/startup_recovery.h"

#include "results/result_file_name.h"
#include "results/run_recovery.h"
#include "results/run_timing_check.h"
#include "settings/program_folder.h"
#include "settings/temp_debris.h"

#include "wintools/modal_runner.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <strings.h>

namespace owl {

namespace {

bool isSettingsFileName(std::string_view name)
{
    // Lengths are compared first, because a string_view need not end in a NUL and strncasecmp
    // alone would accept a mere prefix. "patient.inf" passes; "PATIENT.IN" has 10 characters, not
    // 11, and fails.
    for (const char* own : {"OWLSTEST.INI", "PATIENT.INF"})
        if (name.size() == std::char_traits<char>::length(own) &&
            ::strncasecmp(name.data(), own, name.size()) == 0)
            return true;
    return false;
}

bool isResultFileName(std::string_view name)
{
    return parseResultFileName(name).has_value();
}

} // namespace

void StartupRecovery::buildDialog(QDialog& dialog, const QString& text, bool allSaved)
{
    dialog.setObjectName(QStringLiteral("recoveryDialog"));
    dialog.setWindowTitle(QStringLiteral("前回の検査の記録"));
    auto* icon = new QLabel(&dialog);
    const QStyle::StandardPixmap kind =
        allSaved ? QStyle::SP_MessageBoxInformation : QStyle::SP_MessageBoxWarning;
    icon->setPixmap(dialog.style()->standardIcon(kind).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("recoveryText"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* scroll = new QScrollArea(&dialog);
    scroll->setObjectName(QStringLiteral("recoveryList"));
    scroll->setWidget(label);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog] { dialog.done(1); });
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(scroll, 1);
    auto* outer = new QVBoxLayout(&dialog);
    outer->addLayout(row, 1);
    outer->addWidget(buttons);

    // As tall as the text needs, but never taller than two thirds of the screen.
    const QScreen* screen = dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // With 1024 pixels available the scroll area gets min(560, 984) = 560 and the label 536; with
    // 500 they get 460 and 436.
    const int width = std::min(560, available.width() - 40);
    label->setFixedWidth(width - 24);
    // A word-wrapped label's height depends on its width, so the width must be fixed before this
    // call.
    const int wanted = label->heightForWidth(label->width());
    scroll->setMinimumWidth(width);
    // Of 768 available pixels the list claims at most 512: a 900-pixel text gets 512 and scrolls,
    // a 200-pixel one gets 200.
    scroll->setMinimumHeight(std::min(wanted, available.height() * 2 / 3));
}

QString StartupRecovery::run(const ProgramFolder& folder, QWidget* parent, bool showDialog,
                             const timespec* lockedAt)
{
    // Without a lock time this whole block is skipped, yet the journals below are still handled.
    if (lockedAt != nullptr) {
        removeTemporaryDebris(folder.maskFolder(), isResultFileName, *lockedAt);
        removeTemporaryDebris(folder.conditionFolder(), isSettingsFileName, *lockedAt);
        // Before the journals: a summary finished here is not written again from one.
        settleTimingSummaryDebris(folder.maskFolder(), *lockedAt);
    }
    const std::vector<JournalRecovery> recoveries = recoverJournals(folder.maskFolder());
    if (recoveries.empty())
        return {};
    const QString text = QString::fromStdString(recoveryText(recoveries));
    // One run with any other outcome turns the icon into a warning. The list is not empty here, so
    // all_of cannot be true merely for want of entries.
    const bool allSaved = std::all_of(recoveries.begin(), recoveries.end(), [](const JournalRecovery& r) {
        return r.outcome == RecoveryOutcome::Recovered || r.outcome == RecoveryOutcome::AlreadySaved;
    });
    if (showDialog) {
        QDialog box(parent);
        buildDialog(box, text, allSaved);
        ModalRunner::runDialogBox(box);
    }
    return text;
}

} // namespace owl
