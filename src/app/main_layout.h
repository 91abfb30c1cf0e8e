#pragma once

#include <QRect>
#include <QSize>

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

    // The main window's outer rectangle at its first start (nothing stored), on a screen whose
    // available area is `area`: the classic 1022 x 766 at the area's top left where that fills most of
    // the screen (1280 pixels wide and less); on a large screen (1920 x 1080) the same shape grown to
    // most of its height, centred, so that the graphs and the table are not left in a corner.
    static QRect firstOuter(const QRect& area);
    static constexpr QSize kClassicOuter{1022, 766};
};

} // namespace owl
