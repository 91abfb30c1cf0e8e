/*
 * Drives the site dialog through its child widgets and checks what lands in the shared AppState
 * and in the [HOSPITAL] section of the subject file. A dialog fills its boxes from both when it is
 * constructed, so a test writes the file and sets the state first. Leaving a box, or closing the
 * dialog with the set button, commits the typed name. For a modal run the actions are queued
 * before runDialogBox, which then returns the dialog's result.
 */
#include "dialogs/site_dialog.h"

#include "dialogs/dialog_test_support.h"
#include "dialogs/history_box.h"
#include "subject/history_list.h"
#include "wintools/title_strip.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

namespace owl {
namespace {

using test::child;
using test::itemTexts;

class SiteDialogTest : public test::DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        // Both names are filled here, so a test about a missing name has to empty one itself.
        state.Subject.Hospital = "FREE";
        state.MaskTopName = "PC01";
    }
};

TEST_F(SiteDialogTest, SiteListEndsAtTheFirstEmptyKey)
{
    // Key 2 exists but is empty, so reading stops there and key 3 is not reached although it holds
    // a name.
    writeSubjectFile("[HOSPITAL]\n0=東病院\n1=西病院\n2=\n3=北病院\n");
    SiteDialog dialog(state);
    auto* site = child<HistoryBox>(dialog, "1214");
    EXPECT_EQ(itemTexts(site), QStringList({"東病院", "西病院"}));
    // The edit text comes from the state, not from the list: "FREE" shows without being an entry.
    EXPECT_EQ(site->currentText(), QStringLiteral("FREE"));
    EXPECT_EQ(child<QLineEdit>(dialog, "1243")->text(), QStringLiteral("PC01"));
}

TEST_F(SiteDialogTest, NewSiteGoesToTheTopOfTheHistoryWithoutDuplicates)
{
    std::string text = "[HOSPITAL]\n";
    for (int i = 0; i < 20; ++i)
        text += std::to_string(i) + "=site" + std::to_string(i) + "\n";
    writeSubjectFile(text);
    state.Subject.Hospital = "";
    SiteDialog dialog(state);
    ASSERT_TRUE(test::showActive(dialog));
    auto* site = child<HistoryBox>(dialog, "1214");
    site->setFocus();
    test::typeText(site->lineEdit(), QStringLiteral("site7"));
    // Moving the focus away is what commits the typed name, so the dialog has to be shown active
    // first.
    child<QLineEdit>(dialog, "1243")->setFocus();
    EXPECT_EQ(state.Subject.Hospital, "site7");
    const std::vector<std::string> list = readHistoryList(subjectFile(), kHospitalSection, 80);
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list[0], "site7");
    // site7 leaves index 7 for the top, so site0 to site6 move down by one while site8 and later
    // keep their index.
    EXPECT_EQ(list[1], "site0");
    EXPECT_EQ(list[7], "site6");
    EXPECT_EQ(list[8], "site8");
    EXPECT_EQ(list[18], "site18");
    EXPECT_EQ(list[19], "site19"); // key 19 was not written again and keeps its text
    EXPECT_EQ(site->count(), 20);
}

TEST_F(SiteDialogTest, MonitorListHoldsEightToTwentyEightInchesWithTheStoredOneSelected)
{
    SiteDialog dialog(state);
    auto* monitor = child<QComboBox>(dialog, "1261");
    // One entry per inch: 28 - 8 + 1 = 21.
    ASSERT_EQ(monitor->count(), 21);
    EXPECT_EQ(monitor->itemText(0), QStringLiteral("  8インチ "));
    EXPECT_EQ(monitor->itemText(20), QStringLiteral(" 28インチ "));
    EXPECT_EQ(monitor->currentData().toInt(), 12);
    monitor->setCurrentIndex(monitor->findData(19));
    EXPECT_EQ(state.Conditions.MonitorSize, 19u);

    // 32 is outside the list. The dialog must show no selection and leave the stored size alone,
    // or merely opening it would change the setting.
    state.Conditions.MonitorSize = 32;
    SiteDialog other(state);
    EXPECT_EQ(child<QComboBox>(other, "1261")->currentIndex(), -1);
    EXPECT_EQ(state.Conditions.MonitorSize, 32u);
}

