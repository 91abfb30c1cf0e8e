/*
 * Runs the subject form as a modal dialog over a shared application state: handlers write a change
 * into the state as the user makes it, and the widgets are filled back from that state. The
 * controls are built first, then the lists filled, then the record shown, since selecting an entry
 * needs the entry to exist. Whether Start is allowed is worked out again from both the widgets and
 * the state after edits to the fields it depends on. The three buttons, Escape and closing the
 * window all end in one exit routine, which writes pending comments and undoes what the chosen
 * answer must not keep.
 */
#include "dialogs/subject_dialog.h"

#include "dialogs/age_dialog.h"
#include "dialogs/cp932_limit_validator.h"
#include "dialogs/history_box.h"
#include "dialogs/typed_choice.h"
#include "settings/app_state.h"
#include "settings/presets.h"
#include "wintools/colour_label.h"
#include "wintools/dialog_placement.h"
#include "wintools/modal_runner.h"
#include "wintools/tool_fonts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace owl {

namespace {

// One set of texts per audience, filled by position, so a new member needs its value at the same
// place in both tables. The strings are UTF-8. sleepFormat is a printf format and must hold
// exactly one floating-point conversion; missing, oddSex and oddMonths each take one QString
// argument at %1.
struct SubjectTexts {
    const char* title;
    const char* task;
    const char* id;
    const char* idNote;
    const char* name1;
    const char* name2;
    const char* sex;
    const char* age;
    const char* years;
    const char* months;
    const char* ageButton;
    const char* sleep;
    const char* note;
    const char* sexNone;
    const char* sexMale;
    const char* sexFemale;
    const char* sleepFormat;
    // Last entry of the years list, inclusive: 100 gives 101 entries, 0 to 100.
    int maxYears;
    // Why はじめる is off, and what a stored value the lists cannot show was.
    const char* missing;
    const char* separator;
    const char* oddSex;
    const char* oddMonths;
};

constexpr SubjectTexts kAdultTexts{"検査情報入力",
                                   "検査課題選択",
                                   "ＩＤ(*)",
                                   "(保存ﾌｧｲﾙ名の一部に使用)",
                                   "名前",
                                   "かな",
                                   "性別(*)",
                                   "年齢(*)",
                                   "才",
                                   "ヶ月",
                                   "生年月日から自動計算..",
                                   "前夜の睡眠時間(*)",
                                   "＊の項目は必ず入力してください。",
                                   "未入力",
                                   "M",
                                   "F",
                                   " %2.1f時間 ",
                                   100,
                                   "はじめるには次を入力してください: %1",
                                   "、",
                                   "保存されていた性別「%1」は選べる値ではないため、選び直してください。",
                                   "保存されていた月数「%1」は 0〜11 ではないため、選び直してください。"};

constexpr SubjectTexts kKanaTexts{"みみずくけんさのにゅうりょく",
                                  "けんさのせんたく",
                                  "ばんごう(*)",
                                  "(ほぞんするファイルのなまえにつかいます)",
                                  "なまえ",
                                  "かな",
                                  "おとこ,おんな(*)",
                                  "とし(*)",
                                  "さい",
                                  "かげつ",
                                  "たんじょうびでとしをけいさん..",
                                  "きのうねたじかん(*)",
                                  "＊のらんは,かならずにゅうりょくしてください。",
                                  "？（まだ）",
                                  "おとこ",
                                  "おんな",
                                  "%2.1fじかん",
                                  20,
                                  "はじめるには、つぎをいれてください: %1",
                                  "、",
                                  "「%1」はえらべません。おとこ か おんな をえらんでください。",
                                  "「%1」かげつはえらべません。0〜11 をえらんでください。"};

// Used with both text sets, so these labels do not change with the kana switch. The array has one
// entry per comment box; if kCommentBoxes grew without a new text here, the extra label would be a
// null pointer.
constexpr const char* kCommentLabels[SubjectDialog::kCommentBoxes] = {
    "コメント１", "コメント２", "コメント３", "コメント４", "コメント５"};

// With the step below the list runs from 30 to 35 × 30 = 1050 minutes, that is 0.5 to 17.5 hours.
// There is no entry for 0, which stands for "not entered".
constexpr int kSleepEntries = 35;
constexpr int kSleepStep = 30; // minutes

// Returns a reference to one of two constants, so callers can hold it for as long as they like.
const SubjectTexts& texts(bool kana)
{
    return kana ? kKanaTexts : kAdultTexts;
}

QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QString q(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// Drops the "(*)" of a required field's label, so the message about missing input reads "ＩＤ"
// rather than "ＩＤ(*)".
QString withoutMark(const char* label)
{
    return QString::fromUtf8(label).remove(QStringLiteral("(*)"));
}

// Minutes become hours with one decimal: 450 gives 7.5. A stored value off the half-hour grid is
// rounded for display, so 455 (7.583…) shows as 7.6 while the entry's data keeps 455.
QString sleepText(const SubjectTexts& t, int minutes)
{
    const float hours = static_cast<float>(minutes) * (1.0f / 60.0f);
    return QString::asprintf(t.sleepFormat, static_cast<double>(hours));
}

// The limit counts bytes in code page 932, not characters. The validator belongs to the edit and
// goes with it; watchField later fetches it again through validator().
QLineEdit* makeEdit(const char* id, std::size_t maxBytes, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(q(id));
    edit->setValidator(new Cp932LimitValidator(maxBytes, edit));
    return edit;
}

QComboBox* makeList(const char* id, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(q(id));
    // As wide as its longest entry, an entry added for a stored value included.
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

QPushButton* makeButton(const char* id, const char* text, QWidget* parent)
{
    auto* button = new QPushButton(q(text), parent);
    button->setObjectName(q(id));
    // No default button: Enter in a field moves on instead of starting a run by surprise.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

// The condition and the comments are copied before any control exists, so the copies hold what was
// in force before this dialog could change it; done() depends on that. The steps in the body are
// ordered too: showRecord selects among the entries fillLists adds, and updateStartButton reads
// what showRecord selected. Centring comes last, when the contents that decide the size are in
// place.
SubjectDialog::SubjectDialog(AppState& state, bool kana, QWidget* parent)
    : QDialog(parent), m_state(state), m_kana(kana), m_today(localToday()),
      m_conditionsAtOpen(state.Conditions), m_commentsAtOpen(state.Subject.Comment)
{
    setObjectName(m_kana ? QStringLiteral("PATIENTSETUP2") : QStringLiteral("PATIENTSETUP1"));
    setWindowTitle(q(texts(m_kana).title));
    setFont(ToolFonts::font(ToolFonts::kFontSmall));
    buildControls();
    fillLists();
    showRecord();
    updateStartButton();
    showSummary();
    m_id->setFocus();
    DialogPlacement::centerDialog(*this);
}

int SubjectDialog::open(AppState& state, bool kana, QWidget* parent, const CivilDate& today)
{
    SubjectDialog dialog(state, kana, parent);
    // Set before the dialog runs, because openAgeDialog passes this date on when its button is
    // pressed.
    dialog.setToday(today);
    return ModalRunner::runDialogBox(dialog);
}

// Creates the widgets and connects them, but puts no values in. The grid has labels in column 0
// and fields in columns 1 and 2; `row` moves on with the last widget placed in a row.
void SubjectDialog::buildControls()
{
    const SubjectTexts& t = texts(m_kana);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    int row = 0;
    // Places the label in the current row, so it must be called before the `row++` that ends that
    // row.
    const auto label = [&](const char* text, QWidget* buddy) {
        auto* l = new QLabel(q(text), this);
        l->setBuddy(buddy);
        grid->addWidget(l, row, 0, Qt::AlignRight | Qt::AlignVCenter);
    };

    // Created in the order of the layout, so the tab order follows it.
    m_task = makeList("1257", this);
    label(t.task, m_task);
    grid->addWidget(m_task, row++, 1, 1, 2);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("1260"));
    m_summary->setFrameShape(QFrame::StyledPanel);
    m_summary->setFrameShadow(QFrame::Sunken);
    grid->addWidget(m_summary, row++, 1, 1, 2);

    // The note about the file name shares this row, so `row` advances there and not with the
    // field.
    m_id = makeEdit("1200", kIdBytes, this);
    label(t.id, m_id);
    grid->addWidget(m_id, row, 1);
    grid->addWidget(new QLabel(q(t.idNote), this), row++, 2);

    m_name1 = makeEdit("1201", kNameBytes, this);
    label(t.name1, m_name1);
    grid->addWidget(m_name1, row++, 1);
    m_name2 = makeEdit("1202", kNameBytes, this);
    label(t.name2, m_name2);
    grid->addWidget(m_name2, row++, 1);

    m_sex = makeList("1208", this);
    label(t.sex, m_sex);
    grid->addWidget(m_sex, row++, 1, Qt::AlignLeft);

    m_years = makeList("1258", this);
    label(t.age, m_years);
    m_months = makeList("1259", this);
    m_ageButton = makeButton("1262", t.ageButton, this);
    // Years, months, their units and the button sit in a layout of their own, so they share one
    // grid row without adding columns to the other rows.
    auto* ageRow = new QHBoxLayout;
    ageRow->addWidget(m_years);
    ageRow->addWidget(new QLabel(q(t.years), this));
    ageRow->addWidget(m_months);
    ageRow->addWidget(new QLabel(q(t.months), this));
    ageRow->addSpacing(12);
    ageRow->addWidget(m_ageButton);
    ageRow->addStretch();
    grid->addLayout(ageRow, row++, 1, 1, 2);

    m_sleep = makeList("1239", this);
    label(t.sleep, m_sleep);
    grid->addWidget(m_sleep, row++, 1, Qt::AlignLeft);

    // History sections count from 1 while the array counts from 0: k = 0 uses commentSection(1)
    // and the object name "1220". The handlers capture k by value, since they run long after the
    // loop has ended.
    for (int k = 0; k < kCommentBoxes; ++k) {
        m_comments[k] = new HistoryBox(m_state.SubjectPath, commentSection(k + 1), kCommentBytes + 1,
                                       HistoryGap::Skip, this);
        m_comments[k]->setObjectName(QString::number(1220 + k));
        label(kCommentLabels[k], m_comments[k]);
        grid->addWidget(m_comments[k], row++, 1, 1, 2);
        connect(m_comments[k], &HistoryBox::committed, this,
                [this, k](const QString& text) { commentCommitted(k, text); });
        connect(m_comments[k], &HistoryBox::writeFailed, this, &SubjectDialog::showWriteFailure);
        // The field follows the text as it is typed; the history is written when the box is left.
        connect(m_comments[k], &QComboBox::editTextChanged, this,
                [this, k](const QString& text) { m_state.Subject.Comment[k] = text.toStdString(); });
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    m_note = new ColourLabel(q(t.note), ColourLabel::kMargin | ColourLabel::kNoPrefix, this);
    m_note->setObjectName(QStringLiteral("1236"));
    m_note->setTextColour(QColor(192, 0, 0));
    m_inputMessage = new QLabel(this);
    m_inputMessage->setObjectName(QStringLiteral("inputMessage"));
    m_inputMessage->setWordWrap(true);
    m_inputMessage->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0);"));
    m_inputMessage->hide();
    m_missing = new QLabel(this);
    m_missing->setObjectName(QStringLiteral("missing"));
    m_missing->setWordWrap(true);
    m_missing->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0);"));
    // Needs the fields above to exist already, as it connects to the validators they own.
    watchField(m_id->validator(), QString::fromUtf8(t.id).remove(QStringLiteral("(*)")));
    watchField(m_name1->validator(), q(t.name1));
    watchField(m_name2->validator(), q(t.name2));
    for (int k = 0; k < kCommentBoxes; ++k)
        watchField(m_comments[k]->validator(), q(kCommentLabels[k]));

    // The object names are the numbers of the answers: 1 Start, 6 Practice, 2 Cancel.
    // updateStartButton switches m_start alone, so a practice run can be chosen while required
    // fields are still empty.
    m_start = makeButton("1", "はじめる", this);
    m_practice = makeButton("6", "れんしゅう", this);
    m_cancel = makeButton("2", "やめる", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_start);
    buttons->addWidget(m_practice);
    buttons->addWidget(m_cancel);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addWidget(m_note);
    outer->addWidget(m_inputMessage);
    outer->addWidget(m_missing);
    outer->addStretch(1);
    outer->addLayout(buttons);
    // Keeps the dialog from being made smaller than its contents need, also after a message label
    // has appeared.
    outer->setSizeConstraint(QLayout::SetMinimumSize);

    // The buttons call done() directly with their answer, so its handling of comments and
    // conditions applies to all three.
    connect(m_start, &QPushButton::clicked, this, [this] { done(Start); });
    connect(m_practice, &QPushButton::clicked, this, [this] { done(Practice); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(Cancel); });
    connect(m_ageButton, &QPushButton::clicked, this, &SubjectDialog::openAgeDialog);

    // textChanged also fires when the program sets the text, which is why showRecord blocks the
    // signals of these fields while it fills them.
    connect(m_id, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.Subject.ID = text.toStdString();
        updateStartButton();
    });
    connect(m_name1, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_state.Subject.Name1 = text.toStdString(); });
    connect(m_name2, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_state.Subject.Name2 = text.toStdString(); });
    // QComboBox emits activated for a choice by the user, not for setCurrentIndex, so filling and
    // selecting in code leaves the state alone. Index 1 stores "M", 2 stores "F", and the "not
    // entered" entry stores "0".
    connect(m_sex, &QComboBox::activated, this, [this](int index) {
        static const std::string kSexes[] = {"0", "M", "F"};
        m_state.Subject.Sex = kSexes[index == 1 || index == 2 ? index : 0];
        updateStartButton();
    });
    // AgeText is derived from the two numbers, so it is rebuilt when either one changes. The other
    // number stays as stored: choosing a year does not repair a stored month of 13, and Start
    // stays off until a month is chosen too.
    const auto ageChanged = [this] {
        m_state.Subject.AgeText = ageText(m_state.Subject.AgeYear, m_state.Subject.AgeMonth);
        updateStartButton();
    };
    // Takes the value from the entry's data because position and value can differ: in the
    // children's list a stored age of 35 is added at index 21.
    connect(m_years, &QComboBox::activated, this, [this, ageChanged](int index) {
        m_state.Subject.AgeYear = static_cast<std::uint16_t>(m_years->itemData(index).toInt());
        ageChanged();
    });
    // Here the index is the value: the list holds exactly 0 to 11 in order, and showNumber is not
    // used on it.
    connect(m_months, &QComboBox::activated, this, [this, ageChanged](int index) {
        m_state.Subject.AgeMonth = static_cast<std::uint16_t>(index);
        ageChanged();
    });
    connect(m_sleep, &QComboBox::activated, this, [this](int index) {
        m_state.Subject.SleepTime = static_cast<std::uint16_t>(m_sleep->itemData(index).toInt());
        updateStartButton();
    });
    // Numbers chosen by typing them, at any pace: the years and months by their number, the sleep
    // by its hours ("7.5").
    const auto itemText = [](QComboBox* box) { return [box](int i) { return box->itemText(i).trimmed(); }; };
    TypedChoice::install(*m_years, itemText(m_years));
    TypedChoice::install(*m_months, itemText(m_months));
    // The key comes from the minutes, not from the shown text, which carries a unit. 450 gives
    // "7.5" and 420 gives "7.0", which typing "7" also finds.
    TypedChoice::install(
        *m_sleep, [this](int i) { return QString::number(m_sleep->itemData(i).toInt() / 60.0, 'f', 1); });
    // The preset goes into the state as soon as it is picked, so the summary can describe it;
    // done() takes it back on Cancel.
    connect(m_task, &QComboBox::activated, this, [this](int index) {
        const int id = m_task->itemData(index).toInt();
        applyPreset(m_state.Conditions, id);
        showSummary();
    });
}

