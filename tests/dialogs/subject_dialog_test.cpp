/*
 * Drives the dialog that takes a subject's data before a run, in its adult and kana templates, and
 * checks what each field shows, what reaches the state and when the start button is offered.
 * Choices and typed text go into the state while the dialog is open; comments also go to a history
 * in the subject file, and a task choice puts its preset into the conditions. Closing settles the
 * rest: cancel restores the conditions, practice gives back the earlier comment, start keeps both.
 * Modal runs are answered by actions queued beforehand, one for each dialog that opens.
 */
#include "dialogs/subject_dialog.h"

#include "dialogs/age_dialog.h"
#include "dialogs/dialog_test_support.h"
#include "dialogs/history_box.h"
#include "settings/presets.h"
#include "subject/history_list.h"
#include "wintools/colour_label.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace owl {
namespace {

using test::child;
using test::choose;
using test::itemTexts;

class SubjectDialogTest : public test::DialogFixture {
protected:
    void SetUp() override
    {
        // The base set-up gives the state a subject file in a fresh folder, which the comment
        // history is written to. The last valid age is static and would otherwise carry over from
        // an earlier test.
        DialogFixture::SetUp();
        AgeDialog::resetLastValidAge();
        // Every required field filled.
        state.Subject.ID = "A-12";
        state.Subject.Sex = "M";
        state.Subject.AgeYear = 9;
        state.Subject.AgeMonth = 4;
        state.Subject.SleepTime = 480;
    }
};

TEST_F(SubjectDialogTest, StartButtonNeedsEveryRequiredField)
{
    // Each case starts from the complete state and changes one thing, so a wrong button state
    // points to that field.
    struct Case {
        const char* name;
        std::function<void(SubjectDialog&)> act;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {"all filled", [](SubjectDialog&) {}, true},
        {"ID emptied", [](SubjectDialog& d) { child<QLineEdit>(d, "1200")->clear(); }, false},
        {"sex back to not given", [](SubjectDialog& d) { choose(child<QComboBox>(d, "1208"), 0); }, false},
        {"age 0 years 0 months",
         [](SubjectDialog& d) {
             // The age counts as missing when years and months are both 0; the case after this
             // keeps 0 years but adds a month, and that is enough for an infant.
             choose(child<QComboBox>(d, "1258"), 0);
             choose(child<QComboBox>(d, "1259"), 0);
         },
         false},
        {"0 years but 1 month",
         [](SubjectDialog& d) {
             choose(child<QComboBox>(d, "1258"), 0);
             choose(child<QComboBox>(d, "1259"), 1);
         },
         true},
        {"female", [](SubjectDialog& d) { choose(child<QComboBox>(d, "1208"), 2); }, true},
    };
    for (const Case& c : cases) {
        // The dialog writes into the state it is given, so each case works on its own copy.
        AppState s = state;
        SubjectDialog dialog(s, false);
        c.act(dialog);
        EXPECT_EQ(child<QPushButton>(dialog, "1")->isEnabled(), c.enabled) << c.name;
        // Practice asks for none of the required fields, so its button stays on in every case.
        EXPECT_TRUE(child<QPushButton>(dialog, "6")->isEnabled()) << c.name;
    }

    // Sleep not entered: no entry carries 0, the button stays off until one is chosen.
    state.Subject.SleepTime = 0;
    SubjectDialog dialog(state, false);
    auto* sleep = child<QComboBox>(dialog, "1239");
    EXPECT_EQ(sleep->currentIndex(), -1);
    EXPECT_FALSE(child<QPushButton>(dialog, "1")->isEnabled());
    // The first entry is half an hour. Even so it has to be chosen: the dialog does not pick it by
    // itself.
    choose(sleep, 0);
    EXPECT_EQ(state.Subject.SleepTime, 30);
    EXPECT_TRUE(child<QPushButton>(dialog, "1")->isEnabled());
}

TEST_F(SubjectDialogTest, TypedValuesReachTheStateAndEmptyIdStillAllowsPractice)
{
    SubjectDialog dialog(state, false);
    auto* id = child<QLineEdit>(dialog, "1200");
    // Clearing the field reaches the state at once, without leaving the field or closing the
    // dialog.
    id->clear();
    EXPECT_TRUE(state.Subject.ID.empty());
    EXPECT_FALSE(child<QPushButton>(dialog, "1")->isEnabled());
    test::typeText(child<QLineEdit>(dialog, "1201"), QStringLiteral("山田"));
    choose(child<QComboBox>(dialog, "1208"), 2);
    choose(child<QComboBox>(dialog, "1258"), 12);
    EXPECT_EQ(state.Subject.Sex, "F");
    EXPECT_EQ(state.Subject.AgeYear, 12);
    // The text is rebuilt from both numbers: 12 from the list just used, 4 from the set-up.
    EXPECT_EQ(state.Subject.AgeText, "12Y4M");
    // Typing adds to what the field already held; it does not replace it.
    EXPECT_EQ(state.Subject.Name1, "新規山田");

    ModalRunner::queueTestAction([](QDialog& d) { child<QPushButton>(d, "6")->click(); });
    EXPECT_EQ(ModalRunner::runDialogBox(dialog), SubjectDialog::Practice);

    // Esc is cancel.
    SubjectDialog again(state, false);
    ModalRunner::queueTestAction([](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    EXPECT_EQ(ModalRunner::runDialogBox(again), SubjectDialog::Cancel);
}

TEST_F(SubjectDialogTest, IdTextIsLimitedToTheFieldsBytes)
{
    SubjectDialog dialog(state, false);
    auto* id = child<QLineEdit>(dialog, "1200");
    id->clear();
    // 30 keys against a limit of 19 bytes: the surplus is dropped and the first 19 stay.
    QTest::keyClicks(id, QString(30, QLatin1Char('7')));
    EXPECT_EQ(state.Subject.ID, std::string(kIdBytes, '7'));
    id->clear();
    // The limit counts two bytes for each of these characters, though the string compared below is
    // UTF-8, where each takes three.
    test::typeText(id, QStringLiteral("番号番号番号番号番号番号"));
    EXPECT_EQ(state.Subject.ID, "番号番号番号番号番"); // 18 of the 19 bytes; a tenth character would not fit
}

TEST_F(SubjectDialogTest, TextThatDoesNotFitOrCannotBeStoredIsLeftOutWithAWord)
{
    // What the field held, where the cursor was, what was typed or pasted there.
    const struct {
        // Worked through for the case typed in the middle: 18 letters leave room for one byte of
        // the 19, so of XYZ the X goes in at position 5, Y and Z are left out, and the message
        // counts 2 characters. The text already there is not pushed out at the end.
        const char* name;
        const char* field;
        QString before;
        int cursor;
        QString inserted;
        QString after;
        const char* says;
    } cases[] = {
        {"a paste too long keeps what fits", "1200", QString(), 0, QString(300, QLatin1Char('9')),
         QString(19, QLatin1Char('9')), "19 バイト"},
        {"a key past the limit", "1200", QString(19, QLatin1Char('1')), 19, QStringLiteral("2"),
         QString(19, QLatin1Char('1')), "入りきらない 1 文字"},
        {"typed in the middle, the typing gives way", "1200", QStringLiteral("ABCDEFGHIJKLMNOPQR"), 5,
         QStringLiteral("XYZ"), QStringLiteral("ABCDEXFGHIJKLMNOPQR"), "入りきらない 2 文字"},
        {"double-byte characters are never cut in half", "1200", QString(), 0,
         QStringLiteral("山田太郎山田太郎山田太郎"), QStringLiteral("山田太郎山田太郎山"), "全角 9 文字"},
        {"an emoji", "1201", QStringLiteral("山田"), 2, QStringLiteral("😀さん"), QStringLiteral("山田さん"),
         "「😀」はファイルに保存できない文字"},
        {"a tab and a line break", "1202", QString(), 0, QStringLiteral("やま\tだ\nたろう"),
         QStringLiteral("やまだたろう"), "制御文字"},
        {"a comment with a tab", "1220", QString(), 0, QStringLiteral("眠い\tあくび"),
         QStringLiteral("眠いあくび"), "制御文字"},
    };
    for (const auto& c : cases) {
        SubjectDialog dialog(state, false);
        auto* message = child<QLabel>(dialog, "inputMessage");
        QWidget* field = child<QWidget>(dialog, c.field);
        auto* edit = qobject_cast<QLineEdit*>(field);
        // The comment fields are editable combo boxes, so their text is reached through the line
        // edit inside.
        if (!edit)
            edit = qobject_cast<QComboBox*>(field)->lineEdit();
        ASSERT_NE(edit, nullptr) << c.name;
        edit->setText(c.before);
        // Setting a text that fits brings no message, so the one checked below comes from the
        // insert.
        EXPECT_TRUE(message->text().isEmpty()) << c.name;
        // setText moves the cursor to the end, so the position is set after it.
        edit->setCursorPosition(c.cursor);
        edit->insert(c.inserted); // as a paste or a key does
        EXPECT_EQ(edit->text(), c.after) << c.name;
        EXPECT_TRUE(message->text().contains(QString::fromUtf8(c.says)))
            << c.name << ": " << message->text().toStdString();
        // The ID is compared in the state too, to show that what was left out of the field did not
        // get there by another way.
        if (std::string(c.field) == "1200") {
            EXPECT_EQ(state.Subject.ID, c.after.toStdString()) << c.name;
        }
    }
}

TEST_F(SubjectDialogTest, TextThatFitsIsTakenWithoutAWord)
{
    SubjectDialog dialog(state, false);
    auto* id = child<QLineEdit>(dialog, "1200");
    id->clear();
    // Mixed widths within the limit: two double-byte characters and five single bytes make 9 of
    // the 19.
    id->insert(QStringLiteral("番号-0001"));
    EXPECT_EQ(id->text(), QStringLiteral("番号-0001"));
    EXPECT_TRUE(child<QLabel>(dialog, "inputMessage")->text().isEmpty());
}

TEST_F(SubjectDialogTest, ListsOfBothTemplates)
{
    SubjectDialog adult(state, false);
    EXPECT_EQ(adult.windowTitle(), QStringLiteral("検査情報入力"));
    EXPECT_EQ(itemTexts(child<QComboBox>(adult, "1208")), QStringList({"未入力", "M", "F"}));
    // 0 to 100 years for adults; the kana list below stops at 20 and so has 21 entries.
    EXPECT_EQ(child<QComboBox>(adult, "1258")->count(), 101);
    EXPECT_EQ(child<QComboBox>(adult, "1259")->count(), 12);
    auto* sleep = child<QComboBox>(adult, "1239");
    // Half-hour steps stored in minutes: entry 34 is 30 + 34 × 30 = 1050, or 17.5 hours. The
    // set-up's 480 minutes are therefore shown as 8.0.
    ASSERT_EQ(sleep->count(), 35);
    EXPECT_EQ(sleep->itemText(0), QStringLiteral(" 0.5時間 "));
    EXPECT_EQ(sleep->itemText(34), QStringLiteral(" 17.5時間 "));
    EXPECT_EQ(sleep->itemData(34).toInt(), 1050);
    EXPECT_EQ(sleep->currentText(), QStringLiteral(" 8.0時間 "));

    SubjectDialog kana(state, true);
    EXPECT_EQ(kana.windowTitle(), QStringLiteral("みみずくけんさのにゅうりょく"));
    EXPECT_EQ(itemTexts(child<QComboBox>(kana, "1208")), QStringList({"？（まだ）", "おとこ", "おんな"}));
    auto* years = child<QComboBox>(kana, "1258");
    // Each template has its own wording and range of years; the values behind them go to the same
    // state.
    EXPECT_EQ(years->count(), 21);
    EXPECT_EQ(years->itemText(20), QStringLiteral("20"));
    EXPECT_EQ(child<QComboBox>(kana, "1239")->itemText(0), QStringLiteral("0.5じかん"));
}

// What a run keeps of the required fields is what the dialog shows: a stored value a list cannot
// show is added to it, or the examiner must choose again before はじめる is offered.
TEST_F(SubjectDialogTest, EveryRequiredFieldShowsWhatTheRunKeepsOrWaitsForIt)
{
    struct Case {
        const char* name;
        std::function<void(SubjectInfo&)> stored;
        const char* field;  // the list that shows the value
        QString adultShown; // its text in either template; empty for no selection
        QString kanaShown;
        bool startable;
        const char* adultSays; // a part of the line under the note, empty when there is none
        const char* kanaSays;
    };
    // Two kinds of stored value are told apart. A usable one the list lacks is added and can be
    // started with: 45 minutes is 0.75 hours, shown as 0.8. One that is no valid choice, such as
    // sex X or 14 months, leaves the list unselected, and the line under the note names it.
    const std::vector<Case> cases = {
        {"age 27, past the children's list", [](SubjectInfo& s) { s.AgeYear = 27; }, "1258",
         QStringLiteral("27"), QStringLiteral("27"), true, "", ""},
        {"age 135, past both lists", [](SubjectInfo& s) { s.AgeYear = 135; }, "1258", QStringLiteral("135"),
         QStringLiteral("135"), true, "", ""},
        {"sex not given", [](SubjectInfo& s) { s.Sex = "0"; }, "1208", QStringLiteral("未入力"),
         QStringLiteral("？（まだ）"), false, "次を入力してください: 性別",
         "つぎをいれてください: おとこ,おんな"},
        {"sex of a hand-edited file", [](SubjectInfo& s) { s.Sex = "X"; }, "1208", QString(), QString(),
         false, "性別「X」は選べる値ではない", "「X」はえらべません"},
        {"months beyond 11", [](SubjectInfo& s) { s.AgeMonth = 14; }, "1259", QString(), QString(), false,
         "月数「14」は 0〜11 ではない", "「14」かげつはえらべません"},
        {"no age", [](SubjectInfo& s) { s.AgeYear = 0, s.AgeMonth = 0; }, "1258", QStringLiteral("0"),
         QStringLiteral("0"), false, "年齢", "とし"},
        {"sleep between entries", [](SubjectInfo& s) { s.SleepTime = 45; }, "1239",
         QStringLiteral(" 0.8時間 "), QStringLiteral("0.8じかん"), true, "", ""},
        {"sleep not given", [](SubjectInfo& s) { s.SleepTime = 0; }, "1239", QString(), QString(), false,
         "前夜の睡眠時間", "きのうねたじかん"},
        {"no ID", [](SubjectInfo& s) { s.ID.clear(); }, "1200", QString(), QString(), false, "ＩＤ",
         "ばんごう"},
    };
    for (const Case& c : cases) {
        for (const bool kana : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (kana ? " (kana)" : " (adult)"));
            AppState s = state;
            c.stored(s.Subject);
            // Taken after the case has put its value in, so it holds what the dialog was given.
            const SubjectInfo before = s.Subject;
            SubjectDialog dialog(s, kana);
            QWidget* field = child<QWidget>(dialog, c.field);
            // The ID is a plain line edit, so the cast gives null and the check of the list's text
            // is skipped for it.
            if (auto* list = qobject_cast<QComboBox*>(field)) {
                EXPECT_EQ(list->currentText(), kana ? c.kanaShown : c.adultShown);
            }
            auto* start = child<QPushButton>(dialog, "1");
            EXPECT_EQ(start->isEnabled(), c.startable);
            const QString says = child<QLabel>(dialog, "missing")->text();
            const char* expected = kana ? c.kanaSays : c.adultSays;
            // An empty expectation means that no line may be shown at all, which a search for an
            // empty text would not prove.
            if (*expected) {
                EXPECT_TRUE(says.contains(QString::fromUtf8(expected))) << says.toStdString();
            } else {
                EXPECT_TRUE(says.isEmpty()) << says.toStdString();
            }
            EXPECT_TRUE(child<QPushButton>(dialog, "6")->isEnabled());
            // Nothing the dialog did not show has been taken from the list into the record.
            EXPECT_EQ(s.Subject.AgeYear, before.AgeYear);
            // 45 minutes must still be 45 here, not the 48 that the shown 0.8 hours would make.
            EXPECT_EQ(s.Subject.SleepTime, before.SleepTime);
        }
    }

    // Choosing what was missing offers はじめる; the run keeps the chosen values.
    state.Subject.Sex = "X";
    // Two values at once that cannot be chosen, beside an age of 27 that the kana list has to take
    // in.
    state.Subject.AgeMonth = 14;
    state.Subject.AgeYear = 27;
    SubjectDialog dialog(state, true);
    ModalRunner::queueTestAction([](QDialog& d) {
        auto* start = child<QPushButton>(d, "1");
        // click on a disabled button does nothing, so the dialog has to be still open afterwards.
        start->click();
        EXPECT_TRUE(d.isVisible()) << "a disabled はじめる starts nothing";
        choose(child<QComboBox>(d, "1208"), 2);
        // The sex alone is not enough: the months are still outside 0 to 11.
        EXPECT_FALSE(start->isEnabled());
        choose(child<QComboBox>(d, "1259"), 3);
        EXPECT_TRUE(start->isEnabled());
        EXPECT_TRUE(child<QLabel>(d, "missing")->isHidden());
        start->click();
    });
    EXPECT_EQ(ModalRunner::runDialogBox(dialog), SubjectDialog::Start);
    EXPECT_EQ(state.Subject.Sex, "F");
    // The 27 was kept through the kana template although its list ends at 20; only the months were
    // chosen anew.
    EXPECT_EQ(state.Subject.AgeText, "27Y3M");
}

// Numbers are chosen by typing them, at an examiner's pace, not only within Qt's keyboard interval.
TEST_F(SubjectDialogTest, TypedDigitsChooseTheNumberHoweverSlowlyTyped)
{
    // The interval belongs to the whole application, so the old value is kept and put back at the
    // end. At 30 ms, with 60 ms between keys, Qt's own search would begin afresh with each key and
    // "27" would end as a choice for 7.
    const int interval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(30);
    struct Case {
        const char* name;
        bool kana;
        const char* field;
        QString keys;
        std::function<int(const SubjectInfo&)> value;
        int expected;
    };
    // In the case of 1234 the keys give 1, then 12; 123 is past the list's 100, so the 3 begins a
    // new number and the 4 makes it 34. Sleep is typed in hours and stored in minutes: 7.5 gives
    // 450.
    const std::vector<Case> cases = {
        {"27 years", false, "1258", QStringLiteral("27"), [](const SubjectInfo& s) { return s.AgeYear; }, 27},
        {"100 years", false, "1258", QStringLiteral("100"), [](const SubjectInfo& s) { return s.AgeYear; },
         100},
        {"a digit that names nothing more starts again", false, "1258", QStringLiteral("1234"),
         [](const SubjectInfo& s) { return s.AgeYear; }, 34},
        {"children's 15", true, "1258", QStringLiteral("15"), [](const SubjectInfo& s) { return s.AgeYear; },
         15},
        {"11 months", false, "1259", QStringLiteral("11"), [](const SubjectInfo& s) { return s.AgeMonth; },
         11},
        {"full-width digits", false, "1259", QStringLiteral("１０"),
         [](const SubjectInfo& s) { return s.AgeMonth; }, 10},
        {"sleep 7.5 hours", false, "1239", QStringLiteral("7.5"),
         [](const SubjectInfo& s) { return s.SleepTime; }, 450},
        {"sleep 10 hours", true, "1239", QStringLiteral("10"),
         [](const SubjectInfo& s) { return s.SleepTime; }, 600},
        {"sleep 6 hours", false, "1239", QStringLiteral("6"),
         [](const SubjectInfo& s) { return s.SleepTime; }, 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppState s = state;
        SubjectDialog dialog(s, c.kana);
        // The keys go to the list as a user's would, which needs an active window and the focus on
        // the list.
        ASSERT_TRUE(test::showActive(dialog));
        auto* box = child<QComboBox>(dialog, c.field);
        box->setFocus();
        for (const QChar key : c.keys) {
            // A full-width digit has no key code of its own, so it travels as the text of an
            // unknown key.
            if (key.unicode() < 128)
                QTest::keyClick(box, key.toLatin1());
            else // a full-width digit, as an input method hands it over
                QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(key), Qt::NoModifier);
            QTest::qWait(60); // slower than the keyboard interval
        }
        // Read with no further key, Enter or change of focus: each digit takes effect as it is
        // typed.
        EXPECT_EQ(c.value(s.Subject), c.expected);
    }
    QApplication::setKeyboardInputInterval(interval);
}

// A comment typed before a practice run is not handed on to the test run that follows it.
TEST_F(SubjectDialogTest, ACommentTypedForPracticeStaysWithThePractice)
{
    // Stands for the comment of an earlier run, the one the test run should find again.
    state.Subject.Comment[0] = "前回のコメント";
    SubjectDialog practice(state, false);
    ModalRunner::queueTestAction([](QDialog& d) {
        auto* box = child<HistoryBox>(d, "1220");
        box->setFocus();
        box->lineEdit()->clear();
        QTest::keyClicks(box->lineEdit(), QStringLiteral("practice only"));
        // Practice is clicked while the comment still has the focus, so closing has to save what
        // was typed to the history first.
        child<QPushButton>(d, "6")->click();
    });
    EXPECT_EQ(ModalRunner::runDialogBox(practice), SubjectDialog::Practice);
    // State and history part ways here: the state has the earlier comment back, while the file
    // lists the practice comment first.
    EXPECT_EQ(state.Subject.Comment[0], "前回のコメント");
    EXPECT_EQ(readHistoryList(subjectFile(), "COMMENT1", 128).front(), "practice only")
        << "what was typed can be chosen again";

    // A second dialog on the same state, as for the run after the practice; it reads the comment
    // from the state, not the newest entry of the history.
    SubjectDialog test(state, false);
    EXPECT_EQ(child<HistoryBox>(test, "1220")->currentText(), QStringLiteral("前回のコメント"));
    ModalRunner::queueTestAction([](QDialog& d) {
        auto* box = child<HistoryBox>(d, "1220");
        box->setFocus();
        box->lineEdit()->clear();
        QTest::keyClicks(box->lineEdit(), QStringLiteral("for the test"));
        child<QPushButton>(d, "1")->click();
    });
    EXPECT_EQ(ModalRunner::runDialogBox(test), SubjectDialog::Start);
    // Start keeps the typed comment, where practice put the old one back.
    EXPECT_EQ(state.Subject.Comment[0], "for the test");
}

TEST_F(SubjectDialogTest, TaskChoiceAppliesThePresetAndCancelRestoresTheConditionInForce)
{
    applyPreset(state.Conditions, 1);
    SubjectDialog dialog(state, false);
    auto* task = child<QComboBox>(dialog, "1257");
    ASSERT_EQ(task->count(), 7);
    EXPECT_EQ(task->currentData().toInt(), 1);
    const int index = task->findData(12);
    // Built with the same applyPreset, so the whole set of conditions is compared and not just a
    // few numbers.
    TaskConditions expected;
    applyPreset(expected, 12);
    ModalRunner::queueTestAction([&](QDialog& d) {
        choose(task, index);
        // Checked while the dialog is open: the choice changes the conditions at once, which is
        // why cancel has to restore them.
        EXPECT_EQ(state.Conditions, expected);
        EXPECT_EQ(child<QLabel>(d, "1260")->text(),
                  QStringLiteral(" 5×5分割  提示時間=0.20s  待ち時間=1.30s 割合=50 "));
        child<QPushButton>(d, "2")->click();
    });
    EXPECT_EQ(ModalRunner::runDialogBox(dialog), SubjectDialog::Cancel);
    TaskConditions first;
    applyPreset(first, 1);
    EXPECT_EQ(state.Conditions, first);

    // The free condition with its own values: a preset tried and cancelled (by the button or Esc)
    // leaves it whole, and the list names it while it is in force; start and practice keep the choice.
    TaskConditions free;
    applyPreset(free, kFreeCondition);
    // Values that differ from the free preset, so a cancel that merely applied the preset again
    // would lose them and fail.
    free.TotalTaskTime = 150;
    free.TargetAppear = 350;
    // Three answers in two templates, six rounds in all; the object name of each button is the
    // number of its answer.
    for (const int answer :
         {int(SubjectDialog::Cancel), int(SubjectDialog::Start), int(SubjectDialog::Practice)}) {
        for (const bool kana : {false, true}) {
            // Start and practice leave preset 2 in the state, so each round puts the free
            // condition back first.
            state.Conditions = free;
            SubjectDialog d(state, kana);
            auto* list = child<QComboBox>(d, "1257");
            // The free condition is not an entry of the list. Nothing is selected, and the
            // placeholder names it.
            EXPECT_EQ(list->currentIndex(), -1);
            EXPECT_EQ(list->currentText(), QString());
            EXPECT_EQ(list->placeholderText(),
                      kana ? QStringLiteral("フリーじょうけん") : QStringLiteral("フリー条件"));
            ModalRunner::queueTestAction([&](QDialog& shown) {
                choose(list, list->findData(2));
                // Both ways out are covered: Esc in the kana round, the button in the adult one.
                if (answer == SubjectDialog::Cancel && kana)
                    QTest::keyClick(&shown, Qt::Key_Escape);
                else
                    child<QPushButton>(shown, QString::number(answer).toUtf8().constData())->click();
            });
            EXPECT_EQ(ModalRunner::runDialogBox(d), answer);
            if (answer == SubjectDialog::Cancel) {
                EXPECT_EQ(state.Conditions, free) << "kana " << kana;
                // The list goes back with the conditions, so it does not show a preset that is no
                // longer in force.
                EXPECT_EQ(list->currentIndex(), -1);
            } else {
                EXPECT_EQ(state.Conditions.CondType, 2) << answer;
            }
        }
    }

    // The tasks on offer depend on the kind of measurement: here six, numbered 21 to 26, and again
    // none is selected for the free condition.
    state.MeasType = 1;
    applyPreset(state.Conditions, kFreeCondition);
    SubjectDialog alertness(state, false);
    auto* list = child<QComboBox>(alertness, "1257");
    ASSERT_EQ(list->count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(list->itemData(i).toInt(), 21 + i);
    EXPECT_EQ(list->currentIndex(), -1);

    // A kind with no tasks leaves the list empty, and the dialog still opens.
    state.MeasType = 7;
    SubjectDialog none(state, false);
    EXPECT_EQ(child<QComboBox>(none, "1257")->count(), 0);
}

TEST_F(SubjectDialogTest, ChosenOldCommentMovesToTheTopWithoutADuplicate)
{
    // The keys have a gap between 2 and 5; reading skips it, so the box shows four entries in a
    // row.
    writeSubjectFile("[COMMENT2]\n0=朝\n1=昼\n2=夜\n5=遠い\n[BASE]\nID=X\n");
    state.Subject.Comment[1] = "朝";
    SubjectDialog dialog(state, false);
    auto* box = child<HistoryBox>(dialog, "1221");
    EXPECT_EQ(itemTexts(box), QStringList({"朝", "昼", "夜", "遠い"}));
    // Entry 2 goes to the top and the ones before it move down one: the file then holds it at key
    // 0 and the former keys 0 and 1 at keys 1 and 2, while the fourth entry moves from key 5 into
    // key 3.
    choose(box, 2);
    EXPECT_EQ(state.Subject.Comment[1], "夜");
    EXPECT_EQ(box->currentText(), QStringLiteral("夜"));
    const ProfileFile file = subjectFile();
    // Keys 0-3 rewritten; key 5 was after the last written and keeps what it held.
    EXPECT_EQ(readHistoryList(file, "COMMENT2", 128),
              (std::vector<std::string>{"夜", "朝", "昼", "遠い", "遠い"}));
    EXPECT_EQ(file.readString("COMMENT2", "3", "?"), "遠い");
    // Writing the history leaves the other sections of the file as they were.
    EXPECT_EQ(file.readString("BASE", "ID", "?"), "X");
}

TEST_F(SubjectDialogTest, LeavingAnEmptyCommentWritesAnEmptyTopKey)
{
    writeSubjectFile("[COMMENT1]\n0=前回\n1=前々回\n");
    state.Subject.Comment[0] = "前回";
    SubjectDialog dialog(state, false);
    // The comment is committed when the field loses the focus, and that event comes only in an
    // active window.
    ASSERT_TRUE(test::showActive(dialog));
    auto* box = child<HistoryBox>(dialog, "1220");
    box->setFocus();
    box->lineEdit()->clear();
    // Moving to another field is the whole trigger here: no Enter and no button.
    child<QLineEdit>(dialog, "1201")->setFocus();
    EXPECT_EQ(state.Subject.Comment[0], "");
    const ProfileFile file = subjectFile();
    // The default "?" tells a key that is empty from one that is missing.
    EXPECT_EQ(file.readString("COMMENT1", "0", "?"), "");
    EXPECT_EQ(file.readString("COMMENT1", "1", "?"), "前回");
    EXPECT_EQ(file.readString("COMMENT1", "2", "?"), "前々回");
    // The empty entry takes key 0 in the file but no line in the list, so the earlier comments
    // remain there to choose from.
    EXPECT_EQ(itemTexts(box), QStringList({"前回", "前々回"}));
    EXPECT_EQ(box->currentText(), QString());
}

TEST_F(SubjectDialogTest, CommentBeingTypedReachesItsHistoryWhenTheDialogCloses)
{
    // A full history, c0 to c19, so one more entry has to push one out.
    std::string text = "[COMMENT5]\n";
    for (int i = 0; i < 20; ++i)
        text += std::to_string(i) + "=c" + std::to_string(i) + "\n";
    writeSubjectFile(text);
    SubjectDialog dialog(state, false);
    ModalRunner::queueTestAction([](QDialog& d) {
        auto* box = child<HistoryBox>(d, "1224");
        box->setFocus();
        box->lineEdit()->clear();
        QTest::keyClicks(box->lineEdit(), QStringLiteral("new"));
        // Cancel saves the comment as well: closing commits the field that still has the focus,
        // whichever button was used.
        child<QPushButton>(d, "2")->click();
    });
    ModalRunner::runDialogBox(dialog);
    EXPECT_EQ(state.Subject.Comment[4], "new");
    const std::vector<std::string> list = readHistoryList(subjectFile(), "COMMENT5", 128);
    // Still 20: the new entry is first, c0 follows it and c19 is gone.
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list.front(), "new");
    EXPECT_EQ(list[1], "c0");
    EXPECT_EQ(list.back(), "c18"); // the oldest falls off
}

TEST_F(SubjectDialogTest, AgeDialogSetsTheAgeListsAndEnablesStart)
{
    state.Subject.AgeYear = 0;
    state.Subject.AgeMonth = 0;
    state.SetupBirth0 = 2008;
    state.SetupBirth1 = 2;
    state.SetupBirth2 = 17;
    SubjectDialog dialog(state, false);
    // Fixes the day the ages are counted to: 17 February 2008 to 17 April 2013 is 5 years and 2
    // whole months.
    dialog.setToday({2013, 4, 17});
    EXPECT_FALSE(child<QPushButton>(dialog, "1")->isEnabled());
    int result = -1;
    // Two actions for two dialogs, used in the order queued. The first presses the button that
    // opens the age dialog from within this one; the second then meets the age dialog and presses
    // its set button.
    ModalRunner::queueTestAction([](QDialog& d) { child<QPushButton>(d, "1262")->click(); });
    ModalRunner::queueTestAction([](QDialog& d) { child<QPushButton>(d, "1")->click(); });
    result = ModalRunner::runDialogBox(dialog); // the first action leaves the dialog open: closed with 0
    EXPECT_EQ(result, 0);
    EXPECT_EQ(state.Subject.AgeYear, 5);
    EXPECT_EQ(state.Subject.AgeMonth, 2);
    EXPECT_EQ(state.Subject.AgeText, "5Y2M");
    // The lists must follow the state, as the age came from the other dialog and not from a choice
    // made here.
    EXPECT_EQ(child<QComboBox>(dialog, "1258")->currentIndex(), 5);
    EXPECT_EQ(child<QComboBox>(dialog, "1259")->currentIndex(), 2);
    EXPECT_TRUE(child<QPushButton>(dialog, "1")->isEnabled());

    // A date of birth after today sets no age, so the start waits for one.
    state.SetupBirth0 = 2013;
    state.SetupBirth1 = 12;
    ModalRunner::queueTestAction([](QDialog& d) { child<QPushButton>(d, "1262")->click(); });
    ModalRunner::queueTestAction([](QDialog& d) { child<QPushButton>(d, "1")->click(); });
    ModalRunner::runDialogBox(dialog);
    EXPECT_EQ(state.Subject.AgeText, "0Y0M");
    // Setting 0 years 0 months over the earlier 5 years 2 months turns the button off again in the
    // same dialog.
    EXPECT_FALSE(child<QPushButton>(dialog, "1")->isEnabled());
}

} // namespace
} // namespace owl

