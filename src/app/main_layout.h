#pragma once

#include <QRect>

namespace owl {

// Where the main window's children go for a client area of width x height: the two graphs on the
// left, the result panel on the right, the two start buttons below them, the status bar at the bottom.
struct MainLayout {
    QRect statusBar;
    QRect panel; // empty when there is no panel
    QRect correctGraph;
    QRect responseGraph;
    QRect practiceButton;
    QRect testButton;

    // statusHeight: the bar's height; buttonRow: three times the large font's character height;
    // panelWidth: the panel's current width, or a negative value when there is no panel.
    static MainLayout compute(int width, int height, int statusHeight, int buttonRow, int panelWidth);
};

} // namespace owl
