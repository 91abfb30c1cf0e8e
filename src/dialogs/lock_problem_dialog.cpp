/*
 * Asks whether to start although the start-up lock cannot be used, showing the caller's reason and
 * a warning that depends on whether another copy holds the lock. run() builds the dialog on the
 * stack and returns the answer of the modal run. Both buttons end through done() with their own
 * number, and reject() is turned into the quit answer.
 */
#include "dialogs/lock_problem_dialog.h"

#include "wintools/dialog_placement.h"
#include "wintools/modal_runner.h"
#include "wintools/tool_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace owl {

LockProblemDialog::LockProblemDialog(const QString& problem, bool anotherCopy, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("LockProblem"));
    setWindowTitle(QStringLiteral("みみずくの起動"));
    setFont(ToolFonts::font(ToolFonts::kFontSmall));

    auto* why = new QLabel(problem, this);
    why->setObjectName(QStringLiteral("problem"));
    why->setWordWrap(true);
    why->setMinimumWidth(420);
    auto* risk = new QLabel(
        anotherCopy ? QStringLiteral("このまま起動すると、二つのみみずくが同じファイルを使います。")
                    : QStringLiteral("このまま起動すると、二つ目のみみずくが起動しても止められません。"),
        this);
    risk->setWordWrap(true);
    auto* start = new QPushButton(QStringLiteral("このまま起動する"), this);
    // The object name is the button's answer in decimal, so it changes with the constant.
    start->setObjectName(QString::number(kStart));
    auto* quit = new QPushButton(QStringLiteral("終了する"), this);
    quit->setObjectName(QString::number(kQuit));
    (anotherCopy ? quit : start)->setDefault(true);
    (anotherCopy ? start : quit)->setAutoDefault(false);
    connect(start, &QPushButton::clicked, this, [this] { done(kStart); });
    connect(quit, &QPushButton::clicked, this, [this] { done(kQuit); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(start);
    buttons->addWidget(quit);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 12);
    outer->addWidget(why);
    outer->addWidget(risk);
    outer->addSpacing(8);
    outer->addLayout(buttons);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    DialogPlacement::centerDialog(*this);
}

int LockProblemDialog::run(const QString& problem, bool anotherCopy)
{
    LockProblemDialog dialog(problem, anotherCopy);
    return ModalRunner::runDialogBox(dialog);
}

// Esc and the window's close button arrive here. The base class would answer 0, which is neither
// kStart (1) nor kQuit (2).
void LockProblemDialog::reject()
{
    done(kQuit);
}

} // namespace owl
