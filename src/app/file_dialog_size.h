#pragma once

#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTreeView>

#include <algorithm>

namespace owl {

// Qt's own file dialog opens so small that result file names, sizes and dates are cut; this size
// shows them whole and still fits a 1280 x 720 screen.
inline void sizeFileDialog(QFileDialog& dialog)
{
    const QScreen* screen = dialog.parentWidget() != nullptr && dialog.parentWidget()->screen() != nullptr
                                ? dialog.parentWidget()->screen()
                                : QGuiApplication::primaryScreen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1280, 720);
    const int width = std::min(960, available.width() * 9 / 10);
    dialog.resize(width, std::min(600, available.height() * 85 / 100));
    // The columns keep their first widths when the dialog grows: name, size, type, date.
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        const int widths[] = {width * 40 / 100, width * 10 / 100, width * 14 / 100, width * 18 / 100};
        for (int column = 0; column < 4; ++column)
            list->setColumnWidth(column, widths[column]);
    }
}

} // namespace owl