// Each list is cleared first, so a second call does not double the entries. Adding to an empty
// list can make its first entry current, so showRecord has to follow, or the lists would show that
// entry whatever the state holds.
void SubjectDialog::fillLists()
{
    const SubjectTexts& t = texts(m_kana);
    m_sex->clear();
    m_sex->addItems({q(t.sexNone), q(t.sexMale), q(t.sexFemale)});
    m_years->clear();
    for (int y = 0; y <= t.maxYears; ++y)
        m_years->addItem(QString::number(y), y);
    m_months->clear();
    for (int m = 0; m <= 11; ++m)
        m_months->addItem(QString::number(m));
    m_sleep->clear();
    // The text is for display and the data holds the minutes: i = 15 adds 7.5 hours with 450.
    for (int i = 1; i <= kSleepEntries; ++i)
        m_sleep->addItem(sleepText(t, i * kSleepStep), i * kSleepStep);
    for (HistoryBox* box : m_comments)
        box->reload();
    m_task->clear();
    for (const auto& [name, id] : presetList(m_state.MeasType))
        m_task->addItem(q(name), id);
}

// findData gives -1 for a value the list lacks, and setCurrentIndex(-1) then leaves nothing
// selected. showNumber and showTaskChoice rely on this.
void SubjectDialog::selectByData(QComboBox* box, int value)
{
    box->setCurrentIndex(box->findData(value));
}

