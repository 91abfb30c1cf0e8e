/*
 * Lets the examiner pick a date of birth from three lists and shows the age it gives on today's
 * date. The lists write to m_working, a copy of the stored date, and each change runs showAge(),
 * which has the age computed and refills the label. Only setPressed() copies the date back to the
 * application state and hands the subject over to be given the age. The age on show is kept
 * outside the dialog, so it outlives each opening. Code that fills or rebuilds the lists blocks
 * their signals, since otherwise it would overwrite m_working.
 */
#include "dialogs/age_dialog.h"

#include "settings/app_state.h"
#include "subject/era_year.h"
#include "wintools/colour_label.h"
#include "wintools/dialog_placement.h"
#include "wintools/modal_runner.h"
#include "wintools/system_beep.h"
#include "wintools/tool_fonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>

#include <algorithm>

namespace owl {

namespace {

constexpr int kFirstYearAdult = 1912;
constexpr int kFirstYearKana = 1989;

// The age shown by the dialog, kept from one opening to the next for the program's run.
Age g_lastValidAge;

QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

Age AgeDialog::lastValidAge()
{
    return g_lastValidAge;
}

void AgeDialog::resetLastValidAge()
{
    g_lastValidAge = Age{};
}

AgeDialog::AgeDialog(AppState& state, bool kana, const CivilDate& today, QWidget* parent)
    : QDialog(parent), m_state(state), m_kana(kana), m_today(today)
{
    setObjectName(m_kana ? QStringLiteral("AUTOAGESETUP2") : QStringLiteral("AUTOAGESETUP1"));
    setWindowTitle(m_kana ? q("たんじょうびからねんれいをけいさん..") : q("年齢の自動計算.."));
    // Must come before buildControls(): the controls take over this font, and the widths of the
    // year box and the age label are measured with it.
    setFont(ToolFonts::font(ToolFonts::kFontSmall));

    m_working = CivilDate{m_state.SetupBirth0, m_state.SetupBirth1, m_state.SetupBirth2};
    buildControls();
    // setChecked() does not emit clicked(), so the handler that writes the flag and rebuilds the
    // list does not run here.
    m_wareki->setChecked(m_state.BirthWarekiSw != 0);
    {
        // Filling the lists is not a choice of the examiner's.
        const QSignalBlocker b1(m_month), b2(m_day);
        // Adding the first item to an empty combo box selects it. Without the blockers a stored
        // month of 5 would become 1 here.
        for (int m = 1; m <= 12; ++m)
            m_month->addItem(QString::number(m));
        for (int d = 1; d <= 31; ++d)
            m_day->addItem(QString::number(d));
    }
    // Selects the month and day as well as the year, so those two lists must be filled by now.
    buildYearList();
    // The selections above were made with signals blocked, so the first age has to be asked for
    // explicitly.
    showAge();
    m_year->setFocus();
    DialogPlacement::centerDialog(*this);
}

int AgeDialog::open(AppState& state, bool kana, QWidget* parent, const CivilDate& today)
{
    AgeDialog dialog(state, kana, today, parent);
    return ModalRunner::runDialogBox(dialog);
}

void AgeDialog::buildControls()
{
    m_year = new QComboBox(this);
    m_year->setObjectName(QStringLiteral("1251"));
    fitYearBox();
    m_month = new QComboBox(this);
    m_month->setObjectName(QStringLiteral("1252"));
    m_day = new QComboBox(this);
    m_day->setObjectName(QStringLiteral("1253"));
    m_wareki = new QCheckBox(m_kana ? q("ねんごう") : q("和暦"), this);
    m_wareki->setObjectName(QStringLiteral("1265"));
    m_age = new QLabel(this);
    m_age->setObjectName(QStringLiteral("1263"));
    m_age->setFrameShape(QFrame::StyledPanel);
    m_age->setFrameShadow(QFrame::Sunken);
    m_age->setAlignment(Qt::AlignCenter);
    m_age->setMinimumWidth(fontMetrics().horizontalAdvance(m_kana ? q("188さい11かげつ") : q("188才11ヶ月")) + 16);
    m_note = new ColourLabel(m_kana ? q("たんじょうびからねんれいをけいさんします。")
                                    : q("生年月日から自動で年齢を計算します。"),
                             ColourLabel::kMargin | ColourLabel::kNoPrefix, this);
    m_set = new QPushButton(q("セット"), this);
    m_set->setObjectName(QStringLiteral("1"));
    m_set->setDefault(true);
    m_cancel = new QPushButton(q("ｷｬﾝｾﾙ"), this);
    m_cancel->setObjectName(QStringLiteral("2"));
    // Without auto-default this button does not take over Enter when it has the focus; Enter still
    // goes to the default button.
    m_cancel->setAutoDefault(false);

    auto* date = new QHBoxLayout;
    auto* label = new QLabel(m_kana ? q("たんじょうび") : q("生年月日"), this);
    label->setBuddy(m_year);
    date->addWidget(label);
    date->addWidget(m_year);
    date->addWidget(m_month);
    date->addWidget(m_day);
    date->addWidget(m_wareki);
    date->addStretch();

    auto* result = new QHBoxLayout;
    result->addWidget(m_age);
    result->addStretch();
    result->addWidget(m_set);
    result->addWidget(m_cancel);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(m_note);
    outer->addLayout(date);
    outer->addLayout(result);
    outer->setSizeConstraint(QLayout::SetMinimumSize);
    // Tab order: the date, the era box, then the buttons.
    setTabOrder(m_year, m_month);
    setTabOrder(m_month, m_day);
    setTabOrder(m_day, m_wareki);
    setTabOrder(m_wareki, m_set);
    setTabOrder(m_set, m_cancel);

    connect(m_year, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        // The year is read from the item's data, because its text may be in the era form.
        const int year = m_year->itemData(index).toInt();
        // Choosing the year already held computes nothing, so it cannot beep again either.
        if (year != m_working.year) {
            m_working.year = year;
            showAge();
        }
    });
    connect(m_month, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Rows count from 0 and months from 1: row 4 is month 5. A row of -1 means no selection
        // and leaves the month alone.
        if (index >= 0 && index + 1 != m_working.month) {
            m_working.month = index + 1;
            showAge();
        }
    });
    connect(m_day, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index + 1 != m_working.day) {
            m_working.day = index + 1;
            showAge();
        }
    });
    connect(m_wareki, &QCheckBox::clicked, this, [this](bool checked) {
        // Written to the state at once, not on Set, so the choice of year form stays even if the
        // dialog is cancelled.
        m_state.BirthWarekiSw = checked ? 1 : 0;
        buildYearList();
    });
    connect(m_set, &QPushButton::clicked, this, &AgeDialog::setPressed);
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(Cancel); });
}

