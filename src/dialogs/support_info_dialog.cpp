/*
 * Modal notice that shows two fixed lines of text with an OK and a cancel button, and hands back
 * which one was chosen. Both buttons and the dialog's own reject path end in done(), so run()
 * gives its caller kOk or kCancel.
 */
#include "dialogs/support_info_dialog.h"

#include "wintools/dialog_placement.h"
#include "wintools/modal_runner.h"
#include "wintools/tool_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace owl {

SupportInfoDialog::SupportInfoDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(kId));
    setWindowTitle(QString::fromUtf8("確認"));
    setFont(ToolFonts::font(ToolFonts::kFontSmall));

    auto* first = new QLabel(QString::fromUtf8("サポートHP情報がありません。"), this);
    auto* second = new QLabel(QString::fromUtf8("「あおば」ホームページを参照してください。"), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QStringLiteral("2"));
    // Without auto-default, Enter still triggers OK while the focus is on this button.
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, [this] { done(kOk); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(kCancel); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 12);
    outer->addWidget(first);
    outer->addWidget(second);
    outer->addSpacing(8);
    outer->addLayout(buttons);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    // Placement comes after the layout is filled, since the contents determine the dialog's fixed
    // size. window() gives the top-level window even when the parent is a nested widget.
    if (parent)
        DialogPlacement::centerOverWindow(*this, *parent->window());
    else
        DialogPlacement::centerDialog(*this);
}

int SupportInfoDialog::run(QWidget* parent)
{
    SupportInfoDialog dialog(parent);
    return ModalRunner::runDialogBox(dialog);
}

// QDialog calls this for Escape and the title bar's close button. The base version would end with
// 0, which is neither of this dialog's codes.
void SupportInfoDialog::reject()
{
    done(kCancel);
}

} // namespace owl