// Can be called again at any time, as openAgeDialog does. It does not judge the Start button, so
// callers follow it with updateStartButton.
void SubjectDialog::showRecord()
{
    const SubjectInfo& s = m_state.Subject;
    {
        // Unblocked, the ID's handler would run updateStartButton before the lists below show this
        // record. As the handlers are silent, the state is written back by hand after the block.
        const QSignalBlocker b1(m_id), b2(m_name1), b3(m_name2);
        m_id->setText(q(s.ID));
        m_name1->setText(q(s.Name1));
        m_name2->setText(q(s.Name2));
    }
    // A text from a hand-edited file that the field could not take whole is kept as the field shows it.
    m_state.Subject.ID = m_id->text().toStdString();
    m_state.Subject.Name1 = m_name1->text().toStdString();
    m_state.Subject.Name2 = m_name2->text().toStdString();
    // Any stored text other than "0", "M" or "F", an empty one included, selects nothing;
    // updateStartButton then asks for a new choice and names the odd value.
    m_sex->setCurrentIndex(s.Sex == "0" ? 0 : s.Sex == "M" ? 1 : s.Sex == "F" ? 2 : -1);
    // An age or a sleep time the lists do not hold (the children's years end at 20; a hand-edited
    // file) is added to its list, so what the run will keep is what the dialog shows.
    showNumber(m_years, s.AgeYear, QString::number(s.AgeYear));
    showNumber(m_sleep, s.SleepTime, sleepText(texts(m_kana), s.SleepTime));
    // Months beyond 11 are no age: the examiner chooses again.
    m_months->setCurrentIndex(s.AgeMonth < m_months->count() ? s.AgeMonth : -1);
    for (int k = 0; k < kCommentBoxes; ++k) {
        const QSignalBlocker block(m_comments[k]);
        m_comments[k]->setText(q(s.Comment[k]));
    }
    showTaskChoice();
}