// Wide enough for every year of either form, so ticking the era box never cuts a year off and the
// dialog keeps its size.
void AgeDialog::fitYearBox()
{
    const QFontMetrics metrics(m_year->font());
    int widest = 0;
    // Starts from the earlier of the two first years, so the range measured covers both the adult
    // and the kana list.
    for (int year = std::min(kFirstYearAdult, kFirstYearKana); year <= m_today.year; ++year) {
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(formatEraYear(year))));
        widest = std::max(widest, metrics.horizontalAdvance(QString::asprintf("%4i", year)));
    }
    // The style adds its own frame and arrow around the text size, so the minimum width is that of
    // the whole box.
    QStyleOptionComboBox option;
    option.initFrom(m_year);
    const QSize contents(widest, metrics.height());
    m_year->setMinimumWidth(
        m_year->style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, m_year).width());
}

void AgeDialog::buildYearList()
{
    // clear() and the first addItem() both move the selection. Unblocked, the adult list would set
    // m_working.year to 1912 before the real year could be selected again.
    const QSignalBlocker b1(m_year), b2(m_month), b3(m_day);
    m_year->clear();
    // With today in 2024 the adult list has 113 years and the kana list 36, both ending with the
    // current year.
    const int first = m_kana ? kFirstYearKana : kFirstYearAdult;
    for (int year = first; year <= m_today.year; ++year) {
        const QString text = m_state.BirthWarekiSw != 0 ? QString::fromStdString(formatEraYear(year))
                                                        : QString::asprintf("%4i", year);
        m_year->addItem(text, year);
    }
    // findData() gives -1 for a year not in the list, such as 1950 in the kana list. The box is
    // then blank while m_working.year keeps its value.
    m_year->setCurrentIndex(m_year->findData(m_working.year));
    // A month or day out of range, such as 0, also leaves its box blank and m_working unchanged.
    m_month->setCurrentIndex(m_working.month >= 1 && m_working.month <= 12 ? m_working.month - 1 : -1);
    m_day->setCurrentIndex(m_working.day >= 1 && m_working.day <= 31 ? m_working.day - 1 : -1);
}

void AgeDialog::showLastValidAge()
{
    // The children's template is read in kana, like the subject dialog's "さい" and "かげつ".
    m_age->setText(QString::asprintf(m_kana ? "%iさい%iかげつ" : "%i才%iヶ月", g_lastValidAge.years,
                                     g_lastValidAge.months));
}

void AgeDialog::showAge()
{
    // No subject is passed here, so trying out dates changes only what the dialog shows.
    const AgeOutcome outcome =
        computeAge(g_lastValidAge, m_working.year, m_working.month, m_working.day, m_today);
    if (outcome.beep)
        SystemBeep::play();
    // Runs after a beep too; the label shows whatever g_lastValidAge holds, not the date's own
    // outcome.
    showLastValidAge();
}

void AgeDialog::setPressed()
{
    // The values come from these same fields or from the lists, so they fit in 16 bits.
    m_state.SetupBirth0 = static_cast<std::uint16_t>(m_working.year);
    m_state.SetupBirth1 = static_cast<std::uint16_t>(m_working.month);
    m_state.SetupBirth2 = static_cast<std::uint16_t>(m_working.day);
    // Computed afresh rather than taken from the label, this time with the subject passed in to
    // receive the age.
    const AgeOutcome outcome =
        computeAge(g_lastValidAge, m_working.year, m_working.month, m_working.day, m_today, &m_state.Subject);
    // A date of birth after today has no age: the subject gets 0 years 0 months, as the next start
    // computes from the stored date, and the start button stays off until an age is given.
    if (outcome.beep)
        SystemBeep::play();
    showLastValidAge();
    // The dialog closes even after a beep, and the date is already stored by then.
    done(Set);
}

void AgeDialog::reject()
{
    // Qt calls reject() for Esc and for closing the window, so both end with the same result as
    // the cancel button.
    done(Cancel);
}

} // namespace owl
