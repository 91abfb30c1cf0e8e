/*
 * Opens the age dialog against a fixed today and checks how a date of birth becomes the age on the
 * label, the subject's stored age and the stored date. The fixture's state carries the date in;
 * the dialog keeps a working date while its lists change, and the set button, "1", copies date and
 * age back. An answer is queued before runDialogBox, because that call returns with the result.
 * The last valid age outlives the dialogs that computed it, so set-up resets it before each test.
 */
#include "dialogs/age_dialog.h"

#include "dialogs/dialog_test_support.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

namespace owl {
namespace {

using test::child;

// Fixed, so the expected ages do not move with the clock: each one below is counted to 17 April
// 2013.
constexpr CivilDate kToday{2013, 4, 17};

class AgeDialogTest : public test::DialogFixture {
protected:
    void SetUp() override
    {
        // The base set-up gives the state its folder and zeroes the beep count. The last valid age
        // is static, so without the reset a test could show an age left by the one before it.
        DialogFixture::SetUp();
        AgeDialog::resetLastValidAge();
    }
    void setBirth(int y, int m, int d)
    {
        state.SetupBirth0 = static_cast<std::uint16_t>(y);
        state.SetupBirth1 = static_cast<std::uint16_t>(m);
        state.SetupBirth2 = static_cast<std::uint16_t>(d);
    }
    static QString shownAge(AgeDialog& d) { return child<QLabel>(d, "1263")->text(); }
};

TEST_F(AgeDialogTest, AgeForTheDateOfBirthIsShownAndSet)
{
    struct Case {
        const char* name;
        CivilDate birth;
        const char* shown;
        int years;
        int months;
    };
    // Whole months are counted, and a month whose day is not yet reached does not count. Born 18
    // April 2003, the 120th month lacks a day on 17 April 2013: 119 months, 9 years 11 months. 31
    // February 2012 is 14 months back by month number, less one because 17 is below 31: 13 months,
    // 1 year 1 month.
    const std::vector<Case> cases = {
        {"birthday today", {2003, 4, 17}, "10才0ヶ月", 10, 0},
        {"birthday tomorrow", {2003, 4, 18}, "9才11ヶ月", 9, 11},
        {"next month", {2003, 5, 1}, "9才11ヶ月", 9, 11},
        {"end of last month", {2003, 3, 31}, "10才0ヶ月", 10, 0},
        {"three months old", {2013, 1, 17}, "0才3ヶ月", 0, 3},
        {"31 February compares as a number", {2012, 2, 31}, "1才1ヶ月", 1, 1},
    };
    for (const Case& c : cases) {
        // A copy for each case, so an age stored by one cannot satisfy the checks of the next.
        AppState s = state;
        s.SetupBirth0 = static_cast<std::uint16_t>(c.birth.year);
        s.SetupBirth1 = static_cast<std::uint16_t>(c.birth.month);
        s.SetupBirth2 = static_cast<std::uint16_t>(c.birth.day);
        AgeDialog dialog(s, false, kToday);
        EXPECT_EQ(shownAge(dialog), QString::fromUtf8(c.shown)) << c.name;
        ModalRunner::queueTestAction([](QDialog& d) { child<QPushButton>(d, "1")->click(); });
        EXPECT_EQ(ModalRunner::runDialogBox(dialog), AgeDialog::Set) << c.name;
        EXPECT_EQ(s.Subject.AgeYear, c.years) << c.name;
        EXPECT_EQ(s.Subject.AgeMonth, c.months) << c.name;
        EXPECT_EQ(s.Subject.AgeText, std::to_string(c.years) + "Y" + std::to_string(c.months) + "M")
            << c.name;
    }
    // One check for all the cases: even the day that does not exist is taken without a beep.
    EXPECT_EQ(beeps, 0);

}

TEST_F(AgeDialogTest, ChangingTheListsChangesTheWorkingDateAndSetStoresIt)
{
    setBirth(2000, 1, 1);
    AgeDialog dialog(state, false, kToday);
    auto* year = child<QComboBox>(dialog, "1251");
    EXPECT_EQ(year->itemText(0), QStringLiteral("1912"));
    EXPECT_EQ(year->itemData(year->count() - 1).toInt(), 2013);
    EXPECT_EQ(year->currentData().toInt(), 2000);
    EXPECT_EQ(child<QComboBox>(dialog, "1252")->count(), 12);
    EXPECT_EQ(child<QComboBox>(dialog, "1253")->count(), 31);
    // The year is looked up by its data, since its index depends on where the list starts; months
    // and days sit at their number less one.
    year->setCurrentIndex(year->findData(2005));
    child<QComboBox>(dialog, "1252")->setCurrentIndex(5); // June
    child<QComboBox>(dialog, "1253")->setCurrentIndex(9); // the 10th
    EXPECT_EQ(dialog.workingDate(), (CivilDate{2005, 6, 10}));
    // June 2005 to April 2013 is 94 months, and the 17th is past the 10th, so all count: 7 years
    // 10 months.
    EXPECT_EQ(shownAge(dialog), QStringLiteral("7才10ヶ月"));
    // Nothing reaches the state before set.
    EXPECT_EQ(state.SetupBirth0, 2000);
    ModalRunner::queueTestAction([](QDialog& d) { child<QPushButton>(d, "1")->click(); });
    ModalRunner::runDialogBox(dialog);
    EXPECT_EQ(state.SetupBirth0, 2005);
    EXPECT_EQ(state.SetupBirth1, 6);
    EXPECT_EQ(state.SetupBirth2, 10);
    EXPECT_EQ(state.Subject.AgeText, "7Y10M");
}

TEST_F(AgeDialogTest, CancelKeepsDateAndAgeButNotTheEraSwitch)
{
    setBirth(2000, 1, 1);
    // Differs from the 13 years the stored date gives, so an age written despite the cancel would
    // show.
    state.Subject.AgeYear = 3;
    AgeDialog dialog(state, false, kToday);
    auto* year = child<QComboBox>(dialog, "1251");
    ModalRunner::queueTestAction([&](QDialog& d) {
        // The year changes before the era box is clicked, so the rebuilt list has to keep 2010,
        // not the 2000 still in the state.
        year->setCurrentIndex(year->findData(2010));
        child<QCheckBox>(d, "1265")->click();
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_EQ(ModalRunner::runDialogBox(dialog), AgeDialog::Cancel);
    EXPECT_EQ(state.SetupBirth0, 2000);
    EXPECT_EQ(state.Subject.AgeYear, 3);
    // The switch is stored at the click, not at set, so cancel does not take it back.
    EXPECT_EQ(state.BirthWarekiSw, 1);
    // The era box rebuilt the list with era years and kept the working year.
    EXPECT_EQ(year->itemText(0), QStringLiteral("大正元年"));
    EXPECT_EQ(year->itemText(year->findData(1989)), QStringLiteral("平成元年"));
    EXPECT_EQ(year->currentData().toInt(), 2010);
}

// The shown year fits its box, whichever form the list has: era years are the longest ("平成25年").
TEST_F(AgeDialogTest, TheChosenYearIsNeverCutOff)
{
    // The style gives the room left for text once the frame and the arrow are taken off. initFrom
    // knows nothing of combo boxes, so editable is filled in by hand.
    const auto editFieldWidth = [](QComboBox& box) {
        QStyleOptionComboBox option;
        option.initFrom(&box);
        option.editable = box.isEditable();
        return box.style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box)
            .width();
    };
    for (const bool kana : {false, true}) {
        for (const int era : {0, 1}) {
            // The click below writes the switch back to the shared state, so every round sets its
            // own start.
            setBirth(2003, 4, 17);
            state.BirthWarekiSw = static_cast<std::int16_t>(era);
            AgeDialog dialog(state, kana, kToday);
            dialog.show();
            auto* year = child<QComboBox>(dialog, "1251");
            child<QCheckBox>(dialog, "1265")->click(); // the other form, after the dialog is up
            // Lets the layout settle after the list is rebuilt; the box's width is measured next.
            QCoreApplication::processEvents();
            const QFontMetrics metrics(year->font());
            for (int i = 0; i < year->count(); ++i)
                EXPECT_LE(metrics.horizontalAdvance(year->itemText(i)), editFieldWidth(*year))
                    << "kana " << kana << " era first " << era << " " << year->itemText(i).toStdString();
        }
    }
}

TEST_F(AgeDialogTest, KanaListStartsIn1989AndAnEarlierYearStillCounts)
{
    setBirth(1980, 4, 17);
    AgeDialog dialog(state, true, kToday);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("たんじょうびからねんれいをけいさん.."));
    auto* year = child<QComboBox>(dialog, "1251");
    EXPECT_EQ(year->itemData(0).toInt(), 1989);
    // 1980 is not in the list, so nothing is selected, but the working date still holds it: the
    // age below is 2013 less 1980, with the birthday today.
    EXPECT_EQ(year->currentIndex(), -1);
    EXPECT_EQ(child<QComboBox>(dialog, "1252")->currentIndex(), 3);
    EXPECT_EQ(child<QComboBox>(dialog, "1253")->currentIndex(), 16);
    EXPECT_EQ(shownAge(dialog), QStringLiteral("33さい0かげつ"));
}

TEST_F(AgeDialogTest, DateOfBirthAfterTodayBeepsShowsTheLastValidAgeAndSetsNone)
{
    setBirth(2003, 4, 17);
    AgeDialog dialog(state, false, kToday);
    ASSERT_EQ(shownAge(dialog), QStringLiteral("10才0ヶ月"));
    child<QComboBox>(dialog, "1252")->setCurrentIndex(11); // December 2003: 9 years 4 months
    ASSERT_EQ(shownAge(dialog), QStringLiteral("9才4ヶ月"));
    auto* year = child<QComboBox>(dialog, "1251");
    year->setCurrentIndex(year->findData(2013)); // December 2013: after today
    // One change of a list, one beep; the label keeps the age of the last date that gave one.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(shownAge(dialog), QStringLiteral("9才4ヶ月"));
    ModalRunner::queueTestAction([](QDialog& d) { child<QPushButton>(d, "1")->click(); });
    ModalRunner::runDialogBox(dialog);
    // The date is stored; the subject's age is 0 years 0 months, never a negative count nor an
    // earlier subject's age, and the same as the start-up computation gives for that date.
    EXPECT_EQ(state.SetupBirth0, 2013);
    EXPECT_EQ(state.SetupBirth1, 12);
    EXPECT_EQ(state.Subject.AgeYear, 0);
    EXPECT_EQ(state.Subject.AgeMonth, 0);
    EXPECT_EQ(state.Subject.AgeText, "0Y0M");
    EXPECT_EQ(shownAge(dialog), QStringLiteral("9才4ヶ月")) << "the dialog still shows the last valid age";
    SubjectInfo atStart;
    atStart.AgeYear = 7;
    // Both start at 7 years, so the zeros compared below must have been written by computeAge and
    // not merely left there.
    Age startPair{7, 0};
    computeAge(startPair, 2013, 12, 17, kToday, &atStart);
    EXPECT_EQ(atStart.AgeYear, state.Subject.AgeYear);
    EXPECT_EQ(atStart.AgeMonth, state.Subject.AgeMonth);
    EXPECT_EQ(atStart.AgeText, state.Subject.AgeText);

    // The last valid age lasts to the next opening.
    setBirth(2014, 1, 1);
    AgeDialog next(state, false, kToday);
    EXPECT_EQ(shownAge(next), QStringLiteral("9才4ヶ月"));
}

TEST_F(AgeDialogTest, BirthYearUpTo1900GivesZeroWithoutABeep)
{
    setBirth(2003, 4, 17);
    {
        // Opening the dialog is enough to record the last valid age; no set is needed.
        AgeDialog first(state, false, kToday);
    } // last valid age 10 years
    setBirth(1900, 5, 5);
    // A value from before, to show that set overwrites it with 0.
    state.Subject.AgeYear = 44;
    AgeDialog dialog(state, false, kToday);
    // A birth year of 1900 yields no age, so the label falls back on the one from the first dialog
    // while the subject gets 0 years 0 months.
    EXPECT_EQ(shownAge(dialog), QStringLiteral("10才0ヶ月"));
    ModalRunner::queueTestAction([](QDialog& d) { child<QPushButton>(d, "1")->click(); });
    ModalRunner::runDialogBox(dialog);
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(state.Subject.AgeYear, 0);
    EXPECT_EQ(state.Subject.AgeMonth, 0);
    EXPECT_EQ(state.Subject.AgeText, "0Y0M");
}

} // namespace
} // namespace owl
