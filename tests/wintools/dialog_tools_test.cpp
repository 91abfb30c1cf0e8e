/*
 * Checks where dialogs land relative to the screen or another window, and what a modal run
 * returns. The placement tests compare frame geometry, so title bar and borders count. The runner
 * tests queue their actions before the run, because the call returns only once the dialog has
 * closed.
 */
#include "wintools/dialog_placement.h"
#include "wintools/modal_runner.h"

#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

namespace owl {
namespace {

// Leaves out the space that the desktop reserves for panels and task bars.
QRect screenArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

TEST(DialogPlacementTest, CentresOnTheScreen)
{
    QDialog dialog;
    dialog.resize(300, 200);
    DialogPlacement::centerDialog(dialog);
    const QRect area = screenArea();
    // Centres are whole pixels, so odd and even sizes can differ by one.
    EXPECT_NEAR(dialog.frameGeometry().center().x(), area.center().x(), 1);
    EXPECT_NEAR(dialog.frameGeometry().center().y(), area.center().y(), 1);
}

TEST(DialogPlacementTest, KeepsTheTopLeftCornerOnTheScreen)
{
    const QRect area = screenArea();
    QDialog dialog;
    // Plain centring would put the corner 200 pixels left of the area and 150 above it.
    dialog.resize(area.width() + 400, area.height() + 300);
    DialogPlacement::centerDialog(dialog);
    EXPECT_EQ(dialog.frameGeometry().topLeft(), area.topLeft());

    // Over a window at the right edge, the box is pushed back inside.
    QWidget window;
    // The window's centre lies about on the screen's right edge, so a 300-pixel box centred there
    // would overhang by some 150 pixels.
    window.setGeometry(area.right() - 100, area.top() + 50, 200, 100);
    QDialog box;
    box.resize(300, 100);
    DialogPlacement::centerOverWindow(box, window);
    EXPECT_EQ(box.frameGeometry().right(), area.right());
}

TEST(DialogPlacementTest, CentresOverAWindow)
{
    QWidget window;
    window.setGeometry(100, 80, 400, 300);
    QDialog box;
    box.resize(200, 100);
    DialogPlacement::centerOverWindow(box, window);
    EXPECT_NEAR(box.frameGeometry().center().x(), window.frameGeometry().center().x(), 1);
    EXPECT_NEAR(box.frameGeometry().center().y(), window.frameGeometry().center().y(), 1);
}

TEST(ModalRunnerTest, ReturnsTheIdOfTheButtonThatClosedTheDialog)
{
    QDialog dialog;
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(6); });
    bool ran = false;
    ModalRunner::queueTestAction([&](QDialog& d) {
        ran = d.isVisible() && &d == &dialog;
        ok->click();
    });
    EXPECT_EQ(ModalRunner::runDialogBox(dialog), 6);
    EXPECT_TRUE(ran);
    // The queue must be empty again, or a leftover action would run in a later test's dialog.
    EXPECT_FALSE(ModalRunner::hasTestActions());
}

TEST(ModalRunnerTest, NestedDialogsTakeTheActionsInOrderAndAnOpenDialogIsClosedWithZero)
{
    QDialog outer;
    QDialog inner(&outer);
    int innerResult = -1;
    // The outer run takes this first action, which starts the inner run; that one takes the second
    // action and ends with 2 before the outer action returns. The starting value -1 would show
    // that the inner dialog never ran.
    ModalRunner::queueTestAction([&](QDialog&) { innerResult = ModalRunner::runDialogBox(inner); });
    ModalRunner::queueTestAction([](QDialog& d) { d.done(2); });
    // The outer action leaves its dialog open: the runner closes it with 0.
    EXPECT_EQ(ModalRunner::runDialogBox(outer), 0);
    EXPECT_EQ(innerResult, 2);
}

} // namespace
} // namespace owl
