/*
 * Builds a dialog from a table of field definitions, each holding a pair of functions that read
 * and write one member of the conditions, so that making the editors, filling them and reading
 * them back are loops over that table. Values go from the conditions into the editors with signals
 * blocked, and come back laid over the base copy taken at the start. A change in an editor
 * recomputes the summary, length and notice from a clamped copy, while the editors keep what was
 * typed. Saving clamps once more: if anything had to be put right, the result is shown and the
 * press ends there, otherwise the conditions go to the save function and the dialog closes when it
 * reports no failure.
 */
#include "dialogs/free_condition_dialog.h"

#include "dialogs/condition_spin_box.h"

#include "results/panel_figures.h"
#include "session/session_record_ops.h"
#include "settings/condition_limits.h"
#include "settings/presets.h"
#include "wintools/dialog_placement.h"
#include "wintools/modal_runner.h"
#include "wintools/tool_fonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>
#include <limits>
#include <type_traits>

namespace owl {

namespace {

// Literals here are taken as UTF-8; the overload below does the same for the std::string texts
// that the settings and session functions return.
QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QString q(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// Chooses the editor in buildControls: a spin box, a check box or a combo box.
enum class Kind { Number, Switch, Task };

// One row of the table. The texts are pointers to string literals and the accessors are plain
// function pointers, so a copy stays good after the table it came from is gone. Values pass as
// long long whatever type the member has.
struct FieldSpec {
    Kind kind;
    const char* key;
    const char* caption;
    const char* unit;
    const char* help;
    long long (*get)(const TaskConditions&);
    void (*set)(TaskConditions&, long long);
    // What the field holds: the limits a run relies on, the same the program applies to a settings
    // file, so a value the run could not use cannot be typed.
    long long low;
    long long high;
};

// The member is a template argument, not a captured value, so the lambdas capture nothing and can
// turn into the function pointers of FieldSpec. The setter casts back to the member's own type
// without a check, so the limits given must lie within that type; ReverseWaitTime, for one, takes
// its end from uint16_t. The default limits 0 and 1 serve the switches and the task.
template <auto Member>
FieldSpec field(Kind kind, const char* key, const char* caption, const char* unit, const char* help,
                long long low = 0, long long high = 1)
{
    using T = std::remove_cvref_t<decltype(std::declval<TaskConditions&>().*Member)>;
    return {kind,
            key,
            caption,
            unit,
            help,
            [](const TaskConditions& c) -> long long { return c.*Member; },
            [](TaskConditions& c, long long v) { c.*Member = static_cast<T>(v); },
            low,
            high};
}

struct Group {
    const char* title;
    std::vector<FieldSpec> fields;
};

// Makes a new table at every call. The order here is the order on the screen, and the position of
// a group also decides its column, so a group put in or moved can shift others to the other
// column.
std::vector<Group> groups()
{
    using C = TaskConditions;
    const Kind N = Kind::Number;
    const Kind S = Kind::Switch;
    // The end for fields that have no limit of their own beyond what the file can store.
    // changeText compares with this same constant to choose its wording, so another large number
    // here would be worded as an ordinary range.
    const long long kFile = kMaxStoredUnsigned;
    return {
        {"課題",
         {field<&C::TaskType>(Kind::Task, "TaskType", "課題の種類", "",
                              "図形課題: 標的の図形 / 場所課題: 標的の位置"),
          field<&C::PositionNum>(N, "PositionNum", "分割数", "× N", "画面を N × N の位置に分けます",
                                 kMinPositionNum, kMaxPositionNum),
          field<&C::TargetRate>(N, "TargetRate", "標的の割合", "%", "標的が出る割合", 0, kMaxTargetRate),
          field<&C::ReverseTarget>(S, "ReverseTarget", "途中で標的を反転", "",
                                   "図形課題: 半分の時間で答える図形が替わります"),
          field<&C::ReverseWaitTime>(N, "ReverseWaitTime", "反転前の休止", "秒",
                                     "反転の前の休止（検査時間に含めません）", 0,
                                     std::numeric_limits<std::uint16_t>::max())}},
        {"時間",
         {field<&C::TargetAppear>(N, "TargetAppear", "提示時間", "ms", "図形が見えている時間",
                                  kMinTargetAppear, kMaxTargetAppear),
          field<&C::TargetInterval>(N, "TargetInterval", "待ち時間", "ms", "消えてから次の提示までの平均",
                                    kMinTargetInterval, kMaxTargetInterval),
          field<&C::TargetRandom>(N, "TargetRandom", "待ち時間のばらつき", "%", "待ち時間に対する前後の幅", 0,
                                  kMaxTargetRandom),
          field<&C::TotalTaskTime>(N, "TotalTaskTime", "検査時間", "秒", "休止を除いた長さ",
                                   kMinTotalTaskTime, kMaxTotalTaskTime)}},
        {"表示と音",
         {field<&C::ShowTaskInfoSw>(S, "ShowTaskInfoSw", "検査情報の表示", "",
                                    "検査画面の上に得点、下に案内"),
          field<&C::AudioIndicateSw>(S, "AudioIndicateSw", "音声の案内", "",
                                     "開始と切り替えの音声メッセージ"),
          field<&C::TargetSelectSw>(S, "TargetSelectSw", "ランダムな音", "",
                                    "検査中 8〜16 秒ごとに音を鳴らします")}},
        {"提示時間の変化",
         {field<&C::AutoAppearTimeSw>(S, "AutoAppearTimeSw", "次第に短くする", "",
                                      "開始の分から毎分短くし、最短提示時間へ"),
          field<&C::AutoAppearStart>(N, "AutoAppearStart", "短くし始める分", "分",
                                     "0 から数えた分、集計区間もここまで", 0, kMaxAutoAppearStart),
          field<&C::RandomAppearSw>(S, "RandomAppearSw", "ランダムな提示時間", "",
                                    "最短提示時間まで 20ms おきの値を順不同に（優先）"),
          field<&C::AutoAppearEndTime>(N, "AutoAppearEndTime", "最短提示時間", "ms",
                                       "次第に短くする終わりの値、ランダムの下限", kMinAutoAppearEndTime,
                                       kMaxTargetAppear)}},
        {"評価",
         {field<&C::CommissionTime>(N, "CommissionTime", "お手つきとする反応", "ms",
                                    "これより速い正しい反応をお手つき（CE）に", 0, kFile),
          field<&C::ReptFirstExitSw>(S, "ReptFirstExitSw", "最初の 1 分を除く", "",
                                     "集計区間から最初の 1 分を除きます"),
          field<&C::ReptCalcSession>(N, "ReptCalcSession", "集計区間の長さ", "分",
                                     "集計区間の分数、0 は終わりまで", 0, kMaxReptCalcSession),
          field<&C::ResultAreaSw>(S, "ResultAreaSw", "分析区間で表示", "",
                                  "結果を分析区間の数値で表示します"),
          field<&C::AreaStartTime>(N, "AreaStartTime", "分析区間の始め", "秒", "検査の始めからの秒数", 0,
                                   kFile),
          field<&C::AreaStopTime>(N, "AreaStopTime", "分析区間の終わり", "秒",
                                  "検査の終わりの何秒前で終えるか", 0, kFile)}},
    };
}

// The unit a field's numbers are said with ("5", not "5 × N").
QString spokenUnit(const FieldSpec& s)
{
    // The comparison is by characters; comparing the two pointers would depend on whether equal
    // literals share storage.
    return std::string_view(s.unit) == "× N" ? QString() : q(s.unit);
}

QString withUnit(long long value, const QString& unit)
{
    return unit.isEmpty() ? QString::number(value) : QStringLiteral("%1 %2").arg(value).arg(unit);
}

// A change the editor makes, in the examiner's words: `done` once the field shows it.
QString changeText(const ConditionChange& change, bool done)
{
    // These values stand when the key is not in the table: a change to the screen size, which has
    // no editor here, is still worded with a caption and a unit.
    QString caption = q("画面の大きさ");
    QString unit = q("インチ");
    long long low = 0;
    long long high = kMaxStoredUnsigned;
    for (const Group& g : groups())
        for (const FieldSpec& s : g.fields)
            if (change.key == s.key) {
                caption = q(s.caption);
                unit = spokenUnit(s);
                low = s.low;
                high = s.high;
            }
    const QString verb = done ? q("にしました") : q("にします");
    // Tested first because the reason is the spacing between presentations, not the field's own
    // limits, so a range message would mislead. The texts go in through one arg call, so that a
    // "%" coming from a unit is not taken up by a later replacement; the number for %5 follows.
    if (change.forOnsetToOnset)
        return q("「%1」を %2 から %3 %4（提示の始まりから次の始まりまでが、ばらつきで最も短くなっても %5 ms "
                 "あるように）")
            .arg(caption, withUnit(change.before, unit), withUnit(change.after, unit), verb)
            .arg(kMinOnsetToOnset);
    // Applies when the value is above an end that is only the file's. A value below the start of
    // such a field goes on to the range message, which then reads "以上".
    if (high >= static_cast<long long>(kMaxStoredUnsigned) && change.before > high)
        return q("「%1」の %2 は結果ファイルに残せる値より大きいため %3 %4")
            .arg(caption, withUnit(change.before, unit), withUnit(change.after, unit), verb);
    return q("「%1」の %2 は %3 の外のため %4 %5")
        .arg(caption, withUnit(change.before, unit), ConditionSpinBox::rangeText(low, high, unit),
             withUnit(change.after, unit), verb);
}

// The widest jitter that keeps the interval as it is, or -1 when none does.
int widestJitterKeepingInterval(TaskConditions c)
{
    // Counts down from the typed jitter, or from the limit if that is smaller, so the first value
    // that passes is the widest one not above what was typed. With 40 typed, if 40 to 26 leave the
    // onsets too close and 25 does not, the result is 25. It works on its own copy of the
    // conditions. When even 0 fails, the presentation and interval themselves are too short, and
    // -1 says so.
    for (int random = std::min(c.TargetRandom, kMaxTargetRandom); random >= 0; --random) {
        c.TargetRandom = random;
        if (shortestOnsetToOnset(c) >= kMinOnsetToOnset)
            return random;
    }
    return -1;
}

QString minutesAndSeconds(long long seconds)
{
    // The seconds are padded to two digits: 125 gives 2分05秒.
    return QStringLiteral("%1分%2秒").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// A table row with the widgets made for it. One of number, check and task is set, according to the
// kind, and the others stay null; value() relies on this when it falls through to task. The
// widgets belong to their Qt parents, so copying a Field copies pointers and owns nothing.
struct FreeConditionDialog::Field {
    FieldSpec definition;
    ConditionSpinBox* number = nullptr;
    QLabel* help = nullptr;
    QString helpText;
    QCheckBox* check = nullptr;
    QComboBox* task = nullptr;

    long long value() const
    {
        if (number)
            return number->value();
        if (check)
            return check->isChecked() ? 1 : 0;
        // The item's data, not its index, so a kind added later by showConditions reads back as
        // its own number.
        return task->currentData().toLongLong();
    }
};

FreeConditionDialog::FreeConditionDialog(const TaskConditions& current, SaveFunction save, QWidget* parent)
    : QDialog(parent), m_base(current), m_save(std::move(save))
{
    setObjectName(QStringLiteral("FREECONDITION"));
    setWindowTitle(q("自由条件の設定"));
    // Set before the controls are made, since the size hints that buildControls measures depend on
    // the font.
    setFont(ToolFonts::font(ToolFonts::kFontSmall));
    buildControls(current);
    // Filling the editors sends no signals, so updateLines has to be called once by hand
    // afterwards. Placement comes last, when the contents that decide the size are there.
    showConditions(current);
    updateLines();
    if (parent)
        DialogPlacement::centerOverWindow(*this, *parent->window());
    else
        DialogPlacement::centerDialog(*this);
}

// Defined here, where Field is complete; the header only declares it, and destroying the vector of
// fields needs the full type.
FreeConditionDialog::~FreeConditionDialog() = default;

int FreeConditionDialog::open(const TaskConditions& current, SaveFunction save, QWidget* parent)
{
    // The dialog is gone when this returns, so the caller gets the edited values through the save
    // function and from here just the result code.
    FreeConditionDialog dialog(current, std::move(save), parent);
    return ModalRunner::runDialogBox(dialog);
}

void FreeConditionDialog::buildControls(const TaskConditions& current)
{
    auto* top = new QVBoxLayout(this);
    auto* intro =
        new QLabel(q("いまの課題「" + presetName(current.CondType) +
                     "」の値から始めます。保存すると、次の検査からこの自由条件（フリー条件）で行います。"),
                   this);
    intro->setObjectName(QStringLiteral("intro"));
    intro->setWordWrap(true);
    top->addWidget(intro);

    // Two columns of groups, so the dialog fits a 1280 x 720 screen; on a smaller one they scroll.
    auto* fields = new QWidget;
    auto* columns = new QHBoxLayout(fields);
    columns->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column[2] = {new QVBoxLayout, new QVBoxLayout};
    columns->addLayout(column[0]);
    columns->addLayout(column[1]);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("fields"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus); // the keyboard goes from field to field
    top->addWidget(scroll, 1);

    int groupIndex = 0;
    for (Group& g : groups()) {
        auto* box = new QGroupBox(q(g.title), fields);
        auto* grid = new QGridLayout(box);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(4);
        grid->setColumnStretch(3, 1);
        int row = 0;
        for (FieldSpec& s : g.fields) {
            // Takes a copy of the table row, because the table is a temporary that ends with the
            // loop.
            Field field{s, {}, {}, {}, {}, {}};
            QWidget* editor = nullptr;
            auto* caption = new QLabel(q(s.caption), box);
            auto* help = new QLabel(box);
            if (s.kind == Kind::Number) {
                // What the field says stands in place of its help, in red, until a good value is typed.
                field.number = new ConditionSpinBox(
                    s.low, s.high, spokenUnit(s),
                    [help, text = QString()](const QString& said) mutable {
                        // The help is picked up at the first message, not when the box is made:
                        // its text includes the box's own range and so is set further down, after
                        // the box exists. An empty message brings the help back in grey.
                        if (text.isNull())
                            text = help->text();
                        help->setText(said.isEmpty() ? text : said);
                        help->setStyleSheet(said.isEmpty() ? QStringLiteral("color: #505050")
                                                           : QStringLiteral("color: #c00000"));
                    },
                    box);
                field.number->setMinimumWidth(ToolFonts::averageCharWidth(ToolFonts::kFontSmall) * 8);
                // Connected after the constructor has set the range, which can itself change the
                // value. updateLines uses the summary, length and notice labels, and those are
                // made after this loop.
                connect(field.number, &QSpinBox::valueChanged, this, &FreeConditionDialog::updateLines);
                editor = field.number;
            } else if (s.kind == Kind::Switch) {
                field.check = new QCheckBox(box);
                connect(field.check, &QCheckBox::toggled, this, &FreeConditionDialog::updateLines);
                editor = field.check;
            } else {
                field.task = new QComboBox(box);
                field.task->addItem(q("図形課題"), 0);
                field.task->addItem(q("場所課題"), 1);
                // Adding the first item moves the current index from -1 to 0. Connecting before
                // that would run updateLines while its labels are still null.
                connect(field.task, &QComboBox::currentIndexChanged, this, &FreeConditionDialog::updateLines);
                editor = field.task;
            }
            // The settings key serves as the object name, and the help label has the same name
            // with "Help" added, so both can be found by key.
            editor->setObjectName(QString::fromLatin1(s.key));
            editor->setToolTip(q("設定ファイルでは %1").arg(QString::fromLatin1(s.key)));
            caption->setBuddy(editor);
            auto* unit = new QLabel(q(s.unit), box);
            field.helpText = q(s.help);
            if (field.number)
                field.helpText += q("（") + field.number->rangeText() + q("）");
            help->setText(field.helpText);
            field.help = help;
            help->setObjectName(QString::fromLatin1(s.key) + QStringLiteral("Help"));
            help->setStyleSheet(QStringLiteral("color: #505050"));
            grid->addWidget(caption, row, 0);
            grid->addWidget(editor, row, 1);
            grid->addWidget(unit, row, 2);
            grid->addWidget(help, row, 3);
            ++row;
            // Stores a copy, so every pointer has to be set in the local field before this line.
            m_fields.push_back(field);
        }
        // The first three groups go to the left column and the rest to the right.
        column[groupIndex < 3 ? 0 : 1]->addWidget(box);
        ++groupIndex;
    }
    column[0]->addStretch(1);
    column[1]->addStretch(1);
    // The scroll area takes ownership of the widget here. Its layout must already be in place, or
    // the contents would not show.
    scroll->setWidget(fields);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setFrameShape(QFrame::StyledPanel);
    m_summary->setFrameShadow(QFrame::Sunken);
    top->addWidget(m_summary);
    m_length = new QLabel(this);
    m_length->setObjectName(QStringLiteral("length"));
    top->addWidget(m_length);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("notice"));
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(QStringLiteral("color: #c00000"));
    top->addWidget(m_notice);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_saveButton = new QPushButton(q("保存"), this);
    m_saveButton->setObjectName(QStringLiteral("save"));
    m_saveButton->setDefault(true);
    auto* cancel = new QPushButton(q("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addWidget(m_saveButton);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    connect(m_saveButton, &QPushButton::clicked, this, &FreeConditionDialog::savePressed);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The whole of the fields where the screen has room for them, else as much as it has.
    const QSize want = fields->sizeHint();
    // The dialog may have no screen yet, so the primary one is tried, and with neither a 1280 x
    // 720 area is assumed.
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect room = shown ? shown->availableGeometry() : QRect(0, 0, 1280, 720);
    const int otherRows = 9 * ToolFonts::charHeight(ToolFonts::kFontSmall); // intro, lines, buttons
    // The width of the scroll bar is added so that its appearance does not force sideways
    // scrolling as well. For example, in a room 720 high with a character height of 16, the other
    // rows take 144 and the margin 40, so fields that want 700 get 536 and scroll. The height does
    // not go below 120.
    scroll->setMinimumSize(
        std::min(want.width() + scroll->verticalScrollBar()->sizeHint().width(), room.width() - 40),
        std::max(120, std::min(want.height(), room.height() - otherRows - 40)));
}

void FreeConditionDialog::showConditions(const TaskConditions& conditions)
{
    // The notes belong to the latest filling, so the ones from opening do not outlast the refill
    // that savePressed does.
    m_loadNotes.clear();
    for (Field& f : m_fields) {
        const long long value = f.definition.get(conditions);
        if (f.number) {
            // Without the block, every setValue would run updateLines on a mixture of new values
            // and old ones. The caller runs it once after all the fields are filled.
            const QSignalBlocker block(f.number);
            // A value the field cannot hold is said, not dropped quietly.
            const long long shown = std::clamp(value, f.definition.low, f.definition.high);
            // With limits of 1 and 10, a stored 12 is shown as 10, and the note names both
            // numbers.
            if (shown != value)
                m_loadNotes << changeText({f.definition.key, value, shown, false}, true);
            f.number->setValue(static_cast<int>(shown));
        } else if (f.check) {
            const QSignalBlocker block(f.check);
            f.check->setChecked(value != 0);
        } else {
            const QSignalBlocker block(f.task);
            // The extra item carries the unknown number as its data, so conditions() writes it
            // back unchanged. A later filling finds that item here and does not add it twice.
            int index = f.task->findData(value);
            if (index < 0) {
                // A kind without figures stays what it is.
                f.task->addItem(q("その他（" + std::to_string(value) + ": 図形を表示しない）"), value);
                index = f.task->count() - 1;
            }
            f.task->setCurrentIndex(index);
        }
    }
}

TaskConditions FreeConditionDialog::conditions() const
{
    // Starting from the base copy keeps the members that have no editor. The table's setters then
    // overwrite the ones that do, with the values as they stand in the editors.
    TaskConditions c = m_base;
    c.CondType = kFreeCondition;
    for (const Field& f : m_fields)
        f.definition.set(c, f.value());
    return c;
}

QString FreeConditionDialog::lengthText(const TaskConditions& c)
{
    const long long total = c.TotalTaskTime;
    QString text = q("検査の長さ ") + minutesAndSeconds(total);
    // The pause is counted only for the figure task with reversal on. A total of 600 with a pause
    // of 10 reads 10分00秒, then 10分10秒 with the pause.
    if (c.TaskType == 0 && c.ReverseTarget != 0 && c.ReverseWaitTime > 0)
        text += q("（反転前の休止 %1秒を含めると ").arg(c.ReverseWaitTime) +
                minutesAndSeconds(total + c.ReverseWaitTime) + q("）");
    // Uses the mean interval, so jitter does not enter and the count is approximate. The sum is
    // widened first so that it cannot overflow an int.
    const long long onset = static_cast<long long>(c.TargetAppear) + c.TargetInterval;
    // Guards the division against a zero onset. With 100 ms shown, 1900 ms of waiting and 600
    // seconds, 600000 / 2000 gives 300 presentations, and a rate of 20 gives 60 targets. Both
    // divisions round down.
    if (onset > 0 && total > 0) {
        const long long presentations = total * 1000 / onset;
        text += q("  提示 約 %1 回（うち標的 約 %2 回）")
                    .arg(presentations)
                    .arg(presentations * std::clamp(c.TargetRate, 0, 100) / 100);
    }
    return text;
}

void FreeConditionDialog::updateLines()
{
    // The lines show what will be saved: the values as the editor will put them right.
    const ClampedConditions clamped = clampConditions(conditions());
    m_summary->setText(q(conditionSummary(clamped.conditions)));
    m_length->setText(lengthText(clamped.conditions));
    QStringList lines;
    if (!m_loadNotes.isEmpty()) {
        lines << q("設定ファイルの次の値はこの画面では使えないため直しました（まだ保存していません）:");
        lines << m_loadNotes;
    }
    for (const std::string& warning : shortRunWarnings(snapshotConditions(clamped.conditions)))
        lines << q(warning);
    if (!clamped.changes.empty()) {
        lines << q("保存するときに次のように直します:");
        for (const ConditionChange& change : clamped.changes)
            lines << changeText(change, false);
        // Gets the typed conditions as well, because the hint searches for a jitter that would
        // leave the typed interval alone. It may come back empty, and the removal below takes such
        // lines out.
        lines << jitterHint(conditions(), clamped);
    }
    lines.removeAll(QString());
    // Replaces the whole notice, including a message left by savePressed, so such a message lasts
    // until the next change of a value.
    m_notice->setText(lines.join(QLatin1Char('\n')));
}

QString FreeConditionDialog::jitterHint(const TaskConditions& typed, const ClampedConditions& clamped)
{
    for (const ConditionChange& change : clamped.changes) {
        if (!change.forOnsetToOnset)
            continue;
        const int widest = widestJitterKeepingInterval(typed);
        // A result of 0 is a real answer: the interval can stay if there is no jitter at all.
        // Below 0 no jitter helps, so the advice turns to the sum of the two times.
        if (widest >= 0)
            return q("（「待ち時間のばらつき」を %1 % 以下にすると、待ち時間は %2 ms のままです）")
                .arg(widest)
                .arg(change.before);
        return q("（「提示時間」と「待ち時間」の和を %1 ms 以上にすると、待ち時間はそのままです）")
            .arg(kMinOnsetToOnset);
    }
    return {};
}

void FreeConditionDialog::savePressed()
{
    // A number a field has just put right (left below its start, or emptied) is seen before it is saved.
    QStringList corrected;
    // takeCorrected clears its flag, so each correction holds up one press. The reason is read
    // from the help label now, while it still shows the field's message.
    for (Field& f : m_fields)
        if (f.number && f.number->takeCorrected())
            corrected << q("「%1」: %2").arg(q(f.definition.caption), f.help->text());
    const ClampedConditions clamped = clampConditions(conditions());
    const TaskConditions& c = clamped.conditions;
    if (!clamped.changes.empty() || !corrected.isEmpty()) {
        // The values are put right where the examiner sees them; saving takes a second press.
        showConditions(c);
        // Must come before the notice is set below, since updateLines writes the same label. It is
        // called by hand because the filling above was silent.
        updateLines();
        QStringList lines;
        lines << q("値を次のように直しました。確かめてから、もう一度「保存」を押してください:");
        lines << corrected;
        for (const ConditionChange& change : clamped.changes)
            lines << changeText(change, true);
        m_notice->setText(lines.join(QLatin1Char('\n')));
        // Returns without saving. On the next press the editors already hold the clamped values,
        // so it goes through once there is nothing more to put right.
        return;
    }
    // With no save function given, the list is empty and the press counts as a success.
    const std::vector<std::string> failures = m_save ? m_save(c) : std::vector<std::string>{};
    if (!failures.empty()) {
        QStringList lines;
        lines << q("保存できませんでした（値はこの画面に残っています）:");
        for (const std::string& failure : failures)
            lines << q(failure);
        m_notice->setText(lines.join(QLatin1Char('\n')));
        // The dialog stays open with the editors untouched, so the examiner can press again once
        // the cause is dealt with.
        return;
    }
    done(kSaved);
}

} // namespace owl
