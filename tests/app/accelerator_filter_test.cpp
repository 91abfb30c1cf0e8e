/*
 * Checks how an application-wide event filter turns plain key presses into commands, first through
 * its static lookup alone and then with the filter installed on the application. The second test
 * sends a hand-made key event to a line edit and collects what the filter's callback receives. It
 * then shows that a modal dialog and an open menu keep their own keys while the filter is still
 * installed.
 */
#include "app/accelerator_filter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <vector>

namespace owl {
namespace {

TEST(AcceleratorFilter, KeyTable)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool mapped;
        Command command;
    };
    // Rows marked false carry Press only as filler, as the loop compares the command for mapped
    // keys alone. The keypad modifier leaves Page Down mapped, while Shift or Control takes Space
    // or Esc out of the table.
    const Case cases[] = {
        {Qt::Key_Space, Qt::NoModifier, true, Command::Press},
        {Qt::Key_Escape, Qt::NoModifier, true, Command::EndRun},
        {Qt::Key_PageUp, Qt::NoModifier, true, Command::PageUp},
        {Qt::Key_PageDown, Qt::KeypadModifier, true, Command::PageDown},
        {Qt::Key_Delete, Qt::NoModifier, true, Command::Delete},
        {Qt::Key_Insert, Qt::NoModifier, true, Command::Insert},
        {Qt::Key_Space, Qt::ShiftModifier, false, Command::Press},
        {Qt::Key_Escape, Qt::ControlModifier, false, Command::Press},
        {Qt::Key_Return, Qt::NoModifier, false, Command::Press},
        {Qt::Key_A, Qt::NoModifier, false, Command::Press},
    };
    for (const Case& c : cases) {
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        // Starts at a command no row expects, so a mapped key whose command was not written fails
        // the comparison.
        Command command = Command::Exit;
        EXPECT_EQ(AcceleratorFilter::commandFor(event, &command), c.mapped) << c.key;
        if (c.mapped) {
            EXPECT_EQ(command, c.command) << c.key;
        }
    }
}

TEST(AcceleratorFilter, SpaceInAnyWindowBecomesACommandWithItsTimestamp)
{
    std::vector<std::pair<Command, std::uint64_t>> seen;
    AcceleratorFilter filter([&](Command c, std::uint64_t ts) { seen.emplace_back(c, ts); });
    qApp->installEventFilter(&filter);
    QLineEdit edit; // a field that would otherwise take the space as text
    edit.show();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    press.setTimestamp(123456);
    QApplication::sendEvent(&edit, &press);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, Command::Press);
    EXPECT_EQ(seen[0].second, 123456u);
    EXPECT_TRUE(edit.text().isEmpty());

    // A modal dialog keeps its keys.
    QDialog dialog;
    // exec() blocks in its own event loop, so the key press and the close are queued beforehand
    // and run inside it.
    QTimer::singleShot(0, &dialog, [&] {
        QTest::keyClick(&dialog, Qt::Key_Space);
        dialog.done(0);
    });
    dialog.exec();
    EXPECT_EQ(seen.size(), 1u);

    // So does an open menu: Esc closes it.
    QMenu menu;
    menu.addAction(QStringLiteral("item"));
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTest::keyClick(&menu, Qt::Key_Escape);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_FALSE(menu.isVisible());
    qApp->removeEventFilter(&filter);
}

} // namespace
} // namespace owl