// UserRole carries an entry's number, and the role after it marks entries added here. The removal
// loop runs from the end, so taking one out does not shift those still to be checked.
void SubjectDialog::showNumber(QComboBox* box, int value, const QString& text)
{
    constexpr int kAddedRole = Qt::UserRole + 1;
    // An entry added for an earlier value goes first.
    for (int i = box->count() - 1; i >= 0; --i)
        if (box->itemData(i, kAddedRole).toBool())
            box->removeItem(i);
    // 0 is "not entered" where the list has no entry for it (the sleep): nothing to show.
    if (box->findData(value) < 0 && value != 0) {
        // Finds the place that keeps the list ascending. A sleep time of 455 passes the 15 entries
        // from 30 to 450 and goes in at index 15, before 480.
        int at = 0;
        while (at < box->count() && box->itemData(at).toInt() < value)
            ++at;
        box->insertItem(at, text, value);
        box->setItemData(at, true, kAddedRole);
    }
    selectByData(box, value);
}

void SubjectDialog::showTaskChoice()
{
    // A condition the list does not hold (the free condition above all) is named in the empty list,
    // so the examiner sees what is in force rather than a blank.
    const int condType = m_state.Conditions.CondType;
    // Qt shows the placeholder only while nothing is selected, so setting it does no harm when the
    // list does hold the condition.
    m_task->setPlaceholderText(
        q(condType == kFreeCondition && m_kana ? std::string("フリーじょうけん") : presetName(condType)));
    selectByData(m_task, condType);
}