TEST_F(SiteDialogTest, SetNeedsBothNamesAndNothingElseClosesTheDialog)
{
    state.MaskTopName = "";
    SiteDialog dialog(state);
    auto* set = child<QPushButton>(dialog, "1");
    EXPECT_FALSE(set->isEnabled());
    bool stillOpen = false;
    ModalRunner::queueTestAction([&](QDialog& d) {
        QTest::keyClick(&d, Qt::Key_Escape);
        d.close();
        // Visibility is sampled after Escape and close(), and again after Enter, so stillOpen ends
        // true only if the dialog survived all three.
        stillOpen = d.isVisible();
        // Enter on a disabled set button does nothing either.
        QTest::keyClick(child<QLineEdit>(d, "1243"), Qt::Key_Return);
        stillOpen = stillOpen && d.isVisible();
        // The site is still "FREE" from SetUp, so typing the second name completes the pair;
        // clearing the site then disables the button again.
        QTest::keyClicks(child<QLineEdit>(d, "1243"), QStringLiteral("PC9"));
        ASSERT_TRUE(set->isEnabled());
        auto* site = child<HistoryBox>(d, "1214");
        site->lineEdit()->clear();
        EXPECT_FALSE(set->isEnabled());
        test::typeText(site->lineEdit(), QStringLiteral("本院"));
        child<QCheckBox>(d, "1264")->click();
        set->click();
    });
    EXPECT_EQ(ModalRunner::runDialogBox(dialog), SiteDialog::kSet);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(state.MaskTopName, "PC9");
    EXPECT_EQ(state.Subject.Hospital, "本院");
    EXPECT_EQ(state.KanaMode, 1);
    // The name typed last reached the history although its box was never left.
    EXPECT_EQ(subjectFile().readString(kHospitalSection, "0", "?"), "本院");
    // The refused Escape, close and Enter make no sound either.
    EXPECT_EQ(beeps, 0);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
}

// A window manager draws a close box on any frame it makes: the dialog has none, and its own title
// strip shows the title and moves it.
TEST_F(SiteDialogTest, NoFrameOfTheWindowManagerAndATitleThatMovesTheDialog)
{
    SiteDialog dialog(state);
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    ASSERT_TRUE(test::showActive(dialog));
    EXPECT_EQ(dialog.frameGeometry(), dialog.geometry()) << "no frame around the dialog";
    auto* title = child<TitleStrip>(dialog, "title");
    EXPECT_EQ(title->text(), QStringLiteral("検査基本情報入力"));
    // The strip's bottom edge is compared with the note's top edge, both mapped to dialog
    // coordinates because a widget's own position is relative to its parent.
    EXPECT_LT(title->mapTo(&dialog, QPoint(title->width() / 2, title->height())).y(),
              child<QWidget>(dialog, "1236")->mapTo(&dialog, QPoint(0, 0)).y())
        << "the strip is above the note";
    EXPECT_LE(title->mapTo(&dialog, QPoint(0, 0)).y(), 2) << "and at the dialog's top, inside its border";

    const QPoint before = dialog.pos();
    const QPoint grab(20, title->height() / 2);
    QTest::mousePress(title, Qt::LeftButton, Qt::NoModifier, grab);
    // Built by hand with the left button held and both positions 30 right and 20 down of the grab
    // point; the dialog has to shift by just that much.
    QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(30, 20)),
                     title->mapToGlobal(QPointF(grab + QPoint(30, 20))), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(title, &move);
    QTest::mouseRelease(title, Qt::LeftButton, Qt::NoModifier, grab + QPoint(30, 20));
    EXPECT_EQ(dialog.pos(), before + QPoint(30, 20));
}

} // namespace
} // namespace owl

namespace owl {
namespace {

// "Min" begins a stored name. Inline completion would turn it into "Minami Clinic" when the box is
// left; instead it has to be stored as typed and become an entry of its own, above the longer one.
TEST_F(SiteDialogTest, TypedPrefixOfAnEarlierSiteStaysAsTyped)
{
    writeSubjectFile("[HOSPITAL]\n0=Minami Clinic\n");
    state.Subject.Hospital = "";
    SiteDialog dialog(state);
    ASSERT_TRUE(test::showActive(dialog));
    auto* site = test::child<HistoryBox>(dialog, "1214");
    site->setFocus();
    QTest::keyClicks(site->lineEdit(), QStringLiteral("Min"));
    test::child<QLineEdit>(dialog, "1243")->setFocus();
    EXPECT_EQ(state.Subject.Hospital, "Min");
    EXPECT_EQ(test::itemTexts(site), QStringList({"Min", "Minami Clinic"}));
}

} // namespace
} // namespace owl
