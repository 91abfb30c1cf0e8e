#include "dialogs/site_dialog.h"

#include "dialogs/cp932_limit_validator.h"
#include "dialogs/history_box.h"
#include "settings/app_state.h"
#include "wintools/colour_label.h"
#include "wintools/dialog_placement.h"
#include "wintools/modal_runner.h"
#include "wintools/system_beep.h"
#include "wintools/title_strip.h"
#include "wintools/tool_fonts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace owl {

namespace {

QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

SiteDialog::SiteDialog(AppState& state, QWidget* parent) : QDialog(parent), m_state(state)
{
    setObjectName(QStringLiteral("BASEINFOSETUP"));
    setWindowTitle(q("検査基本情報入力"));
    // No close box: the dialog ends only through its set button. A window manager may draw a close
    // box on any title bar it makes, so the dialog has no frame of the window manager's and shows its
    // title in a strip of its own, by which it is moved.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFont(ToolFonts::font(ToolFonts::kFontSmall));
    buildControls();

    m_site->reload();
    m_site->setText(QString::fromStdString(m_state.Subject.Hospital));
    m_pcName->setText(QString::fromStdString(m_state.MaskTopName));
    {
        // Filling the list is not a choice of the examiner's: a size outside the list stays stored.
        const QSignalBlocker block(m_monitor);
        for (int inch = kFirstInch; inch <= kLastInch; ++inch)
            m_monitor->addItem(QString::asprintf(" %2iインチ ", inch), inch);
        m_monitor->setCurrentIndex(m_monitor->findData(static_cast<int>(m_state.Conditions.MonitorSize)));
    }
    m_kana->setChecked(m_state.KanaMode != 0);
    updateSetButton();
    m_site->setFocus();

    if (parent)
        DialogPlacement::centerOverWindow(*this, *parent->window());
    else
        DialogPlacement::centerDialog(*this);
}

int SiteDialog::open(AppState& state, QWidget* parent)
{
    SiteDialog dialog(state, parent);
    return ModalRunner::runDialogBox(dialog);
}

void SiteDialog::buildControls()
{
    m_note = new ColourLabel(q("必ず基本情報の設定を行ってください。"),
                             ColourLabel::kMargin | ColourLabel::kNoPrefix, this);
    m_note->setObjectName(QStringLiteral("1236"));
    m_note->setTextColour(QColor(192, 0, 0));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    m_site =
        new HistoryBox(m_state.SubjectPath, kHospitalSection, kHospitalBytes + 1, HistoryGap::Stop, this);
    m_site->setObjectName(QStringLiteral("1214"));
    auto* siteLabel = new QLabel(q("検査施設名"), this);
    siteLabel->setBuddy(m_site);
    grid->addWidget(siteLabel, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(m_site, 0, 1, 1, 2);

    m_pcName = new QLineEdit(this);
    m_pcName->setObjectName(QStringLiteral("1243"));
    m_pcName->setValidator(new Cp932LimitValidator(kMaskTopNameBytes, m_pcName));
    auto* pcLabel = new QLabel(q("検査PC名称"), this);
    pcLabel->setBuddy(m_pcName);
    grid->addWidget(pcLabel, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(m_pcName, 1, 1);
    grid->addWidget(new QLabel(q("(半角英数字)"), this), 1, 2);

    m_monitor = new QComboBox(this);
    m_monitor->setObjectName(QStringLiteral("1261"));
    auto* monitorLabel = new QLabel(q("提示モニタサイズ"), this);
    monitorLabel->setBuddy(m_monitor);
    grid->addWidget(monitorLabel, 2, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(m_monitor, 2, 1, Qt::AlignLeft);

    m_kana = new QCheckBox(q("かな表示"), this);
    m_kana->setObjectName(QStringLiteral("1264"));
    grid->addWidget(m_kana, 3, 1);
    grid->setColumnStretch(1, 1);

    auto* quiet = new QLabel(q("10分以上じゃまされない静かな部屋で検査してください。"), this);
    m_set = new QPushButton(q("設定"), this);
    m_set->setObjectName(QStringLiteral("1"));
    m_set->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(quiet);
    bottom->addStretch();
    bottom->addWidget(m_set);

    auto* body = new QVBoxLayout;
    body->addWidget(m_note);
    body->addLayout(grid);
    body->addStretch(1);
    body->addLayout(bottom);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setLineWidth(1);
    auto* inside = new QVBoxLayout(frame);
    inside->setContentsMargins(1, 1, 1, 1);
    inside->setSpacing(0);
    inside->addWidget(new TitleStrip(this));
    inside->addLayout(body);
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    body->setContentsMargins(margin, margin, margin, margin);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    outer->setSizeConstraint(QLayout::SetMinimumSize);

    connect(m_site, &HistoryBox::committed, this, [this](const QString& text) {
        m_state.Subject.Hospital = text.toStdString();
        updateSetButton();
    });
    connect(m_site, &HistoryBox::writeFailed, this, [this](const QString& message) {
        m_note->setText(q("必ず基本情報の設定を行ってください。") + QStringLiteral("\n") + message);
    });
    // The name follows the text as it is typed, so the set button comes back as soon as both names
    // are there; the history is written when the box is left or an entry is chosen.
    connect(m_site, &QComboBox::editTextChanged, this, [this](const QString& text) {
        m_state.Subject.Hospital = text.toStdString();
        updateSetButton();
    });
    connect(m_pcName, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.MaskTopName = text.toStdString();
        updateSetButton();
    });
    connect(m_monitor, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_state.Conditions.MonitorSize = static_cast<std::uint32_t>(m_monitor->itemData(index).toInt());
    });
    connect(m_kana, &QCheckBox::toggled, this, [this](bool on) { m_state.KanaMode = on ? 1 : 0; });
    connect(m_set, &QPushButton::clicked, this, &SiteDialog::setPressed);
}

void SiteDialog::updateSetButton()
{
    m_set->setEnabled(!m_state.MaskTopName.empty() && !m_state.Subject.Hospital.empty());
}

void SiteDialog::setPressed()
{
    if (m_state.MaskTopName.empty() || m_state.Subject.Hospital.empty()) {
        m_set->setEnabled(false);
        SystemBeep::play();
        return;
    }
    // A site name typed and confirmed with Enter reaches the history as if its box had been left.
    m_site->commitIfEdited();
    done(kSet);
}

void SiteDialog::reject()
{
    // Esc does not close the dialog.
}

void SiteDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

} // namespace owl
