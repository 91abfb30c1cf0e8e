/*
 * Words the warning about a display that cannot keep the figures in step with its frames, shows it
 * in a message box and turns the button pressed into a yes or no.
 */
#include "app/unsynchronised_question.h"

#include "stimulus/presentation_verdict.h"
#include "wintools/modal_runner.h"

#include <QMessageBox>
#include <QPushButton>

namespace owl {

QString UnsynchronisedQuestion::text(const PresentationVerdict& verdict)
{
    // Both values go in with one arg() call, so a %1 or %2 inside the reason is left as it is.
    QString text = QStringLiteral("この画面では、図形を画面のフレームに合わせて提示できません。\n\n理由: %1\n\n%2")
                       .arg(verdict.reasonText(), unsynchronisedConsequence());
    const QString remedy = verdict.remedy();
    if (!remedy.isEmpty())
        text += QStringLiteral("\n\n対処: %1").arg(remedy);
    text += QStringLiteral("\n\n検査結果のタイミングの記録にも「unsynchronised」と残ります。"
                           "このまま検査を続けますか？");
    return text;
}

bool UnsynchronisedQuestion::ask(QWidget* over, const PresentationVerdict& verdict)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("画面のタイミングの確認"), text(verdict),
                    QMessageBox::NoButton, over);
    box.setObjectName(QStringLiteral("unsynchronisedQuestion"));
    QPushButton* goOn = box.addButton(QStringLiteral("続ける(&C)"), QMessageBox::AcceptRole);
    QPushButton* stop = box.addButton(QStringLiteral("中止(&A)"), QMessageBox::RejectRole);
    goOn->setObjectName(QStringLiteral("goOn"));
    stop->setObjectName(QStringLiteral("stop"));
    box.setDefaultButton(goOn);
    box.setEscapeButton(stop);
    ModalRunner::runDialogBox(box);
    // Esc and closing the box count as the stop button, so only the continue button gives true.
    return box.clickedButton() == goOn;
}

} // namespace owl