namespace owl {
namespace {

TEST_F(SubjectDialogTest, EnterInAFieldMovesOnInsteadOfStartingTheRun)
{
    SubjectDialog dialog(state, false);
    // Noted inside the action and checked after the run, when the dialog has closed and its focus
    // can no longer be asked for.
    bool movedOn = false;
    ModalRunner::queueTestAction([&](QDialog& d) {
        auto* id = child<QLineEdit>(d, "1200");
        id->setFocus();
        QTest::keyClick(id, Qt::Key_Return);
        // Two conditions: the dialog must still be open, and the focus must be in the next field,
        // not merely out of this one.
        movedOn = d.isVisible() && d.focusWidget() == child<QLineEdit>(d, "1201");
        auto* start = child<QPushButton>(d, "1");
        // Enter on the button itself still starts, and it also ends the modal run.
        start->setFocus();
        QTest::keyClick(start, Qt::Key_Return);
    });
    EXPECT_EQ(ModalRunner::runDialogBox(dialog), SubjectDialog::Start);
    EXPECT_TRUE(movedOn);
}

TEST_F(SubjectDialogTest, FailedHistoryWriteIsShownAndTheListKept)
{
    // A folder that does not exist makes the save fail without changing any rights on the disk.
    state.SubjectPath = "/nonexistent-owlwatch-folder/PATIENT.INF";
    SubjectDialog dialog(state, false);
    auto* box = child<HistoryBox>(dialog, "1222");
    // With no file to read, the earlier entry is put in by hand.
    box->addItem(QStringLiteral("earlier"));
    box->setEditText(QStringLiteral("today"));
    // Called directly, so the test needs neither an active window nor a change of focus.
    box->commit();
    EXPECT_FALSE(box->lastWrite().ok);
    // The comment is kept for the run even though its history could not be written. The list stays
    // as it was, without the new entry, so it does not show something the file lacks.
    EXPECT_EQ(state.Subject.Comment[2], "today");
    EXPECT_EQ(itemTexts(box), QStringList({"earlier"}));
    EXPECT_TRUE(child<ColourLabel>(dialog, "1236")->text().contains(QStringLiteral("履歴を保存できません")));
}

} // namespace
} // namespace owl
