/*
 * Asks what to do when a result cannot be saved, and where to save it instead. ask() turns the
 * clicked button into a Choice and saves nothing itself; RunKeeper::finish calls it in a loop,
 * tries the save again after Retry, and calls chooseFolder() after OtherFolder. Whether a journal
 * was kept decides the wording, the third button and the meaning of Escape. Two static hooks can
 * answer in place of the boxes.
 */
#include "app/save_failure_dialog.h"

#include "app/qt_translation.h"
#include "wintools/modal_runner.h"
#include <QDir>
#include <QFileDialog>

#include <QMessageBox>
#include <QPushButton>

namespace owl {

namespace {

std::function<SaveFailureDialog::Choice(const QString&)>& answerHook()
{
    static std::function<SaveFailureDialog::Choice(const QString&)> hook;
    return hook;
}

std::function<QString()>& folderHook()
{
    static std::function<QString()> hook;
    return hook;
}

} // namespace

// Stays in force for the whole process until set again; passing empty functions brings the boxes
// back.
void SaveFailureDialog::setAnswerForTests(std::function<Choice(const QString&)> answer,
                                          std::function<QString()> folder)
{
    answerHook() = std::move(answer);
    folderHook() = std::move(folder);
}

QString SaveFailureDialog::text(const QString& reason, const QString& folder, bool journalKept)
{
    // One arg() call fills both places in a single pass, so a %2 inside the reason is not taken
    // for the folder's place.
    QString text =
        QStringLiteral("検査結果を保存できませんでした。\n\n理由: %1\n保存先: %2\n\n").arg(reason, folder);
    text +=
        journalKept
            ? QStringLiteral(
                  "検査の記録はまだ失われていません。もう一度保存するか、別のフォルダに保存するか、"
                  "後で保存する（次にプログラムを起動したときに保存されます）を選んでください。")
            : QStringLiteral(
                  "検査の記録はまだ失われていませんが、途中経過の記録も書き込めていないため、"
                  "保存しないとこの検査は失われます。もう一度保存するか、別のフォルダに保存してください。");
    return text;
}

SaveFailureDialog::Choice SaveFailureDialog::ask(QWidget* parent, const QString& reason,
                                                 const QString& folder, bool journalKept)
{
    const QString message = text(reason, folder, journalKept);
    if (answerHook())
        return answerHook()(message);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("保存できません"), message, QMessageBox::NoButton,
                    parent);
    box.setObjectName(QStringLiteral("saveFailureDialog"));
    QPushButton* retry = box.addButton(QStringLiteral("もう一度保存する"), QMessageBox::AcceptRole);
    QPushButton* other = box.addButton(QStringLiteral("別のフォルダに保存..."), QMessageBox::ActionRole);
    // One pointer serves two meanings: with a journal the button postpones the save, without one
    // it gives the run up, hence the second question below.
    QPushButton* later = journalKept
                             ? box.addButton(QStringLiteral("後で保存する"), QMessageBox::RejectRole)
                             : box.addButton(QStringLiteral("保存しない"), QMessageBox::DestructiveRole);
    retry->setObjectName(QStringLiteral("retry"));
    other->setObjectName(QStringLiteral("otherFolder"));
    later->setObjectName(QStringLiteral("later"));
    box.setDefaultButton(retry);
    // Without a journal Escape means retry, so a stray key cannot lose the run.
    box.setEscapeButton(journalKept ? later : retry);
    ModalRunner::runDialogBox(box);
    if (box.clickedButton() == other)
        return Choice::OtherFolder;
    if (box.clickedButton() == later) {
        if (journalKept)
            return Choice::KeepForLater;
        QMessageBox sure(QMessageBox::Warning, QStringLiteral("保存しない"),
                         QStringLiteral("この検査の結果は失われます。よろしいですか?"), QMessageBox::NoButton,
                         parent);
        QPushButton* discard = sure.addButton(QStringLiteral("保存しない"), QMessageBox::DestructiveRole);
        QPushButton* back = sure.addButton(QStringLiteral("戻る"), QMessageBox::RejectRole);
        sure.setDefaultButton(back);
        sure.setEscapeButton(back);
        ModalRunner::runDialogBox(sure);
        // Going back does not reopen the first box directly: Retry makes the caller save once
        // more, and the question returns if that fails.
        return sure.clickedButton() == discard ? Choice::Discard : Choice::Retry;
    }
    if (box.clickedButton() == retry)
        return Choice::Retry;
    // Closed without an answer (the program is being ended): keep what can be kept.
    return journalKept ? Choice::KeepForLater : Choice::Retry;
}

QString SaveFailureDialog::chooseFolder(QWidget* parent, const QString& start)
{
    if (folderHook())
        return folderHook()();
    QFileDialog dialog(parent, QStringLiteral("検査結果を保存するフォルダ"),
                       start.isEmpty() ? QDir::homePath() : start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    showDatesInProgramLocale(dialog);
    // An empty string means no folder was chosen; RunKeeper::finish then asks the whole question
    // again without a save attempt.
    if (ModalRunner::runDialogBox(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace owl
