#include "wintools/dialog_placement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace owl {

namespace {

// The size the window will have on the screen, frame included; a window not yet shown and not
// resized takes its preferred size first so that centring uses its real size.
QSize outerSize(QWidget& w)
{
    if (!w.isVisible() && !w.testAttribute(Qt::WA_Resized))
        w.adjustSize();
    const QRect frame = w.frameGeometry();
    return frame.size().expandedTo(w.size());
}

QRect availableArea(const QWidget& w, const QPoint& near)
{
    QScreen* screen = QGuiApplication::screenAt(near);
    if (!screen)
        screen = w.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void moveCentred(QWidget& w, const QPoint& centre, const QRect& area)
{
    const QSize size = outerSize(w);
    QPoint topLeft(centre.x() - size.width() / 2, centre.y() - size.height() / 2);
    if (area.isValid()) {
        topLeft.setX(std::max(area.left(), std::min(topLeft.x(), area.right() + 1 - size.width())));
        topLeft.setY(std::max(area.top(), std::min(topLeft.y(), area.bottom() + 1 - size.height())));
    }
    // move() places the frame's top-left corner of a top-level window.
    w.move(topLeft);
}

} // namespace

void DialogPlacement::centerDialog(QWidget& dialog)
{
    const QRect area = availableArea(dialog, dialog.frameGeometry().center());
    if (!area.isValid())
        return;
    moveCentred(dialog, area.center(), area);
}

void DialogPlacement::centerOverWindow(QWidget& window, const QWidget& reference)
{
    const QRect ref = reference.isWindow() ? reference.frameGeometry()
                                           : QRect(reference.mapToGlobal(QPoint(0, 0)), reference.size());
    moveCentred(window, ref.center(), availableArea(reference, ref.center()));
}

} // namespace owl