void SubjectDialog::updateStartButton()
{
    // Judged on what the dialog shows, so a value it cannot show is never saved with a run.
    const SubjectTexts& t = texts(m_kana);
    const SubjectInfo& s = m_state.Subject;
    QStringList missing;
    if (m_id->text().isEmpty() || s.ID.empty())
        missing << withoutMark(t.id);
    // Index 0 is "not entered" and -1 a stored value the list lacks; both count as missing.
    const int sex = m_sex->currentIndex();
    if ((sex != 1 && sex != 2) || s.Sex == "0")
        missing << withoutMark(t.sex);
    // An age of 0 years and 0 months counts as not entered, while 0 years and 3 months is
    // accepted.
    if (m_years->currentIndex() < 0 || m_months->currentIndex() < 0 || (s.AgeYear == 0 && s.AgeMonth == 0))
        missing << withoutMark(t.age);
    if (m_sleep->currentIndex() < 0 || s.SleepTime == 0)
        missing << withoutMark(t.sleep);
    m_start->setEnabled(missing.isEmpty());

    // Odd stored values are listed before the missing fields. A stored sex of "X" gives two lines:
    // the one quoting it, and the one naming sex among the fields still to fill in.
    QStringList lines;
    if (sex < 0)
        lines << q(t.oddSex).arg(q(s.Sex));
    if (m_months->currentIndex() < 0 && s.AgeMonth > 11)
        lines << q(t.oddMonths).arg(s.AgeMonth);
    if (!missing.isEmpty())
        lines << q(t.missing).arg(missing.join(q(t.separator)));
    m_missing->setText(lines.join(QLatin1Char('\n')));
    m_missing->setVisible(!lines.isEmpty());
}

// Read from the conditions themselves and not from the task list, so it is right also when the
// list has nothing selected.
void SubjectDialog::showSummary()
{
    m_summary->setText(q(conditionSummary(m_state.Conditions)));
}

// Also reached from done(), through commitIfEdited, while the dialog is closing.
void SubjectDialog::commentCommitted(int index, const QString& text)
{
    m_state.Subject.Comment[index] = text.toStdString();
}

// Starts again from the standard note each time, so a second failure replaces the first message
// instead of adding to it.
void SubjectDialog::showWriteFailure(const QString& message)
{
    m_note->setText(q(texts(m_kana).note) + QStringLiteral("\n") + message);
}

// Does nothing for a field whose validator is missing or of another kind. The label and limit are
// captured by value, because the handler runs long after this call.
void SubjectDialog::watchField(const QValidator* validator, const QString& label)
{
    const auto* limit = qobject_cast<const Cp932LimitValidator*>(validator);
    if (!limit)
        return;
    const std::size_t maxBytes = limit->maxBytes();
    connect(limit, &Cp932LimitValidator::adjusted, this,
            [this, label, maxBytes](const Cp932LimitValidator::Fit& fit) {
                QStringList why;
                // The problems are bit flags, so one paste can give several reasons, joined by a
                // space. A full-width character takes two bytes in code page 932, so a limit of 20
                // bytes is reported as 10 such characters.
                if (fit.problems & Cp932LimitValidator::TooLong)
                    why << QStringLiteral("「%1」は %2 バイト（全角 %3 文字）までです。入りきらない %4 "
                                          "文字は入れませんでした。")
                               .arg(label)
                               .arg(maxBytes)
                               .arg(maxBytes / 2)
                               .arg(fit.cutCharacters);
                if (fit.problems & Cp932LimitValidator::NotStorable)
                    why << QStringLiteral("「%1」はファイルに保存できない文字のため入れませんでした。")
                               .arg(fit.notStorable);
                if (fit.problems & Cp932LimitValidator::ControlCharacter)
                    why << QStringLiteral("タブや改行などの制御文字は入れませんでした。");
                showInputMessage(why.join(QLatin1Char(' ')));
            });
}

// An empty text hides the label, so it takes no room in the layout.
void SubjectDialog::showInputMessage(const QString& text)
{
    m_inputMessage->setText(text);
    m_inputMessage->setVisible(!text.isEmpty());
}

// The age dialog works on the same state. After Set the whole record is shown again and Start
// judged anew; after any other answer the form is left as it is.
void SubjectDialog::openAgeDialog()
{
    AgeDialog dialog(m_state, m_kana, m_today, this);
    if (ModalRunner::runDialogBox(dialog) == AgeDialog::Set) {
        showRecord();
        updateStartButton();
    }
}

// The commits must come first: they can write the comments into the state through
// commentCommitted, so a restore made before them would be overwritten by the text typed for the
// practice run. Start restores nothing, Practice restores the comments, and Cancel restores the
// condition while the typed comments stay.
void SubjectDialog::done(int answer)
{
    // A comment still being typed reaches its history as if its box had been left.
    for (HistoryBox* box : m_comments)
        box->commitIfEdited();
    // A comment typed for a practice run ("練習のみ") belongs to that run: the next test run starts
    // from the comments there were before. What was typed stays in the box's history to choose again.
    if (answer == Practice)
        m_state.Subject.Comment = m_commentsAtOpen;
    // The subject's details stay as entered, but a task tried in the list and then cancelled would
    // silently replace the condition in force: Cancel keeps the one the dialog opened with.
    if (answer == Cancel && !(m_state.Conditions == m_conditionsAtOpen)) {
        m_state.Conditions = m_conditionsAtOpen;
        showTaskChoice();
        showSummary();
    }
    QDialog::done(answer);
}

// QDialog calls this for Escape and for closing the window. Its own version would end with 0,
// which is none of the answers, and done() would then not put the condition back.
void SubjectDialog::reject()
{
    done(Cancel);
}

// A line edit passes Enter on after handling it, so the key arrives here. On a focused button it
// clicks, and on a disabled one it does nothing; anywhere else it moves the focus to the next
// field. Accepting the event ends its handling here. Other keys go to QDialog, which turns Escape
// into reject().
void SubjectDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            if (button->isEnabled())
                button->click();
        } else {
            focusNextChild();
        }
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace owl
